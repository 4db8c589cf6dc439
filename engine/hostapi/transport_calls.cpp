#include "hostapi/transport_calls.h"

#include <algorithm>
#include <cstring>

#include "base/engine_state.h"
#include "hostapi/host_state.h"
#include "korvath/compat/memory.h"
#include "realtime/performance_object.h"
#include "realtime/performance_state.h"
#include "realtime/sequencer_clock.h"
#include "song/clock.h"
#include "song/sequence.h"
#include "song/song_object_table.h"
#include "song/song.h"
#include "song/tempo.h"

namespace pdx {
namespace {

using SongTransport = HostInterfaceState::SongTransport;

// Positions handed to the engine keep no bits below the fraction.
constexpr std::int64_t Pure(std::int64_t position) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(position) & ~0xFFFFull);
}

// A song without an end set ends 200 bars after its start.
constexpr std::int64_t kDefaultSongLength = 200 * kOneBarClock;

CSong* Current() { return Engine().CurrentSong; }

// The song's start position; a song whose header names none starts at
// bar 1, ten bars after position 0.
std::int64_t StartOf(const CSong* song) {
  const std::int64_t start = song->SongStart();
  return start > 0 ? start : kSongStartClock;
}

SongTransport& TransportOf(const CSong* song) {
  auto& list = HostGlobals().Transports;
  for (auto& [s, t] : list)
    if (s == song) return t;
  list.emplace_back(song, SongTransport{});
  return list.back().second;
}

std::int64_t SongEnd(const CSong* song) {
  const SongTransport& t = TransportOf(song);
  return t.songEnd != 0 ? t.songEnd : ClockAdd(StartOf(song), kDefaultSongLength);
}

void ApplyMidiTempoDefaults() {
  HostInterfaceState& g = HostGlobals();
  if (g.MidiTempoDefaultsApplied) return;
  g.MidiTempoDefaultsApplied = true;
  PerformanceState();  // SetMidiTempo stores only once the state exists
  SetFollowMidiTempo(1);
  SetMidiTempo(kDefaultMidiClockTempo);
}

// Runs a key command: notes a repeat within 500 ms as a double press.
void NoteKeyCommand(std::int32_t command) {
  HostInterfaceState& g = HostGlobals();
  const std::int32_t now = MilliClock();
  if (g.LastKeyCommand == command && now - g.LastKeyCommandTime < kDoublePressMilliseconds)
    ++g.DoublePresses;
  g.LastKeyCommand = command;
  g.LastKeyCommandTime = now;
}

void SetRunning(CSong* song, bool running) {
  SetSongTransportRunning(song, running);
  SongTransport& t = TransportOf(song);
  t.paused = false;
  t.rewinding = false;
  t.forwarding = false;
  if (!running) t.recording = false;
}

void MoveSongPosition(CSong* song, std::int64_t position) {
  SetSongPosition(song, Pure(position));
}

}  // namespace

// --- tempo ---

std::int32_t GetTempo(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr ? static_cast<std::int32_t>(song->Word(song_header::kFixedTempo)) : 0;
}

void SetTempo(VRDOCUMENT* handle, std::int32_t tempo) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr) return;
  song->SetWord(song_header::kFixedTempo, static_cast<std::uint32_t>(tempo));
  // The sequencer follows only when it plays this song.
  if (Engine().PlayingSong.load(std::memory_order_acquire) == song) SequencerChangeTempo(tempo);
}

std::int32_t GetTempoAtSongPosition(VRDOCUMENT* handle, std::int64_t position) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr) return 0;
  if (CEv* event = song->GetTempoEventAt(Pure(position), nullptr)) return TempoEventTempo(event);
  return static_cast<std::int32_t>(song->Word(song_header::kFixedTempo));
}

void SetFollowMIDITempo(VRDOCUMENT* handle, std::int32_t flag) {
  CSongContextGuard guard(handle);
  ApplyMidiTempoDefaults();
  SetFollowMidiTempo(flag);
}

std::int32_t GetFollowMIDITempo() {
  ApplyMidiTempoDefaults();
  return GetFollowMidiTempo();
}

std::int32_t GetMIDIClockTempo(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  ApplyMidiTempoDefaults();
  return GetMidiTempo();
}

// --- transport and song range ---

std::int64_t GetSongStartOffset(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  return Current() != nullptr ? kSongStartClock : 0;
}

std::int64_t GetOneBarLength() { return kOneBarClock; }

std::int64_t GetSongStartPosition(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr ? StartOf(song) : 0;
}

std::int64_t GetSongEndPosition(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr ? SongEnd(song) : 0;
}

