#include "midi/packet_list.h"

#include <cstring>

namespace pdx::midi {

namespace {

constexpr std::uint8_t kSysExStart = 0xF0;

// A packet whose bytes may be merged with another: it starts with a status
// byte and holds no part of a system-exclusive message.
bool Mergeable(const std::uint8_t* data, std::size_t count) {
  if (count == 0 || (data[0] & 0x80) == 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (data[i] == kSysExStart || data[i] == 0xF7) return false;
  }
  return true;
}

}  // namespace

Packet* PacketListInit(PacketList* list) {
  list->numPackets = 0;
  return &list->packet[0];
}

Packet* PacketListAdd(PacketList* list, std::size_t list_size, Packet* current, TimeStamp time,
                      std::size_t count, const std::uint8_t* data) {
  if (!list || !current || (count > 0 && !data)) return nullptr;
  auto* const base = reinterpret_cast<std::uint8_t*>(list);
  auto* const cur = reinterpret_cast<std::uint8_t*>(current);
  const std::size_t first = kPacketListHeaderSize;
  if (cur < base + first || cur > base + list_size) return nullptr;
  const std::size_t cur_offset = static_cast<std::size_t>(cur - base);

  if (list->numPackets == 0) {
    // The first packet goes where `current` points (the list's first packet).
    if (cur_offset != first || count > 0xFFFF) return nullptr;
    if (first + kPacketHeaderSize + count > list_size) return nullptr;
    current->timeStamp = time;
    current->length = static_cast<std::uint16_t>(count);
    if (count) std::memcpy(current->data, data, count);
    list->numPackets = 1;
    return current;
  }

  if (cur_offset + kPacketHeaderSize > list_size) return nullptr;
  const std::size_t cur_length = current->length;
  const std::size_t cur_end = cur_offset + kPacketHeaderSize + cur_length;
  if (cur_end > list_size) return nullptr;

  if (current->timeStamp == time && cur_length + count <= kPacketDataSize &&
      Mergeable(current->data, cur_length) && Mergeable(data, count)) {
    if (cur_end + count > list_size) return nullptr;
    std::memcpy(current->data + cur_length, data, count);
    current->length = static_cast<std::uint16_t>(cur_length + count);
    return current;
  }

  if (count > 0xFFFF || cur_end + kPacketHeaderSize + count > list_size) return nullptr;
  auto* next = reinterpret_cast<Packet*>(base + cur_end);
  next->timeStamp = time;
  next->length = static_cast<std::uint16_t>(count);
  if (count) std::memcpy(next->data, data, count);
  ++list->numPackets;
  return next;
}

std::size_t PacketListByteSize(const PacketList* list) {
  std::size_t size = kPacketListHeaderSize;
  const Packet* p = &list->packet[0];
  for (std::uint32_t i = 0; i < list->numPackets; ++i) {
    size += kPacketHeaderSize + p->length;
    p = PacketNext(p);
  }
  return size;
}

}  // namespace pdx::midi
