// Packet lists, byte-exact as read procedures walk them: a 32-bit packet
// count, then the packets one after the other, each a 64-bit time stamp, a
// 16-bit length and that many data bytes, the next packet following the
// last data byte immediately (no padding, on every processor). The records
// are packed, so their fields may be read at any address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/types.h"

namespace pdx::midi {

// The nominal data size of a packet. A packet may hold more when the list
// has room; delivered packets never hold more than this.
inline constexpr std::size_t kPacketDataSize = 256;

struct __attribute__((packed)) Packet {
  TimeStamp timeStamp;
  std::uint16_t length;
  std::uint8_t data[kPacketDataSize];
};

struct __attribute__((packed)) PacketList {
  std::uint32_t numPackets;
  Packet packet[1];
};

inline constexpr std::size_t kPacketHeaderSize = 10;     // time stamp and length
inline constexpr std::size_t kPacketListHeaderSize = 4;  // packet count
static_assert(offsetof(Packet, length) == 8 && offsetof(Packet, data) == kPacketHeaderSize);
static_assert(offsetof(PacketList, packet) == kPacketListHeaderSize);
static_assert(sizeof(Packet) == 266 && sizeof(PacketList) == 270 && alignof(PacketList) == 1);

// The packet after `packet`.
inline Packet* PacketNext(Packet* packet) {
  return reinterpret_cast<Packet*>(packet->data + packet->length);
}
inline const Packet* PacketNext(const Packet* packet) {
  return reinterpret_cast<const Packet*>(packet->data + packet->length);
}

// Empties the list; returns its first packet, the `current` to give to
// PacketListAdd.
Packet* PacketListInit(PacketList* list);

// Adds an event of `data` at `time` to a list of `list_size` bytes. `current`
// is the packet returned by the previous call (or by PacketListInit). When the
// time equals the current packet's, both the current packet and the event are
// complete non-system-exclusive messages and the merged packet stays within
// the nominal size, the bytes are appended to the current packet; otherwise
// they start a new packet. Returns the packet that holds the event, or null
// when the list has no room (the list is then unchanged).
Packet* PacketListAdd(PacketList* list, std::size_t list_size, Packet* current, TimeStamp time,
                      std::size_t count, const std::uint8_t* data);

// The number of bytes a list occupies, counted by walking its packets.
std::size_t PacketListByteSize(const PacketList* list);

// Builds a packet list in a buffer of its own (fixed size, no allocation
// after construction).
template <std::size_t Capacity>
class PacketListBuffer {
 public:
  static_assert(Capacity >= kPacketListHeaderSize + kPacketHeaderSize);
  PacketListBuffer() { Clear(); }
  void Clear() { current_ = PacketListInit(List()); }
  // False when the event does not fit.
  bool Add(TimeStamp time, std::span<const std::uint8_t> bytes) {
    Packet* p = PacketListAdd(List(), Capacity, current_, time, bytes.size(), bytes.data());
    if (!p) return false;
    current_ = p;
    return true;
  }
  PacketList* List() { return reinterpret_cast<PacketList*>(bytes_); }
  const PacketList* List() const { return reinterpret_cast<const PacketList*>(bytes_); }

 private:
  alignas(8) std::uint8_t bytes_[Capacity];
  Packet* current_ = nullptr;
};

}  // namespace pdx::midi