void SetSongEndPosition(VRDOCUMENT* handle, std::int64_t position) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr || ClockHigh(position) < 0) return;
  TransportOf(song).songEnd = Pure(position);
}

std::int32_t IsCycleOn(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr && TransportOf(song).cycleOn ? 1 : 0;
}

void SetCycle(VRDOCUMENT* handle, std::int32_t on) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr) return;
  SongTransport& t = TransportOf(song);
  if (t.cycleOn == (on != 0)) return;
  t.cycleOn = on != 0;
}

void SetLeftLocator(VRDOCUMENT* handle, std::int64_t position) {
  CSongContextGuard guard(handle);
  if (CSong* song = Current()) TransportOf(song).leftLocator = Pure(position);
}

void SetRightLocator(VRDOCUMENT* handle, std::int64_t position) {
  CSongContextGuard guard(handle);
  if (CSong* song = Current()) TransportOf(song).rightLocator = Pure(position);
}

void GetSongMarks(VRDOCUMENT* handle, std::int64_t* first, std::int64_t* second,
                  std::int32_t* first_count, std::int32_t* second_count) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  const bool has = song != nullptr;
  if (first != nullptr) *first = has ? song->Clock(song_header::kSongPositionA) : 0;
  if (second != nullptr) *second = has ? song->Clock(song_header::kSongPositionB) : 0;
  // The song keeps no counters of its own yet: both read 0, answered as -1.
  if (first_count != nullptr) *first_count = -1;
  if (second_count != nullptr) *second_count = -1;
}

std::int64_t GetPlaybackPosition(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr ? SongPosition(song) : 0;
}

std::int32_t GoToPosition(VRDOCUMENT* handle, std::int64_t position) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr) return 0;
  const std::int64_t start = StartOf(song);
  const std::int64_t end = SongEnd(song);
  if (position < start) position = start;
  if (position > end) position = end;
  MoveSongPosition(song, position);
  return 0;
}

void HostScheduleRecordStart(std::int32_t delay_milliseconds) {
  if (auto fn = HostGlobals().ScheduleRecordStart) fn(delay_milliseconds);
}

std::int32_t SendPanic(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  if (auto fn = HostGlobals().SendDiscreteNoteOffs) fn();
  return 0;
}

// --- key commands ---

std::int32_t CommandPlay(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandPlay);
  if (CSong* song = Current()) SetRunning(song, true);
  return 0;
}

std::int32_t IsCommandPlayOn(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr && SongTransportRunning(song) ? 1 : 0;
}

std::int32_t IsCommandPauseOn(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr && TransportOf(song).paused ? 1 : 0;
}

std::int32_t IsCommandRecordOn(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr && TransportOf(song).recording ? 1 : 0;
}

std::int32_t IsCommandRewindOn(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr && TransportOf(song).rewinding ? 1 : 0;
}

std::int32_t IsCommandForwardOn(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr && TransportOf(song).forwarding ? 1 : 0;
}

void CommandStop(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandStop);
  if (CSong* song = Current()) SetRunning(song, false);
}

void CommandPause(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandPause);
  if (CSong* song = Current()) {
    SongTransport& t = TransportOf(song);
    t.paused = !t.paused;
  }
}

void CommandRecord(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandRecord);
  if (CSong* song = Current()) {
    SetRunning(song, true);
    TransportOf(song).recording = true;
  }
}

void CommandRewind(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandRewind);
  if (CSong* song = Current()) {
    const std::int64_t to = ClockSub(SongPosition(song), kOneBarClock);
    MoveSongPosition(song, std::max(to, StartOf(song)));
  }
}

void CommandForward(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandForward);
  if (CSong* song = Current()) {
    const std::int64_t to = ClockAdd(SongPosition(song), kOneBarClock);
    MoveSongPosition(song, std::min(to, SongEnd(song)));
  }
}

void CommandFastRewind(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandFastRewind);
  if (CSong* song = Current()) {
    const std::int64_t to = ClockSub(SongPosition(song), 8 * kOneBarClock);
    MoveSongPosition(song, std::max(to, StartOf(song)));
  }
}

void CommandFastForward(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandFastForward);
  if (CSong* song = Current()) {
    const std::int64_t to = ClockAdd(SongPosition(song), 8 * kOneBarClock);
    MoveSongPosition(song, std::min(to, SongEnd(song)));
  }
}

void CommandPlayFromBeginning(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandPlayFromBeginning);
  if (CSong* song = Current()) {
    MoveSongPosition(song, StartOf(song));
    SetRunning(song, true);
  }
}

