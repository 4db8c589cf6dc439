// The in-process MIDI server. It owns clients, their ports, devices with
// their entities, and endpoints (device sources and destinations, and the
// clients' virtual ones), each with properties and a unique ID.
//
// Threads:
// - Set-up calls (clients, ports, connections, devices, properties) take the
//   server's lock; call them from ordinary threads.
// - Received, Send and DriverReceived are lock-free and allocate nothing:
//   they copy the packets into a bounded queue and return. When the queue is
//   full the send is dropped whole and counted (DroppedPackets).
// - Read procedures run on the delivery thread (real-time role kMidiInput),
//   which walks a routing table published by the set-up calls. Disposing a
//   port, endpoint or client waits until no delivery uses it any more, so a
//   read procedure never runs after its port's disposal has returned.
// - Notification procedures run on the server's notification thread, in the
//   order the changes happened. A removed object's properties stay readable
//   until its removal has been announced to every client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "midi/packet_list.h"
#include "midi/types.h"

namespace pdx::midi {

class Server;

// A backend that owns devices (the loopback, the ALSA sequencer).
class Driver {
 public:
  virtual ~Driver() = default;
  // The driver-owner property of its devices.
  virtual std::string_view OwnerName() const = 0;
  // Hands a packet list to one of the driver's destinations. Called on the
  // delivery thread; `driver_data` is what the driver gave the endpoint.
  virtual void Send(ObjectRef destination, std::uintptr_t driver_data, const PacketList& list) = 0;
  // The number of input ports connected to one of the driver's sources
  // changed. Called on the thread that made the change, without the lock.
  virtual void SourceConnectionsChanged(ObjectRef /*source*/, std::uintptr_t /*driver_data*/,
                                        int /*connections*/) {}
  // Stops the driver's own threads; called before the server goes away.
  virtual void Stop() {}
};

struct ServerOptions {
  std::size_t queue_chunks = 1024;  // packets of up to 256 bytes in flight
};

// One entity of a device, as a driver describes it.
struct EntitySpec {
  std::string name;
  bool source = true;
  bool destination = true;
  bool embedded = false;       // the device's own port rather than a connector
  std::int32_t unique_id = 0;  // 0: made from the names
  std::int32_t source_unique_id = 0;
  std::int32_t destination_unique_id = 0;
  std::uintptr_t source_data = 0;  // handed back to the driver
  std::uintptr_t destination_data = 0;
};

class Server {
 public:
  explicit Server(ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Clients and ports.
  Status CreateClient(std::string_view name, NotifyProc notify, void* ref_con, ObjectRef* client);
  Status DisposeClient(ObjectRef client);
  Status CreateInputPort(ObjectRef client, std::string_view name, ReadProc read, void* ref_con,
                         ObjectRef* port);
  Status CreateOutputPort(ObjectRef client, std::string_view name, ObjectRef* port);
  Status DisposePort(ObjectRef port);
  // Connects a source to an input port; a second connection of the same
  // pair replaces the reference.
  Status ConnectSource(ObjectRef port, ObjectRef source, void* conn_ref_con);
  Status DisconnectSource(ObjectRef port, ObjectRef source);

  // A client's virtual endpoints.
  Status CreateSource(ObjectRef client, std::string_view name, ObjectRef* source);
  Status CreateDestination(ObjectRef client, std::string_view name, ReadProc read, void* ref_con,
                           ObjectRef* destination);
  Status DisposeEndpoint(ObjectRef endpoint);

  // Data. Real-time safe.
  // A client sends from one of its virtual sources to everyone connected.
  Status Received(ObjectRef source, const PacketList* list);
  // A client sends through an output port to a destination.
  Status Send(ObjectRef port, ObjectRef destination, const PacketList* list);
  // A driver hands in what one of its device sources received.
  Status DriverReceived(ObjectRef source, const PacketList* list);
  // Packets dropped because the delivery queue was full.
  std::uint64_t DroppedPackets() const;

  // The set-up as clients see it. Sources and destinations are listed device
  // by device, entity by entity, then the virtual ones in order of creation;
  // offline and private ones are left out. Out of range gives 0.
  std::size_t NumberOfSources() const;
  ObjectRef GetSource(std::size_t index) const;
  std::size_t NumberOfDestinations() const;
  ObjectRef GetDestination(std::size_t index) const;
  std::size_t NumberOfDevices() const;  // offline ones included
  ObjectRef GetDevice(std::size_t index) const;
  std::size_t NumberOfEntities(ObjectRef device) const;
  ObjectRef GetEntity(ObjectRef device, std::size_t index) const;
  std::size_t EntityNumberOfSources(ObjectRef entity) const;
  ObjectRef EntitySource(ObjectRef entity, std::size_t index) const;
  std::size_t EntityNumberOfDestinations(ObjectRef entity) const;
  ObjectRef EntityDestination(ObjectRef entity, std::size_t index) const;
  // The entity of an endpoint, the device of an entity; 0 when none.
  ObjectRef Parent(ObjectRef object) const;
  Status GetObjectType(ObjectRef object, ObjectType* type) const;
  Status FindByUniqueId(std::int32_t unique_id, ObjectRef* object, ObjectType* type) const;

  // Properties of devices, entities and endpoints.
  Status GetInteger(ObjectRef object, std::string_view name, std::int32_t* value) const;
  Status GetString(ObjectRef object, std::string_view name, std::string* value) const;
  Status SetInteger(ObjectRef object, std::string_view name, std::int32_t value);
  Status SetString(ObjectRef object, std::string_view name, std::string_view value);
  Status RemoveProperty(ObjectRef object, std::string_view name);
  // Every property the object answers, inherited and derived ones included.
  Status GetProperties(ObjectRef object, PropertyMap* properties) const;

  // Drivers. The server owns them and stops them before it goes away.
  Driver* AttachDriver(std::unique_ptr<Driver> driver);
  ObjectRef AddDevice(Driver* owner, std::string_view name, std::string_view manufacturer,
                      std::string_view model, std::int32_t unique_id = 0);
  // Returns the new entity, or 0 when `device` is not a device.
  ObjectRef AddEntity(ObjectRef device, const EntitySpec& spec);
  Status RemoveEntity(ObjectRef entity);
  Status RemoveDevice(ObjectRef device);
  Status SetOffline(ObjectRef device_or_entity, bool offline);
  // Changes the word handed back to the driver with an endpoint's data.
  Status SetDriverData(ObjectRef endpoint, std::uintptr_t data);

  // Test seam: refuse new clients as a server that cannot start would.
  void SetRefuseClientsForTesting(bool refuse);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The process's server (created on first use, in-process, no devices) unless
// a ScopedServer is installed.
Server& ProcessServer();

// Installs a fresh server as the process server for a scope.
class ScopedServer {
 public:
  explicit ScopedServer(ServerOptions options = {});
  ~ScopedServer();
  ScopedServer(const ScopedServer&) = delete;
  ScopedServer& operator=(const ScopedServer&) = delete;
  Server& server() { return *server_; }

 private:
  std::unique_ptr<Server> server_;
  Server* previous_;
};

}  // namespace pdx::midi
