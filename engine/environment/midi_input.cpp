#include "environment/midi_input.h"

#include "base/system_log.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "song/event.h"

namespace pdx {

namespace {

constexpr std::int32_t kSysExChunk = 48;
// Situation code of the MIDI engine: a system exclusive was too long.
constexpr std::int32_t kSituationLongSysEx = 5;
// Data bytes in the main part of a system exclusive, and per extension part.
constexpr int kSysExMainBytes = 2;
constexpr int kSysExPartBytes = 14;
// Universal real-time system exclusive starts with this data byte.
constexpr std::uint8_t kUniversalRealtime = 0x7F;

void Wake(EnvironmentState& env) {
  if (auto wake = env.Links.wake_sequencer.load(std::memory_order_acquire)) wake();
}

// The song position of an input event arriving now; false when the
// sequencer has no song.
bool TimeStamp(EnvironmentState& env, std::int64_t* stamp) {
  *stamp = 0;
  auto link = env.Links.input_time_stamp.load(std::memory_order_acquire);
  return link != nullptr && link(stamp);
}

void InitMainPart(EnvironmentState& env, CEv* part, std::uint8_t status) {
  part->Init(1);
  std::int64_t stamp = 0;
  TimeStamp(env, &stamp);
  part->SetPosition(stamp);
  part->SetStatus(status);
}

// Ends the system-exclusive message being built: stored whole (the last
// part marked) and the sequencer woken.
void CloseSysEx(EnvironmentState& env) {
  MidiInputParser& p = env.Parser;
  if (p.sysex_open && p.sysex_parts > 0) {
    CEv& last = p.sysex[static_cast<std::size_t>(p.sysex_parts - 1)];
    last.bytes[11] |= 0x80;
    env.Ring->Store(p.sysex.data(), p.sysex_parts, p.port.load(std::memory_order_relaxed));
    Wake(env);
  }
  p.sysex_open = false;
  p.sysex_cut = false;
  p.sysex_parts = 0;
  p.sysex_byte = 0;
}

void AddSysExByte(EnvironmentState& env, std::uint8_t byte) {
  MidiInputParser& p = env.Parser;
  if (p.sysex_cut) return;
  const bool main_part = p.sysex_parts == 1;
  const int capacity = main_part ? kSysExMainBytes : kSysExPartBytes;
  if (p.sysex_byte >= capacity) {
    if (p.sysex_parts >= kMidiMaxEventParts) {
      // Longer than the ring takes as one event: the rest is dropped and
      // the MIDI engine reports the situation.
      p.sysex_cut = true;
      env.MidiSituation.store(kSituationLongSysEx, std::memory_order_relaxed);
      return;
    }
    p.sysex[static_cast<std::size_t>(p.sysex_parts++)].InitExtPart(Type_PrivateExtEv);
    p.sysex_byte = 0;
  }
  const bool in_main = p.sysex_parts == 1;
  CEv& part = p.sysex[static_cast<std::size_t>(p.sysex_parts - 1)];
  part.bytes[(in_main ? 13 : 1) + p.sysex_byte] = byte;
  ++p.sysex_byte;
  part.bytes[15] = static_cast<std::uint8_t>(0x80 | p.sysex_byte);
}

// The held-note counters follow a note-on or note-off at the input. A note
// counts once however often its note-on repeats, and a note-off only ends
// a note that is held, so the counts never drift.
void CountHeldNote(EnvironmentState& env, std::uint8_t status, std::uint8_t note,
                   std::uint8_t velocity) {
  const std::uint8_t family = status & 0xF0;
  if (family != 0x80 && family != 0x90) return;
  MidiInputParser& p = env.Parser;
  const auto bit = static_cast<std::uint16_t>(1u << (status & 15));
  std::uint16_t& channels = p.held_channels[note & 0x7F];
  if (family == 0x90 && velocity > 0) {
    if ((channels & bit) != 0) return;
    channels = static_cast<std::uint16_t>(channels | bit);
    ++p.held_count;
    const std::int16_t held = env.HeldNoteCount.load(std::memory_order_relaxed);
    if (held < INT16_MAX) env.HeldNoteCount.store(static_cast<std::int16_t>(held + 1));
    return;
  }
  if ((channels & bit) == 0) return;
  channels = static_cast<std::uint16_t>(channels & ~bit);
  if (p.held_count > 0) --p.held_count;
  const std::int16_t held = env.HeldNoteCount.load(std::memory_order_relaxed);
  if (held > 0) env.HeldNoteCount.store(static_cast<std::int16_t>(held - 1));
}

}  // namespace

void MidiInputSetPort(std::uint16_t port) {
  Env().Parser.port.store(port, std::memory_order_relaxed);
}

void MidiParseInputByte(std::uint8_t byte) {
  MidiParseInputByte(Env(), byte);
}

void MidiParseInputByte(EnvironmentState& env, std::uint8_t byte) {
  MidiInputParser& p = env.Parser;
  if ((byte & 0x80) != 0) {
    p.port_select = false;
    if (byte <= 0xF0) {
      if (p.buffer[0] == 0xF0) MidiFlushSysEx(env);
      p.buffer[0] = byte;
      p.expected = (byte & 0xE0) == 0xC0 ? 1 : (byte == 0xF0 ? kSysExChunk : 2);
      p.count = 1;
      return;
    }
    switch (byte) {
      case 0xF1:
        // A time-code quarter frame: its data byte is taken and dropped. An
        // open system exclusive is closed first, so it is never left open
        // behind another buffered status.
        if (p.buffer[0] == 0xF0) MidiFlushSysEx(env);
        p.buffer[0] = 0xF1;
        p.expected = 1;
        p.count = 1;
        break;
      case 0xF3:
        // Song select: its data (and every data byte up to the next status)
        // is ignored.
        if (p.buffer[0] == 0xF0) MidiFlushSysEx(env);
        p.count = 0;
        break;
      case 0xF5:
        p.port_select = true;
        break;
      case 0xF7:
        MidiFlushSysEx(env);
        break;
      case 0xF8:
        if (auto tick = env.Links.midi_clock_tick.load(std::memory_order_acquire)) tick();
        break;
      default:
        // 0xF2, 0xF4, 0xF6, 0xF9 to 0xFF: running status and count stay.
        break;
    }
    return;
  }
  if (p.port_select) {
    p.port.store(byte, std::memory_order_relaxed);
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
    MidiStoreInputEvent(env, status, p.buffer[1], p.buffer[2], p.count);
    p.count = 1;
  } else if (status == 0xF0) {
    MidiStoreSysExChunk(env, false);
    if (p.count != 0) p.count = 1;
  } else {
    p.count = 0;
  }
}

void MidiStoreInputEvent(EnvironmentState& env, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2, std::int32_t count) {
  CEv event;
  InitMainPart(env, &event, status);
  if (count >= 3) {
    event.bytes[11] = data1;
    event.bytes[12] = data2;
  } else {
    event.bytes[12] = data1;
  }
  env.Ring->Store(&event, 1, env.Parser.port.load(std::memory_order_relaxed));
  if (count >= 3) CountHeldNote(env, status, data1, data2);
  Wake(env);
}

void MidiStoreSysExChunk(EnvironmentState& env, bool close) {
  MidiInputParser& p = env.Parser;
  if (!p.sysex_open) {
    // A message is opened once it has two data bytes.
    if (p.count < 3) return;
    std::int64_t stamp = 0;
    const bool song = TimeStamp(env, &stamp);
    if (song && p.buffer[1] == kUniversalRealtime &&
        p.filter_universal_realtime.load(std::memory_order_relaxed)) {
      p.buffer[0] = 0;
      p.count = 0;
      return;
    }
    p.sysex_open = true;
    p.sysex_cut = false;
    CEv& main = p.sysex[0];
    main.Init(1);
    main.SetPosition(stamp);
    main.SetStatus(0xF0);
    p.sysex_parts = 1;
    p.sysex_byte = 0;
  }
  const std::int32_t data = p.count - 1;
  for (std::int32_t i = 1; i <= data && i < static_cast<std::int32_t>(p.buffer.size()); ++i)
    AddSysExByte(env, p.buffer[static_cast<std::size_t>(i)]);
  p.count = 1;
  if (close) CloseSysEx(env);
}

void MidiFlushSysEx(EnvironmentState& env) {
  MidiInputParser& p = env.Parser;
  if (p.buffer[0] == 0xF0) MidiStoreSysExChunk(env, true);
  p.sysex_open = false;
  p.sysex_cut = false;
  p.sysex_parts = 0;
  p.sysex_byte = 0;
  p.buffer[0] = 0;
  p.count = 0;
}

std::int16_t MidiHeldNoteCount() {
  return Env().HeldNoteCount.load(std::memory_order_relaxed);
}

std::uint16_t MidiHeldChannels(std::int32_t note) {
  return Env().Parser.held_channels[static_cast<std::size_t>(note & 0x7F)];
}

// --- readers ---

namespace {

// Reads the next unread event of a cursor into `out` (parts and an end
// marker); null when nothing is unread or for 4711.
CEv* ReadInto(EnvironmentState& env, MidiRingCursor& cursor, std::int32_t mode, CEv* out,
              std::uint16_t* port) {
  MidiInputRing& ring = *env.Ring;
  if (mode == kMidiQueueDiscardAll) {
    ring.Discard(cursor);
    return nullptr;
  }
  const std::int32_t n = ring.Read(cursor, out, kMidiMaxEventParts, port, mode != kMidiQueuePeek);
  if (n <= 0) return nullptr;
  out[n].InitEndMarker();
  return out;
}

}  // namespace

CEv* MidiQueueGetEventCopy(std::int32_t mode) {
  EnvironmentState& env = Env();
  MidiRingCursor& cursor = env.Ring->Cursor(MidiRingReader::kQueue);
  std::uint16_t port = 0;
  CEv* out = ReadInto(env, cursor, mode, env.QueueEvent.data(), &port);
  if (out != nullptr) env.CurrentEventPort = port;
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

CEv* MidiQueueSkipReader(std::int32_t mode) {
  EnvironmentState& env = Env();
  MidiRingCursor& cursor = env.Ring->Cursor(MidiRingReader::kSkip);
  CEv* out = ReadInto(env, cursor, mode, env.SkipEvent.data(), nullptr);
  cursor.lost = 0;
  return out;
}

void MidiEchoQueuePut(const CEv* event) {
  if (event == nullptr) return;
  Env().Echo.Put(*event);
}

CEv* MidiEchoQueueGetEvent(std::int32_t mode, std::int32_t key) {
  EnvironmentState& env = Env();
  MidiEchoQueue& echo = env.Echo;
  if (key < 0) key = echo.Key();
  if (key != echo.Key() || mode == kMidiQueueDiscardAll) {
    echo.SetKey(key);
    echo.SkipToEnd();
    return nullptr;
  }
  if (!echo.Get(&env.EchoEvent[0], mode != kMidiQueuePeek)) return nullptr;
  env.EchoEvent[1].InitEndMarker();
  return env.EchoEvent.data();
}

void MidiQueuesInit() {
  EnvironmentState& env = Env();
  env.Ring->Reset();
  env.Injected.Reset();
  env.Echo.Reset();
  MidiInputParser& p = env.Parser;
  p.count = 0;
  p.expected = 0;
  p.buffer[0] = 0;
  p.port_select = false;
  p.sysex_open = false;
  p.sysex_cut = false;
  p.sysex_parts = 0;
  p.sysex_byte = 0;
  p.held_count = 0;
  p.held_channels.fill(0);
  env.HeldNoteCount.store(0);
  env.SequencerLostSlots.store(0, std::memory_order_relaxed);
}

std::uint64_t ReportMidiInputLosses() {
  EnvironmentState& env = Env();
  const std::uint64_t lost = env.SequencerLostSlots.exchange(0, std::memory_order_relaxed);
  const std::uint64_t refused = env.Injected.refused.exchange(0, std::memory_order_relaxed);
  if (lost > 0)
    base::SystemLogF("MIDI input ring overrun: {} events were lost before the sequencer read them",
                     lost);
  if (refused > 0)
    base::SystemLogF(
        "MIDI input: {} events cabled into the Physical Input were dropped (queue full)", refused);
  return lost;
}

}  // namespace pdx
