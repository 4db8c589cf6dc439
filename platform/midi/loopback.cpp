#include "midi/loopback.h"

#include <fmt/format.h>

#include <memory>

namespace pdx::midi {

LoopbackDriver& LoopbackDriver::Attach(Server& server) {
  return *static_cast<LoopbackDriver*>(
      server.AttachDriver(std::unique_ptr<Driver>(new LoopbackDriver(server))));
}

ObjectRef LoopbackDriver::AddDevice(std::string_view name, int entities) {
  const ObjectRef device = server_.AddDevice(this, name, "Pendralux", "Loopback");
  for (int i = 1; i <= entities; ++i) {
    EntitySpec spec;
    spec.name = fmt::format("Port {}", i);
    const ObjectRef entity = server_.AddEntity(device, spec);
    // The destination's driver word names the source it loops to.
    const ObjectRef source = server_.EntitySource(entity, 0);
    (void)server_.SetDriverData(server_.EntityDestination(entity, 0), source);
  }
  return device;
}

void LoopbackDriver::Send(ObjectRef, std::uintptr_t driver_data, const PacketList& list) {
  (void)server_.DriverReceived(static_cast<ObjectRef>(driver_data), &list);
}

}  // namespace pdx::midi
