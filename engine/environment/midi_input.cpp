#include "environment/midi_input.h"

#include "base/system_log.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "song/event.h"

namespace pdx {

namespace {

constexpr std::int32_t kSysexChunk = 48;
// Situation code of the MIDI engine: a system exclusive was too long.
constexpr std::int32_t kSituationLongSysex = 5;
// Data bytes in the main part of a system exclusive, and per extension part.
constexpr int kSysexMainBytes = 2;
constexpr int kSysexPartBytes = 14;

void Wake(EnvironmentState& env) {
  if (auto wake = env.Links.wake_sequencer.load(std::memory_order_acquire)) wake();
}

std::uint16_t PortOf(const MidiInputParser& p) {
  return static_cast<std::uint16_t>(p.port + p.port_offset);
}

void InitMainPart(EnvironmentState& env, CEv* part, std::uint8_t status) {
  part->Init(1);
  part->SetPosition(env.InputPosition.load(std::memory_order_relaxed));
  part->SetStatus(status);
}

// Ends the system-exclusive message being built: stored whole, or nothing
// when it holds no data.
void CloseSysex(EnvironmentState& env) {
  MidiInputParser& p = env.Parser;
  if (p.sysex_open && p.sysex_parts > 0) {
    CEv& last = p.sysex[static_cast<std::size_t>(p.sysex_parts - 1)];
    last.bytes[11] |= 0x80;
    env.Ring->Store(p.sysex.data(), p.sysex_parts, PortOf(p));
    Wake(env);
  }
  p.sysex_open = false;
  p.sysex_cut = false;
  p.sysex_parts = 0;
  p.sysex_byte = 0;
}

void AddSysexByte(EnvironmentState& env, std::uint8_t byte) {
  MidiInputParser& p = env.Parser;
  if (p.sysex_cut) return;
  const bool main_part = p.sysex_parts == 1;
  const int capacity = main_part ? kSysexMainBytes : kSysexPartBytes;
  const int first = main_part ? 13 : 1;
  if (p.sysex_byte >= capacity) {
    if (p.sysex_parts >= kMidiMaxEventParts) {
      // Longer than the ring takes as one event: the rest is dropped and
      // the MIDI engine reports the situation.
      p.sysex_cut = true;
      env.MidiSituation.store(kSituationLongSysex, std::memory_order_relaxed);
      return;
    }
    CEv& part = p.sysex[static_cast<std::size_t>(p.sysex_parts++)];
    part.InitExtPart(Type_PrivateExtEv);
    p.sysex_byte = 0;
    AddSysexByte(env, byte);
    return;
  }
  CEv& part = p.sysex[static_cast<std::size_t>(p.sysex_parts - 1)];
  part.bytes[first + p.sysex_byte] = byte;
  ++p.sysex_byte;
  part.bytes[15] = static_cast<std::uint8_t>(0x80 | p.sysex_byte);
}

void FlushSysex(EnvironmentState& env) {
  MidiInputParser& p = env.Parser;
  if (p.buffer[0] == 0xF0) MidiStoreSysexChunk(env, true);
  p.buffer[0] = 0;
  p.count = 0;
}

}  // namespace

void MidiInputSetPort(std::uint16_t port) {
  Env().Parser.port = port;
}

void MidiParseInputByte(std::uint8_t byte) {
  MidiParseInputByte(Env(), byte);
}

void MidiParseInputByte(EnvironmentState& env, std::uint8_t byte) {
  MidiInputParser& p = env.Parser;
  if ((byte & 0x80) != 0) {
    if (byte >= 0xF8) return;  // real-time bytes leave the running message alone
    p.port_select = false;
    if (byte <= 0xF0) {
      if (p.buffer[0] == 0xF0) FlushSysex(env);
      p.buffer[0] = byte;
      p.expected = (byte & 0xE0) == 0xC0 ? 1 : (byte == 0xF0 ? kSysexChunk : 2);
      p.count = 1;
      return;
    }
    switch (byte) {
      case 0xF1:
        if (p.buffer[0] == 0xF0) FlushSysex(env);
        p.buffer[0] = 0xF1;
        p.expected = 1;
        p.count = 1;
        break;
      case 0xF3:
        if (p.buffer[0] == 0xF0) FlushSysex(env);
        p.count = 0;
        break;
      case 0xF5:
        p.port_select = true;
        break;
      case 0xF7:
        FlushSysex(env);
        break;
      default:
        break;
    }
    return;
  }
  if (p.port_select) {
    p.port = byte;
    p.port_select = false;
    return;
  }
  if (p.count == 0) return;
  const std::int32_t before = p.count;
  if (before < static_cast<std::int32_t>(p.buffer.size()))
    p.buffer[static_cast<std::size_t>(before)] = byte;
  p.count = before + 1;
  if (before < p.expected) return;
  const std::uint8_t status = p.buffer[0];
  if (status >= 0x80 && status <= 0xEF) {
    MidiStoreInputEvent(env, status, p.buffer[1], p.buffer[2], p.expected);
    p.count = 1;
  } else if (status == 0xF0) {
    MidiStoreSysexChunk(env, false);
    if (p.count != 0) p.count = 1;
  } else {
    p.count = 0;
  }
}

void MidiStoreInputEvent(EnvironmentState& env, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2, std::int32_t data_count) {
  CEv event;
  InitMainPart(env, &event, status);
  if (data_count >= 2) {
    event.bytes[11] = data1;
    event.bytes[12] = data2;
  } else {
    event.bytes[12] = data1;
  }
  env.Ring->Store(&event, 1, PortOf(env.Parser));
  Wake(env);
}

void MidiStoreSysexChunk(EnvironmentState& env, bool final) {
  MidiInputParser& p = env.Parser;
  if (!p.sysex_open) {
    if (p.count < 3 && !final) return;
    if (p.count < 2) {
      p.sysex_parts = 0;
      return;
    }
    p.sysex_open = true;
    p.sysex_cut = false;
    InitMainPart(env, &p.sysex[0], 0xF0);
    p.sysex_parts = 1;
    p.sysex_byte = 0;
  }
  const std::int32_t data = p.count - 1;
  for (std::int32_t i = 1; i <= data && i < static_cast<std::int32_t>(p.buffer.size()); ++i)
    AddSysexByte(env, p.buffer[static_cast<std::size_t>(i)]);
  p.count = 1;
  if (final) CloseSysex(env);
}

CEv* MidiQueueGetEventCopy(std::int32_t mode) {
  EnvironmentState& env = Env();
  MidiInputRing& ring = *env.Ring;
  MidiRingCursor& cursor = ring.Cursor(MidiRingReader::kQueue);
  CEv* out = nullptr;
  if (mode == kMidiQueueDiscardAll) {
    ring.Discard(cursor);
  } else {
    std::uint16_t port = 0;
    const std::int32_t n =
        ring.Read(cursor, env.QueueEvent.data(), kMidiMaxEventParts, &port, mode != kMidiQueuePeek);
    if (n > 0) {
      env.QueueEvent[static_cast<std::size_t>(n)].InitEndMarker();
      env.CurrentEventPort = port;
      out = env.QueueEvent.data();
    }
  }
  if (cursor.lost > 0) {
    base::SystemLogF("MIDI input: {} events were overwritten before the queue reader took them",
                     cursor.lost);
    cursor.lost = 0;
  }
  return out;
}

std::uint16_t MidiCurrentEventPort() {
  return Env().CurrentEventPort;
}

void ResetMidiInputRing() {
  EnvironmentState& env = Env();
  env.Ring->Reset();
  env.Injected.Reset();
  env.Parser.count = 0;
  env.Parser.buffer[0] = 0;
  env.Parser.port_select = false;
  env.Parser.sysex_open = false;
  env.Parser.sysex_parts = 0;
  env.SequencerLostSlots.store(0, std::memory_order_relaxed);
}

void PhysicalInputProcessEvent(CEv* event, CInstCommon* /*object*/) {
  EnvironmentState& env = Env();
  if (env.InputDisable != 0 || event == nullptr) return;
  if (env.Reinjecting) {
    env.ReinjectionLoopsCut.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  CEv copy = *event;
  copy.SetExt(false);
  env.Injected.Push(copy);
}

std::uint64_t ReportMidiInputLosses() {
  EnvironmentState& env = Env();
  const std::uint64_t lost = env.SequencerLostSlots.exchange(0, std::memory_order_relaxed);
  const std::uint64_t refused = env.Injected.refused.exchange(0, std::memory_order_relaxed);
  const std::uint64_t loops = env.ReinjectionLoopsCut.exchange(0, std::memory_order_relaxed);
  if (lost > 0)
    base::SystemLogF("MIDI input ring overrun: {} events were lost before the sequencer read them",
                     lost);
  if (refused > 0)
    base::SystemLogF(
        "MIDI input: {} events cabled into the Physical Input were dropped (queue full)", refused);
  if (loops > 0)
    base::SystemLogF("MIDI input: a cable loop through the Physical Input was cut {} times", loops);
  return lost;
}
}  // namespace pdx
