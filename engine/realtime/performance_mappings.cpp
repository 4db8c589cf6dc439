// Controller mappings: matching an incoming event against the mapping list,
// turning the input value into the mapping's output value by its change mode
// (absolute, momentary, toggles, the three relative encodings), scaling into
// the mapping's range, building the output event and sending it on. Also the
// memory of the last value of every controller, pitch bend and channel
// pressure per port and channel, from which mappings take their value when
// a patch is entered.
#include <algorithm>

#include "base/endian.h"
#include "realtime/performance_internal.h"

namespace pdx {

namespace {

constexpr std::int32_t kHalfScale = 0x40000000;
constexpr std::int32_t kStep = 1 << 24;
constexpr int kAnyChannel = 16;

ControllerStateSlot& SlotFor(PerformanceEngineState& s, int block, int channel) {
  return s.Controllers[static_cast<std::size_t>(block)][static_cast<std::size_t>(channel)];
}

int PortBlock(std::int32_t port) {
  return ((port % kControllerPortBlocks) + kControllerPortBlocks) % kControllerPortBlocks;
}

// A relative mode's new position (7-bit steps), clamped to the value scale.
std::int32_t ClampSteps(std::int32_t steps) {
  if (steps > 127) return kFullScaleValue;
  if (steps < 0) return 0;
  return steps * kStep;
}

}  // namespace

std::int32_t GetEventScaledValue(const CEv* event) noexcept {
  if (EvFamily(event) == 0xE0)
    return (((event->bytes[12] & 0x7F) << 7) | (event->bytes[11] & 0x7F)) << 17;
  return base::LoadBES32(event->bytes + 12);
}

void SetEventScaledValue(CEv* event, std::int32_t value) noexcept {
  if (EvFamily(event) == 0xE0) {
    const std::uint32_t bend = (static_cast<std::uint32_t>(value) >> 17) & 0x3FFF;
    event->bytes[10] = 0;
    event->bytes[11] = static_cast<std::uint8_t>(bend & 0x7F);
    base::StoreBE32(event->bytes + 12, (bend >> 7) << 24);
    return;
  }
  base::StoreBES32(event->bytes + 12, value);
}

std::int32_t ScaleMappingRange(std::int32_t x, std::int32_t lo, std::int32_t hi) noexcept {
  std::int64_t span = static_cast<std::int64_t>(hi) - lo;
  if (span == 0) return lo;
  std::int64_t input = x;
  if (span < 0) {
    std::swap(lo, hi);
    span = -span;
    input = static_cast<std::int64_t>(kFullScaleValue) - x;
  }
  // Rounds by half an output step. A span under one 7-bit step counts as
  // one step, so the division never divides by zero.
  const std::int64_t steps = std::max<std::int64_t>(1, span / kStep);
  const std::int64_t rounding = 0x3F000000 / steps;
  const std::int64_t scaled = ((input + rounding) * span) / kFullScaleValue;
  std::uint32_t out = static_cast<std::uint32_t>(lo) + static_cast<std::uint32_t>(scaled);
  // Limited by unsigned comparisons, as the stored values are.
  if (out < static_cast<std::uint32_t>(lo)) {
    out = static_cast<std::uint32_t>(lo);
  } else if (out > static_cast<std::uint32_t>(hi)) {
    out = static_cast<std::uint32_t>(hi);
  }
  return static_cast<std::int32_t>(out & static_cast<std::uint32_t>(kFullScaleValue));
}

std::int32_t ScaleMappingValue(std::int32_t x, PerfMapping& mapping) noexcept {
  mapping.SetCurrent(x);
  return ScaleMappingRange(x, mapping.minimum, mapping.maximum);
}

void BuildMappedEvent(CEv* event, PerfMapping* mapping, std::int32_t status, std::int32_t slot,
                      std::int32_t index, std::int32_t value, const PerfPart* part) noexcept {
  if (slot > 0) {
    // A plug-in parameter: the slot rides in the channel nibble.
    if ((status & 0xF0) != 0x50) {
      status = 0x50;
      if (mapping != nullptr) mapping->output_status.store(0x50, std::memory_order_relaxed);
    }
    event->bytes[7] = static_cast<std::uint8_t>((status & 0xF0) | (slot & 0x0F));
  } else if (slot == 0) {
    event->bytes[7] = static_cast<std::uint8_t>(status & 0xF0);
    if (part != nullptr && (status & 0xFF) == 0xB0 && index == part->expression_input) {
      index = part->expression_output;
      value = part->expression_table[static_cast<std::size_t>((value >> 24) & 0x7F)] * kStep;
    }
  } else {
    event->bytes[7] = static_cast<std::uint8_t>((status & 0xF0) | 0x0F);
  }
  event->SetMB1(static_cast<std::int16_t>(index));
  SetEventScaledValue(event, value);
}

bool PerformanceObjectMatchMappings(PerformanceSetup& setup, CInstCommon* object, CEv* event,
                                    std::int32_t port) {
  const CEv incoming = *event;
  const std::int32_t family = EvFamily(event);
  const bool without_data = family == 0xE0 || family == 0xC0 || family == 0xD0;
  bool matched = false;
  for (PerfMapping& m : setup.mappings) {
    if (m.input_status == -1) break;
    if (!without_data && m.input_data != EvData1(&incoming)) continue;
    if (m.input_channel != 0 && m.input_channel != EvChannel(&incoming) + 1) continue;
    if (m.input_status != family && !(family == 0x80 && m.input_status == 0x90)) continue;
    if (m.input_port != 0 && m.input_port != port) continue;
    ApplyMapping(setup, object, event, m, port);
    *event = incoming;
    matched = true;
  }
  return matched;
}

void ApplyMapping(PerformanceSetup& setup, CInstCommon* object, CEv* event, PerfMapping& m,
                  std::int32_t port) {
  const CEv incoming = *event;
  std::int32_t x = GetEventScaledValue(event);
  const std::int32_t cur = m.Current();
  const std::int32_t lo = m.minimum;
  const std::int32_t hi = m.maximum;
  const std::uint8_t flags = m.flags;
  std::int32_t out = 0;

  auto toggle = [&] {
    out = cur == hi ? lo : hi;
    m.SetCurrent(out);
  };
  auto scale = [&](std::int32_t value) { out = ScaleMappingValue(value, m); };
  auto to_low = [&] {
    out = lo;
    m.SetCurrent(lo);
  };
  const bool sustain_through =
      EvIsController(event, 64) && m.output_part == kMappingAllMatchingParts;
  auto as_latch = [&](std::int32_t value) {
    if (sustain_through) {
      m.SetCurrent(value);
      out = value;
    } else if ((flags & kMappingScale) != 0) {
      scale(value);
    } else {
      toggle();
    }
  };

  const bool automation = EvStatus(event) == 0x51 && !event->IsExt();
  if (automation) {
    if (m.change_mode >= 1 && m.change_mode <= 3 && (flags & kMappingScale) == 0) {
      toggle();
    } else {
      scale(x);
    }
  } else {
    const std::int32_t d = x / kStep;
    const std::int32_t position = cur / kStep;
    switch (m.change_mode) {
      case 1:  // momentary: the button's state
        if (x < kHalfScale) {
          to_low();
        } else {
          toggle();
        }
        break;
      case 2:  // toggle on press and release
        toggle();
        break;
      case 3:  // toggle on press (or latch)
        if (x < kHalfScale && (flags & kMappingOnRelease) == 0) return;
        as_latch(x);
        break;
      case 4:
        if (m.OutputStatus() == 0x90) {
          scale(x);
          break;
        }
        if (EvFamily(event) == 0x80) x = 0;
        if ((flags & kMappingOnRelease) == 0) {
          if (x == 0) {
            to_low();
          } else {
            toggle();
          }
        } else {
          if (x != 0) x = kFullScaleValue;
          as_latch(x);
        }
        break;
      case 6:  // relative, two's complement
        scale(ClampSteps(d < 64 ? position + d : position + d - 128));
        break;
      case 7:  // relative, offset 64
        scale(ClampSteps(position + d - 64));
        break;
      case 8:  // relative, sign and magnitude
        scale(ClampSteps((d & 0x40) != 0 ? position - (d % 64) : position + d));
        break;
      default:
        scale(x);
        break;
    }
  }

  SetEventScaledValue(event, out);

  const std::int32_t target = m.output_part;
  if (target >= 0 && target < kPerformancePartCount) {
    if ((flags & kMappingIntoLayer) != 0 && m.output_slot == 0) {
      const PerfPart& part = setup.parts[static_cast<std::size_t>(target)];
      DeliverToParts(setup, object, event, port, &m, part.input_port, part.input_channel, incoming);
    } else {
      DeliverToPart(setup, object, event, target, port, &m, incoming, 0);
    }
  } else if (target == kMappingAllMatchingParts) {
    DeliverToParts(setup, object, event, port, &m, port, EvChannel(event) + 1, incoming);
  } else if (target == kMappingReportOnly) {
    ReportMappingActivity(port, incoming, *event, object, m.output_slot, m.output_index, 0,
                          MappingRefcon(m));
  }
}

void RecordControllerState(PerformanceEngineState& s, const CEv* event, std::int32_t port) {
  const std::int32_t family = EvFamily(event);
  if (family != 0xB0 && family != 0xD0 && family != 0xE0) return;
  const int block = PortBlock(port);
  const int channel = EvChannel(event);
  ControllerStateSlot* slots[4] = {&SlotFor(s, block, channel), &SlotFor(s, block, kAnyChannel),
                                   &SlotFor(s, 0, channel), &SlotFor(s, 0, kAnyChannel)};
  for (ControllerStateSlot* slot : slots) {
    switch (family) {
      case 0xB0:
        slot->controllers[EvData1(event) & 0x7F].store(
            static_cast<std::uint8_t>((EvData2(event) & 0x7F) + 1), std::memory_order_relaxed);
        break;
      case 0xD0:
        slot->pressure.store(static_cast<std::uint8_t>((EvData2(event) & 0x7F) + 1),
                             std::memory_order_relaxed);
        break;
      default:
        slot->pitch_bend.store(
            static_cast<std::uint16_t>((EvData2(event) & 0x7F) * 128 + (EvData1(event) & 0x7F) + 1),
            std::memory_order_relaxed);
        break;
    }
  }
}

bool ReadControllerState(PerformanceEngineState& s, std::int32_t input_port,
                         std::int32_t input_channel, std::int32_t input_status,
                         std::int32_t input_data, std::int32_t* value) {
  const int channel = input_channel >= 1 && input_channel <= 16 ? input_channel - 1 : kAnyChannel;
  ControllerStateSlot& slot = SlotFor(s, PortBlock(input_port), channel);
  std::int32_t stored = 0;
  int shift = 24;
  switch (input_status & 0xF0) {
    case 0xB0:
      stored = slot.controllers[static_cast<std::size_t>(input_data & 0x7F)].load(
          std::memory_order_relaxed);
      break;
    case 0xD0:
      stored = slot.pressure.load(std::memory_order_relaxed);
      break;
    case 0xE0:
      stored = slot.pitch_bend.load(std::memory_order_relaxed);
      shift = 17;
      break;
    default:
      return false;
  }
  if (stored == 0) return false;
  *value = (stored - 1) << shift;
  return true;
}

}  // namespace pdx
