// Helpers shared by the MIDI server tests: waiting, and read and
// notification procedures that record what they get.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/compat/midi_services.h"

namespace pdx::midi::testing {

inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

struct ReceivedPacket {
  MIDITimeStamp time;
  std::vector<std::uint8_t> bytes;
};

struct ReceivedList {
  std::thread::id thread;
  void* port_ref;
  void* conn_ref;
  std::vector<ReceivedPacket> packets;
};

// A read procedure's reference: collects every list it is given.
class Inbox {
 public:
  static void Read(const MIDIPacketList* list, void* ref, void* conn) {
    auto* self = static_cast<Inbox*>(ref);
    ReceivedList r{std::this_thread::get_id(), ref, conn, {}};
    const MIDIPacket* p = &list->packet[0];
    for (std::uint32_t i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) {
      r.packets.push_back({p->timeStamp, std::vector<std::uint8_t>(p->data, p->data + p->length)});
    }
    std::lock_guard lock(self->mutex_);
    self->lists_.push_back(std::move(r));
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return lists_.size();
  }
  ReceivedList At(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return lists_.at(i);
  }
  // Every byte received, in order.
  std::vector<std::uint8_t> AllBytes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    for (const auto& l : lists_) {
      for (const auto& p : l.packets) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
  }
  bool WaitCount(std::size_t n) const {
    return WaitFor([&] { return Count() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ReceivedList> lists_;
};

// Sends one packet through the compat calls.
inline OSStatus SendFromSource(MIDIEndpointRef source, MIDITimeStamp time,
                               std::vector<std::uint8_t> bytes) {
  std::vector<std::uint8_t> buf(4 + 10 + bytes.size());
  auto* list = reinterpret_cast<MIDIPacketList*>(buf.data());
  MIDIPacket* p = MIDIPacketListInit(list);
  p = MIDIPacketListAdd(list, buf.size(), p, time, bytes.size(), bytes.data());
  if (!p) return -1;
  return MIDIReceived(source, list);
}

}  // namespace pdx::midi::testing
