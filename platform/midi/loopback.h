// The in-process backend's loopback device: each entity has a destination
// and a source, and whatever is sent to the destination comes back from the
// source, through the delivery queue like any other input. Tests use it as a
// MIDI cable from the program to itself.
#pragma once

#include <string_view>

#include "midi/server.h"

namespace pdx::midi {

class LoopbackDriver final : public Driver {
 public:
  static constexpr std::string_view kOwnerName = "org.pendralux.midi.loopback";

  // Creates the driver and hands it to the server.
  static LoopbackDriver& Attach(Server& server);

  // A device with `entities` looped entities named "Port 1", "Port 2", ...
  ObjectRef AddDevice(std::string_view name, int entities = 1);

  std::string_view OwnerName() const override { return kOwnerName; }
  void Send(ObjectRef destination, std::uintptr_t driver_data, const PacketList& list) override;

 private:
  explicit LoopbackDriver(Server& server) : server_(server) {}
  Server& server_;
};

}  // namespace pdx::midi
