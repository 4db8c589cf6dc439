#include "core/sequencer_init.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/project_services.h"
#include "base/signals.h"
#include "base/system_log.h"
#include "core/audio_file_crash_cleanup.h"
#include "foundation/user_defaults.h"
#include "song/event.h"
#include "song/sequence.h"
#include "song/song.h"
#include "song/song_engine_state.h"
#include "song/static_data.h"
#include "toolbox/compat/timer.h"

namespace pdx {

namespace {

// Read by the crash handler in signal context: lock-free atomics outside
// the engine state.
std::atomic<bool> g_sequencer_stopping{false};
std::atomic<bool> g_crash_handled{false};
std::atomic<bool> g_sequencer_running{false};  // mirrors SequencerInitDone
static_assert(std::atomic<bool>::is_always_lock_free);

// Whether this engine installed the crash handler (main thread only).
bool g_crash_handler_ours = false;

// The end cursor's values: end position, cleared event image, no event.
// Built once per process.
void BuildEndCursorOnce() {
  static const bool built = [] {
    PlayCursor* end = PlayCursorEnd();
    end->next = nullptr;
    end->position = MakeClock(0x3FFFFFFF, 0xFFFF0000);
    end->flags = 0;
    end->handler = nullptr;
    end->image = CEv{};
    end->event = nullptr;
    return true;
  }();
  (void)built;
}

// 2000 cursors in one allocation, each linked to the next through its first
// word; the active list is empty (head and end at the end cursor).
void BuildPlayCursorPool(SongEngineState& e) {
  BuildEndCursorOnce();
  e.PlayCursorPool.reset(new (std::nothrow) PlayCursor[kPlayCursorCount]);
  e.PlayCursorHead = PlayCursorEnd();
  e.PlayCursorTail = PlayCursorEnd();
  e.PlayCursorFree = nullptr;
  if (!e.PlayCursorPool) {
    base::SystemLog("Sequencer Init: no memory for the play cursors");
    return;
  }
  PlayCursor* pool = e.PlayCursorPool.get();
  for (int i = 0; i + 1 < kPlayCursorCount; ++i) pool[i].next = &pool[i + 1];
  pool[kPlayCursorCount - 1].next = nullptr;
  e.PlayCursorFree = pool;
}

void ReleasePlayCursorPool(SongEngineState& e) {
  e.PlayCursorHead = PlayCursorEnd();
  e.PlayCursorTail = PlayCursorEnd();
  e.PlayCursorFree = nullptr;
  e.PlayCursorPool.reset();
}

bool DebugDefaultSet() {
  return foundation::UserDefaults::Standard().BoolForKey(kDebugDefaultKey);
}

}  // namespace

std::int32_t SequencerInit() {
  // Before any sequencer, MIDI or audio thread exists.
  StartEngineState();
  EngineState& e = Engine();
  if (e.SequencerInitDone != 0) return 0;
  g_sequencer_stopping.store(false);
  g_crash_handled.store(false);
  e.PlayingSong.store(nullptr);
  // (The optional batch-job hold of the original platform has no
  // counterpart here.)
  SetStatusTextLocalized(kStatusInitializingSequencer);
  InitUndoTitles();
  if (e.CurrentSong != nullptr) e.CurrentSong->SetEditMark(-1);
  // The static end event that terminates event lists outside song memory.
  ResetEmptyEventList();
  std::uint8_t* header = DefaultSeqHeader();
  base::StoreBE16(header + CSeq::kWord610, kDefaultSeqWord610);
  std::memcpy(e.CurrentRecordingRecord.data() + 2, header + CSeq::kWord610, 2);
  std::memcpy(e.CurrentRecordingRecord.data() + 4, header + CSeq::kWord612, 2);
  BuildPlayCursorPool(SongEngine());
  ClearStatusText();
  ScanSamplerInstruments();
  SetSampleRateIndex(1);
  InstallEngineTimerTask();
  SetSequencerRoutineSlot(&EmptySequencerRoutine);
  InstallSequencerRoutine();
  SetStatusTextLocalized(kStatusCheckingMidiDrivers);
  CheckMidiDrivers();
  if (!DebugDefaultSet()) {
    base::InstallCrashHandler(&EmergencyStop);
    g_crash_handler_ours = true;
  }
  SetStatusTextLocalized(kStatusCalibratingToAudio);
  CalibrateToAudio(0, 0);
  SetStatusTextLocalized(kStatusSequencerInitFinished);
  e.SequencerInitDone = 1;
  g_sequencer_running.store(true);
  return 0;
}

void SequencerShutdown() {
  EngineState& e = Engine();
  if (e.SequencerInitDone == 0) return;
  if (e.EngineRunFlag.load() != 0) e.EngineRunFlag.store(0);
  ReleasePendingMidiBlock();
  CloseAudioFileResources();
  StopAudioEngine();
  StopPlaybackForShutdown();
  RemoveEngineTimerTask();
  SetSequencerRoutineSlot(&EmptySequencerRoutine);
  ReleasePlayCursorPool(SongEngine());
  if (g_crash_handler_ours) {
    base::RemoveCrashHandler();
    g_crash_handler_ours = false;
  }
  g_sequencer_running.store(false);
  e.SequencerInitDone = 0;
}

void InstallSequencerRoutine() {
  EngineState& e = Engine();
  e.ClockScale =
      e.ClockDenominator != 0 ? MulDiv(e.ClockNumerator, 0xFFFFFF, e.ClockDenominator) : 0xFFFFFF;
  ResetMidiClockState();
  SetSequencerRoutineSlot(&SequencerThreadMain);
  if (CSong* playing = e.PlayingSong.load()) {
    SetSongTempo(static_cast<std::int32_t>(playing->Word(song_header::kFixedTempo)), playing);
  }
}

void StopPlaybackForShutdown() {
  EngineState& e = Engine();
  if (MidiDriverMode() == 0) return;
  if (e.CurrentSong != nullptr && e.PlayingSong != nullptr && !SequencerStopping()) {
    if (e.CurrentSong->RunFlag() != 0) StopTransport(0, 0);
    WaitForSequencerDefault();
    Delay(2, nullptr);
  }
  CloseMidiDriver();
  StopRecordingEngine();
  ReleaseMidiTimers();
}

PlayCursor* PlayCursorFreeList() {
  return SongEngine().PlayCursorFree;
}

int CountFreePlayCursors() {
  int n = 0;
  for (PlayCursor* c = SongEngine().PlayCursorFree; c != nullptr && n <= kPlayCursorCount;
       c = c->next)
    ++n;
  return n;
}

void EmergencyStop() {
  // Signal context: atomics and async-signal-safe calls only.
  if (g_crash_handled.exchange(true)) return;
  g_sequencer_stopping.store(true);
  if (g_sequencer_running.load()) {
    SetSequencerRoutineSlot(&EmptySequencerRoutine);
    AudioFileCrashCleanup();
  }
}

bool SequencerStopping() {
  return g_sequencer_stopping.load();
}

bool CrashHandled() {
  return g_crash_handled.load();
}

void SaveTransportState() {
  if (CSong* song = Engine().CurrentSong) {
    std::memmove(song->Area() + 1014, song->Area() + song_header::kRunFlag, 554);
  }
}

void ForwardRecordCommand(std::int32_t value) {
  EngineState& e = Engine();
  if (e.SequencerInitDone == 0 || e.RecordLock != 0) return;
  AudioRecordCommand(value);
  if (value == 0) e.RefreshRequest = 1;
}

std::int32_t SetEngineRunFlag() {
  Engine().EngineRunFlag.store(1);
  return 0;
}

std::int32_t ClearEngineRunFlag() {
  Engine().EngineRunFlag.store(0);
  return 0;
}

void SelectSampleRateIndex(std::int32_t index) {
  SetSampleRateIndex(index);
}

void ResetMidiClockState() {
  EngineState& e = Engine();
  e.MidiClockByte = 0;
  e.MidiClockWord = -1;
}

}  // namespace pdx
