// The server's inside, shared by its source files. Not for other folders.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/realtime.h"
#include "midi/delivery_queue.h"
#include "midi/server.h"

namespace pdx::midi {

// The routing table the delivery thread and the senders read without a
// lock. Set-up calls build a new one and publish it; the old one is freed
// once no reader can still hold it.
struct Route {
  std::uint64_t id;  // connection order; a delivery walks routes by rising id
  ObjectRef port;
  ReadProc read;
  void* port_ref;
  void* conn_ref;
};
struct SourceRoutes {
  ObjectRef source;
  bool is_virtual;
  std::vector<Route> routes;
};
struct DestinationRoute {
  ObjectRef destination;
  ReadProc read;  // virtual destination
  void* ref;
  Driver* driver;  // device destination
  std::uintptr_t driver_data;
};
struct Routing {
  std::vector<SourceRoutes> sources;           // sorted by source
  std::vector<DestinationRoute> destinations;  // sorted by destination
  std::vector<ObjectRef> output_ports;         // sorted
  const SourceRoutes* FindSource(ObjectRef source) const;
  const DestinationRoute* FindDestination(ObjectRef destination) const;
  bool HasOutputPort(ObjectRef port) const;
};

struct Object {
  ObjectRef ref = 0;
  ObjectType type = ObjectType::kOther;
  ObjectRef parent = 0;  // entity of an endpoint, device of an entity
  ObjectRef client = 0;  // owner of a virtual endpoint
  std::int32_t unique_id = 0;
  PropertyMap properties;
  std::vector<ObjectRef> entities;  // device
  std::vector<ObjectRef> sources;   // entity
  std::vector<ObjectRef> destinations;
  Driver* driver = nullptr;
  std::uintptr_t driver_data = 0;
  ReadProc read = nullptr;  // virtual destination
  void* read_ref = nullptr;
  bool removed = false;
  int pending_notes = 0;  // removal notes not yet delivered
};

struct Connection {
  ObjectRef source;
  void* ref_con;
  std::uint64_t id;
};

struct Port {
  ObjectRef ref = 0;
  ObjectRef client = 0;
  bool input = false;
  std::string name;
  ReadProc read = nullptr;
  void* ref_con = nullptr;
  std::vector<Connection> connections;
};

struct Client {
  ObjectRef ref = 0;
  std::string name;
  NotifyProc notify = nullptr;
  void* ref_con = nullptr;
  std::vector<ObjectRef> ports;
  std::vector<ObjectRef> endpoints;
};

struct Note {
  ObjectRef client;
  NotifyProc notify;
  void* ref_con;
  MessageId id;
  ObjectRef parent = 0;
  ObjectType parent_type = ObjectType::kOther;
  ObjectRef child = 0;
  ObjectType child_type = ObjectType::kOther;
  std::string property;
  ObjectRef zombie = 0;  // a removed object kept readable until this is delivered
};

// A driver's connection count that changed, reported after the lock is released.
struct ConnectionChange {
  Driver* driver;
  ObjectRef source;
  std::uintptr_t data;
  int connections;
};

struct Server::Impl {
  explicit Impl(ServerOptions options);

  // Set-up state, under `mutex`.
  mutable std::mutex mutex;
  ObjectRef next_ref = 0x1000;
  std::uint64_t next_connection_id = 1;
  std::map<ObjectRef, Object> objects;
  std::map<ObjectRef, Client> clients;
  std::map<ObjectRef, Port> ports;
  std::vector<ObjectRef> devices;
  std::vector<ObjectRef> virtual_sources;
  std::vector<ObjectRef> virtual_destinations;
  std::unordered_map<std::int32_t, ObjectRef> unique_ids;
  std::vector<std::unique_ptr<Driver>> drivers;
  std::atomic<bool> refuse_clients{false};

  // Routing.
  std::atomic<Routing*> routing{nullptr};
  std::atomic<int> readers{0};
  std::mutex graveyard_mutex;
  std::vector<Routing*> graveyard;

  // Delivery.
  DeliveryQueue queue;
  std::atomic<std::uint32_t> signal{0};
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> dropped{0};
  std::unique_ptr<std::uint8_t[]> list_buffer;
  base::RealtimeThread delivery_thread;

  // Notifications, under `note_mutex` (taken after `mutex`, never before).
  std::mutex note_mutex;
  std::condition_variable note_cv;
  std::condition_variable note_done_cv;
  std::deque<Note> notes;
  ObjectRef notifying_client = 0;
  bool notes_stop = false;
  std::atomic<std::thread::id> notifier_id{};
  base::RealtimeThread notifier_thread;

  // --- routing (server.cpp) ---
  Routing* PublishLocked();   // returns the routing it replaced
  void Retire(Routing* old);  // call without `mutex`
  class ReadGuard;
  // Runs `change(changes)` under `mutex`. When it answers kNoError the new
  // routing is published, and once the lock is released the old one is
  // retired and the drivers hear of the connection changes it listed.
  template <typename Change>
  Status ChangeSetup(Change&& change);

  // --- delivery (server.cpp) ---
  Status Enqueue(ObjectRef target, Chunk::Kind kind, const PacketList* list);
  void DeliveryLoop();
  void Deliver(const PacketList* list, ObjectRef target, Chunk::Kind kind);

  // --- notifications (server.cpp) ---
  void NotifyLocked(MessageId id, ObjectRef parent, ObjectRef child, std::string_view property = {},
                    bool removal = false);
  void NotifierLoop();
  void ReleaseZombie(ObjectRef ref);
  void PurgeNotesLocked(ObjectRef client);
  void WaitNotifierIdle(ObjectRef client);

  // --- objects (objects.cpp) ---
  ObjectRef NewRefLocked() { return next_ref++; }
  Object* FindLocked(ObjectRef ref, bool include_removed = false);
  const Object* FindLocked(ObjectRef ref, bool include_removed = false) const;
  std::int32_t AssignUniqueIdLocked(std::int32_t wanted, ObjectRef owner);
  Object& AddObjectLocked(ObjectType type, ObjectRef parent, std::int32_t unique_id);
  // Property lookup with inheritance; nullptr when absent. Derived values go
  // to `scratch`.
  const PropertyValue* LookupLocked(const Object& o, std::string_view name,
                                    PropertyValue* scratch) const;
  std::int32_t IntegerOrZeroLocked(const Object& o, std::string_view name) const;
  std::string NameLocked(const Object& o) const;
  std::vector<ObjectRef> ListedLocked(ObjectType type) const;
  // Removes an object (and what hangs below it), announcing each removal.
  void RemoveObjectLocked(ObjectRef ref, std::vector<ConnectionChange>* changes);
  void DropConnectionsToLocked(ObjectRef endpoint);
  void EraseIfDoneLocked(ObjectRef ref);
  int ConnectionCountLocked(ObjectRef source) const;
  // Drops a port and its connections; lists the sources that lost one.
  void ErasePortLocked(ObjectRef port, std::vector<ConnectionChange>* changes);
  void ConnectionChangeLocked(ObjectRef source, std::vector<ConnectionChange>* changes) const;
};

// Reports driver connection changes; call without the lock.
void ReportConnectionChanges(const std::vector<ConnectionChange>& changes);

template <typename Change>
Status Server::Impl::ChangeSetup(Change&& change) {
  Routing* old = nullptr;
  std::vector<ConnectionChange> changes;
  {
    std::lock_guard lock(mutex);
    if (const Status st = change(changes); st != kNoError) return st;
    old = PublishLocked();
  }
  Retire(old);
  ReportConnectionChanges(changes);
  return kNoError;
}

}  // namespace pdx::midi
