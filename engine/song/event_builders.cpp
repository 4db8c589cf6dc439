#include "song/event_builders.h"

#include "base/endian.h"

namespace pdx {

namespace {

void ClearParts(std::uint8_t* at, int count) noexcept {
  auto* parts = reinterpret_cast<CEv*>(at);
  for (int i = 0; i < count; ++i) parts[i].Init(1);
}

}  // namespace

void CEv::FromHalfwords(const std::uint16_t values[8]) noexcept {
  Init(1);
  for (int i = 0; i < 8; ++i) base::StoreBE16(bytes + 2 * i, values[i]);
}

void NegatedPartLength(std::int64_t* result, const CEv* event) noexcept {
  const std::uint64_t length = base::LoadBE64(event->bytes + 16);
  *result = static_cast<std::int64_t>(0 - length);
}

void ClearEventArray(std::uint8_t* array) noexcept {
  ClearParts(array, kEventArrayParts);
  ClearParts(array + kEventArrayTailOffset, 4);
}

void ClearEventBuffer(std::uint8_t* buffer) noexcept {
  ClearParts(buffer + 4, kEventBufferParts);
  ClearParts(buffer + kEventBufferTailOffset, 4);
  base::StoreBE32(buffer + kEventBufferGuardOffset, kEventBufferGuard);
}

void SetDataByteLow7(CEv* event, std::int32_t value) noexcept {
  event->bytes[11] = static_cast<std::uint8_t>((value & 127) | (event->bytes[11] & 0x80));
}

void SetDataByteLow7B(CEv* event, std::int32_t value) noexcept {
  SetDataByteLow7(event, value);
}

void InitStatus32Event(CEv* event) noexcept {
  event->Init(1);
  event[1].InitExtPart(Type_PrivateExtEv);
  event->bytes[7] = 0x32;
  event->bytes[11] = 7;
}

void InitStatus30EventB(CEv* event) noexcept {
  event->InitThreePartEvent();
  event->bytes[7] = 0x30;
  event[1].bytes[7] = 0x30;
}

void MakeTwoPartEvent(CEv* event, std::int64_t clock) noexcept {
  event->MakeShortEvent(clock, 0, 0, 0, 1);
  event[1].InitExtPart(Type_PrivateExtEv);
}

void MakeThreePartEvent(CEv* event, std::int64_t clock) noexcept {
  MakeTwoPartEvent(event, clock);
  event[2].InitExtPart(Type_PrivateExtEv);
}

void MakeStatus32Event(CEv* event, std::int64_t clock, std::int32_t value) noexcept {
  MakeTwoPartEvent(event, clock);
  event->bytes[7] = 0x32;
  SetDataByteLow7(event, value);
}

void MakeStatus30Event(CEv* event, std::int64_t clock, std::int32_t a, std::int32_t b,
                       std::int32_t c, std::int32_t d, std::int64_t length) noexcept {
  MakeThreePartEvent(event, clock);
  event->bytes[7] = 0x30;
  event[1].bytes[7] = 0x30;
  SetDataByteLow7(event, a);
  event->bytes[12] = static_cast<std::uint8_t>(b);
  event[2].bytes[11] = static_cast<std::uint8_t>(c);
  base::StoreBE16(event->bytes + 30, static_cast<std::uint16_t>(d));
  event[1].StoreLengthField(length);
}

void MakeStatus30EventLong(CEv* event, std::int64_t clock, std::int32_t a, std::int32_t b,
                           std::int32_t c, std::int32_t d, std::int64_t length) noexcept {
  MakeStatus30Event(event, clock, a, b, c, d, length);
  event[3].InitExtPart(Type_PrivateExtEv);
}

}  // namespace pdx