void CommandSendNoteOffs(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  NoteKeyCommand(kKeyCommandSendNoteOffs);
  if (auto fn = HostGlobals().SendDiscreteNoteOffs) fn();
}

// --- conversions ---

std::int64_t SnapPositionToGrid(VRDOCUMENT* handle, std::int64_t position, std::int32_t grid_mode,
                                std::int32_t grid_value) {
  CSongContextGuard guard(handle);
  position = Pure(position);
  if (Current() == nullptr) return 0;
  std::int64_t grid = 0;
  switch (grid_mode) {
    case 1: grid = 3840; break;
    case 2: grid = 960; break;
    case 3: grid = grid_value > 0 ? grid_value : 240; break;
    default: return position;
  }
  // Rounded to the nearest grid line, counted from the song start (4/4).
  const std::int64_t from_start = ClockSub(position, kSongStartClock);
  const std::int64_t step = grid << 32;
  const std::int64_t lines = (from_start + step / 2) / step - ((from_start + step / 2) % step < 0);
  return ClockAdd(kSongStartClock, lines * step);
}

std::int64_t PositionFromSampleTime(VRDOCUMENT* handle, std::int32_t sample_time) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr) return 0;
  const auto tempo = static_cast<std::int32_t>(song->Word(song_header::kFixedTempo));
  return Pure(ClockAdd(StartOf(song), SamplesToTicks(sample_time, tempo)));
}

std::int64_t NoteValueLength(std::int32_t code) {
  std::int32_t divisor = 16;
  if (code >= -26 && code <= -21) {
    divisor = 12;
  } else if (code >= -20 && code <= -15) {
    divisor = 24;
  } else {
    switch (code) {
      case -34: divisor = 192; break;
      case -33: divisor = 12; break;
      case -32: divisor = 16; break;
      case -31: divisor = 24; break;
      case -30: divisor = 9; break;
      case -29: divisor = 7; break;
      case -28: divisor = 10; break;
      case -27: divisor = 5; break;
      case -14: divisor = 3840; break;
      case -13: divisor = 1; break;
      case -12: divisor = 2; break;
      case -11: divisor = 3; break;
      case -10: divisor = 4; break;
      case -9: divisor = 6; break;
      case -8: divisor = 8; break;
      case -7: divisor = 12; break;
      case -6: divisor = 16; break;
      case -5: divisor = 24; break;
      case -4: divisor = 32; break;
      case -3: divisor = 48; break;
      case -2: divisor = 64; break;
      case -1: divisor = 96; break;
      case 0: divisor = 3840; break;
      default: break;
    }
  }
  return kOneBarClock / divisor;
}

std::int64_t BarFraction(std::int32_t divisor) {
  return kOneBarClock / std::max(divisor, 1);
}

std::int64_t GetEarlierSongMark(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr) return 0;
  return std::min(song->Clock(song_header::kSongPositionA), song->Clock(song_header::kSongPositionB));
}

std::int64_t GetLaterSongMark(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr) return 0;
  return std::max(song->Clock(song_header::kSongPositionA), song->Clock(song_header::kSongPositionB));
}

std::int32_t MakeDocumentCurrent(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  return 0;
}

// --- other song calls ---

std::int32_t CountTopFolderTracks(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  if (song == nullptr) return 0;
  const CSeq* folder = song->GetSeqOrNull(song->RootFolderRef());
  return folder != nullptr ? folder->CountTracks(1) : 0;
}

std::int32_t GetTopFolderSequence(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Current();
  return song != nullptr ? song->RootFolderRef() : kRootFolderRef;
}

std::int32_t DeleteSequenceRef(VRDOCUMENT* handle, std::int32_t, std::int32_t reference,
                               std::int32_t, std::int32_t) {
  CSongContextGuard guard(handle);
  if (Current() == nullptr) return 0;
  return seqdelete(kTableSequences, reference) == 0 ? 1 : 0;
}

void DeleteSequenceIfPositive(VRDOCUMENT* handle, std::int32_t reference) {
  CSongContextGuard guard(handle);
  if (Current() != nullptr && reference >= 1) seqdelete(kTableSequences, reference);
}

void UndoAndDispose(void* record) {
  if (record == nullptr) return;
  VRDOCUMENT* handle = nullptr;
  std::memcpy(&handle, record, sizeof handle);
  {
    CSongContextGuard guard(handle);
    HostUndoHooks& hooks = HostGlobals().UndoHooks;
    if (hooks.PerformUndo) hooks.PerformUndo(0);
    HostGlobals().RedrawFlag = 1;
  }
  Mem_free(record);
}

}  // namespace pdx
