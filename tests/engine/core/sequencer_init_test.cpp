// Sequencer start-up and shutdown: the steps in order and once, the
// play-cursor pool, the engine's timer task, the crash handler and the
// emergency stop, and the small engine entries around them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/signals.h"
#include "core/audio_file_crash_cleanup.h"
#include "core/sequencer_init.h"
#include "engine/song/song_fixture.h"
#include "foundation/user_defaults.h"
#include "song/sequence.h"
#include "song/song_engine_state.h"
#include "song/static_data.h"
#include "toolbox/time_manager.h"

namespace pdx::testing {
namespace {

class SequencerInitTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    // No crash handler unless a test asks for one.
    foundation::UserDefaults::Standard().SetBool(kDebugDefaultKey, true);
    EngineHooks& h = Engine().Hooks;
    h.SetStatusTextLocalized = [this](const char* key) { Note(std::string("status: ") + key); };
    h.ClearStatusText = [this] { Note("clear status"); };
    h.InitUndoTitles = [this] { Note("undo titles"); };
    h.ScanSamplerInstruments = [this] { Note("scan sampler instruments"); };
    h.Project.SetSampleRateIndex = [this](std::int32_t i) {
      Note("sample rate index " + std::to_string(i));
    };
    h.CheckMidiDrivers = [this] { Note("check MIDI drivers"); };
    h.CalibrateToAudio = [this](std::int32_t a, std::int32_t b) {
      Note("calibrate " + std::to_string(a) + " " + std::to_string(b));
    };
    h.ReleasePendingMidiBlock = [this] { Note("release pending MIDI block"); };
    h.CloseAudioFileResources = [this] { Note("close audio file resources"); };
    h.StopAudioEngine = [this] { Note("stop audio engine"); };
    h.StopTransport = [this](std::int32_t m, std::int32_t f) {
      Note("stop transport " + std::to_string(m) + " " + std::to_string(f));
    };
    h.WaitForSequencerDefault = [this] {
      Note("wait for sequencer");
      return 0;
    };
    h.CloseMidiDriver = [this] { Note("close MIDI driver"); };
    h.StopRecordingEngine = [this] { Note("stop recording engine"); };
    h.ReleaseMidiTimers = [this] { Note("release MIDI timers"); };
  }
  void TearDown() override {
    SequencerShutdown();
    ResetDefaultSeqHeader();
    foundation::UserDefaults::Standard().RemoveObject(kDebugDefaultKey);
    SongFixture::TearDown();
  }
  void Note(std::string what) { calls_.push_back(std::move(what)); }
  std::vector<std::string> TakeCalls() { return std::exchange(calls_, {}); }

  std::vector<std::string> calls_;
};

const std::vector<std::string> kInitSteps = {
    "status: Initializing Sequencer Engine",
    "undo titles",
    "clear status",
    "scan sampler instruments",
    "sample rate index 1",
    "status: Checking MIDI Drivers",
    "check MIDI drivers",
    "status: Calibrating to Audio",
    "calibrate 0 0",
    "status: Sequencer Init finished 1",
};

TEST_F(SequencerInitTest, RunsItsStepsInOrderAndOnlyOnce) {
  Engine().PlayingSong = &song();
  const int tasks_before = toolbox::InstalledTaskCount();
  EXPECT_EQ(SequencerInit(), 0);
  EXPECT_EQ(TakeCalls(), kInitSteps);
  EXPECT_EQ(Engine().SequencerInitDone, 1);
  EXPECT_EQ(Engine().PlayingSong, nullptr);
  EXPECT_EQ(song().EditMark(), -1) << "the current song is hands-off until it is made top";

  // The timer task is installed (idle) and calls the sequencer's routine.
  EXPECT_TRUE(EngineTimerTaskInstalled());
  EXPECT_EQ(toolbox::InstalledTaskCount(), tasks_before + 1);
  EXPECT_FALSE(toolbox::TaskActive(EngineTimerTaskRecord()));
  EXPECT_EQ(SequencerRoutineSlot(), &SequencerThreadMain);

  // The pool: 2000 free cursors, an empty active list ended by the end cursor.
  EXPECT_EQ(CountFreePlayCursors(), kPlayCursorCount);
  EXPECT_EQ(SongEngine().PlayCursorHead, PlayCursorEnd());
  EXPECT_EQ(SongEngine().PlayCursorTail, PlayCursorEnd());
  EXPECT_EQ(PlayCursorEnd()->position, MakeClock(0x3FFFFFFF, 0xFFFF0000));
  EXPECT_EQ(PlayCursorEnd()->event, nullptr);

  // The default header's word 610 and the recording record's copies of it.
  EXPECT_EQ(base::LoadBE16(DefaultSeqHeader() + CSeq::kWord610), 21504);
  EXPECT_EQ(base::LoadBE16(Engine().CurrentRecordingRecord.data() + 2), 21504);
  EXPECT_EQ(base::LoadBE16(Engine().CurrentRecordingRecord.data() + 4),
            base::LoadBE16(DefaultSeqHeader() + CSeq::kWord612));
  // The static end event.
  EXPECT_EQ(EmptyEventList()->GetClockWord(), MakeClock(0x3FFFFFFF, 0xFFFF0000));
  EXPECT_EQ(EmptyEventList()->GetStatus(), 0);

  // A second call touches nothing.
  PlayCursor* pool = PlayCursorFreeList();
  EXPECT_EQ(SequencerInit(), 0);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(PlayCursorFreeList(), pool);
  EXPECT_EQ(toolbox::InstalledTaskCount(), tasks_before + 1);
}

TEST_F(SequencerInitTest, ShutdownReleasesWhatStartUpMadeAndStartUpRunsAgain) {
  // Nothing to shut down before start-up.
  SequencerShutdown();
  EXPECT_TRUE(TakeCalls().empty());

  const int tasks_before = toolbox::InstalledTaskCount();
  SequencerInit();
  TakeCalls();
  SetEngineRunFlag();
  SequencerShutdown();
  // No MIDI driver runs (mode word 0): playback is not stopped.
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"release pending MIDI block", "close audio file resources",
                                      "stop audio engine"}));
  EXPECT_EQ(Engine().SequencerInitDone, 0);
  EXPECT_EQ(Engine().EngineRunFlag.load(), 0);
  EXPECT_FALSE(EngineTimerTaskInstalled());
  EXPECT_EQ(toolbox::InstalledTaskCount(), tasks_before);
  EXPECT_EQ(SequencerRoutineSlot(), &EmptySequencerRoutine);
  EXPECT_EQ(PlayCursorFreeList(), nullptr);
  EXPECT_EQ(SongEngine().PlayCursorHead, PlayCursorEnd());
  // Waking the sequencer after shutdown primes nothing.
  EXPECT_FALSE(PrimeEngineTimerTask());

  // After a shutdown every step runs again, with a new pool and task.
  SequencerInit();
  EXPECT_EQ(TakeCalls(), kInitSteps);
  EXPECT_EQ(CountFreePlayCursors(), kPlayCursorCount);
  EXPECT_TRUE(EngineTimerTaskInstalled());
}

TEST_F(SequencerInitTest, ShutdownStopsPlaybackWhileAMidiDriverRuns) {
  SequencerInit();
  TakeCalls();
  Engine().Hooks.MidiDriverMode = [] { return 16; };
  Engine().PlayingSong = &song();
  song().SetByte(song_header::kRunFlag, 1);
  SequencerShutdown();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                             "release pending MIDI block", "close audio file resources",
                             "stop audio engine", "stop transport 0 0", "wait for sequencer",
                             "close MIDI driver", "stop recording engine", "release MIDI timers"}));

  // Without a running transport it only waits; after an emergency stop it
  // skips the transport and the wait altogether.
  SequencerInit();
  Engine().PlayingSong = &song();
  song().SetByte(song_header::kRunFlag, 0);
  TakeCalls();
  StopPlaybackForShutdown();
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"wait for sequencer", "close MIDI driver",
                                      "stop recording engine", "release MIDI timers"}));
  EmergencyStop();
  StopPlaybackForShutdown();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"close MIDI driver", "stop recording engine",
                                                   "release MIDI timers"}));
}

TEST_F(SequencerInitTest, CrashHandlerUnlessDebug) {
  ASSERT_FALSE(base::CrashHandlerInstalled());
  SequencerInit();
  EXPECT_FALSE(base::CrashHandlerInstalled()) << "DEBUG is set";
  SequencerShutdown();

  foundation::UserDefaults::Standard().SetBool(kDebugDefaultKey, false);
  SequencerInit();
  EXPECT_TRUE(base::CrashHandlerInstalled());
  SequencerShutdown();
  EXPECT_FALSE(base::CrashHandlerInstalled()) << "shutdown removes what start-up installed";
}

std::atomic<int> g_cleanups{0};
void CountCleanup() {
  g_cleanups.fetch_add(1);
}

TEST_F(SequencerInitTest, EmergencyStopRunsOnceAndStopsTheSequencer) {
  g_cleanups = 0;
  ArmAudioFileCrashCleanup(&CountCleanup);
  SequencerInit();
  ASSERT_EQ(SequencerRoutineSlot(), &SequencerThreadMain);
  EXPECT_FALSE(SequencerStopping());
  EmergencyStop();
  EXPECT_TRUE(CrashHandled());
  EXPECT_TRUE(SequencerStopping());
  EXPECT_EQ(SequencerRoutineSlot(), &EmptySequencerRoutine);
  EXPECT_EQ(g_cleanups.load(), 1);
  EXPECT_FALSE(AudioFileCrashCleanupArmed());
  // A second signal during the stop does not stop again.
  ArmAudioFileCrashCleanup(&CountCleanup);
  EmergencyStop();
  EXPECT_EQ(g_cleanups.load(), 1);
  DisarmAudioFileCrashCleanup();
}

TEST(AudioFileCrashCleanupTest, RunsOnlyWhileArmedAndOnce) {
  g_cleanups = 0;
  AudioFileCrashCleanup();
  EXPECT_EQ(g_cleanups.load(), 0);
  ArmAudioFileCrashCleanup(&CountCleanup);
  AudioFileCrashCleanup();
  AudioFileCrashCleanup();
  EXPECT_EQ(g_cleanups.load(), 1);
}

TEST_F(SequencerInitTest, RecordCommandsAndRunFlag) {
  std::vector<std::int32_t> commands;
  Engine().Hooks.AudioRecordCommand = [&](std::int32_t v) { commands.push_back(v); };
  ForwardRecordCommand(3);  // not initialised
  SequencerInit();
  Engine().RecordLock = 1;
  ForwardRecordCommand(4);  // locked
  Engine().RecordLock = 0;
  ForwardRecordCommand(5);
  EXPECT_EQ(Engine().RefreshRequest, 0);
  ForwardRecordCommand(0);
  EXPECT_EQ(commands, (std::vector<std::int32_t>{5, 0}));
  EXPECT_EQ(Engine().RefreshRequest, 1);

  EXPECT_EQ(SetEngineRunFlag(), 0);
  EXPECT_EQ(Engine().EngineRunFlag.load(), 1);
  EXPECT_EQ(ClearEngineRunFlag(), 0);
  EXPECT_EQ(Engine().EngineRunFlag.load(), 0);
}

TEST_F(SequencerInitTest, SequencerRoutineTakesTheClockScaleAndPlayingTempo) {
  std::vector<std::pair<std::int32_t, CSong*>> tempos;
  Engine().Hooks.Project.SetSongTempo = [&](std::int32_t t, CSong* s) {
    tempos.emplace_back(t, s);
  };
  Engine().ClockNumerator = 3;
  Engine().ClockDenominator = 4;
  Engine().MidiClockByte = 9;
  Engine().MidiClockWord = 12;
  InstallSequencerRoutine();
  EXPECT_EQ(Engine().ClockScale, 0xFFFFFF * 3 / 4);
  EXPECT_EQ(Engine().MidiClockByte, 0);
  EXPECT_EQ(Engine().MidiClockWord, -1);
  EXPECT_TRUE(tempos.empty()) << "no playing song";

  Engine().ClockDenominator = 0;
  Engine().PlayingSong = &song();
  song().SetWord(song_header::kFixedTempo, 900000);
  InstallSequencerRoutine();
  EXPECT_EQ(Engine().ClockScale, 0xFFFFFF);
  ASSERT_EQ(tempos.size(), 1u);
  EXPECT_EQ(tempos[0].first, 900000);
  EXPECT_EQ(tempos[0].second, &song());
  SetSequencerRoutineSlot(nullptr);
  EXPECT_EQ(SequencerRoutineSlot(), &EmptySequencerRoutine);
}

TEST_F(SequencerInitTest, SaveTransportStateCopiesTheTransportBytes) {
  for (int i = 0; i < 554; ++i) song().SetByte(230 + i, static_cast<std::uint8_t>(i * 7));
  song().SetByte(1013, 0xAA);
  song().SetByte(1014 + 554, 0xBB);
  SaveTransportState();
  for (int i = 0; i < 554; ++i) ASSERT_EQ(song().Byte(1014 + i), static_cast<std::uint8_t>(i * 7));
  EXPECT_EQ(song().Byte(1013), 0xAA);
  EXPECT_EQ(song().Byte(1014 + 554), 0xBB);
}

// --- the timer task runs the sequencer's routine on its own thread ---

class SequencerTaskThreads : public SequencerInitTest {};

TEST_F(SequencerTaskThreads, WakingRunsTheRoutineOnTheTimerThreadUntilShutdown) {
  std::mutex m;
  std::condition_variable cv;
  int runs = 0;
  std::thread::id ran_on;
  Engine().Hooks.SequencerThreadMain = [&] {
    std::lock_guard lock(m);
    ++runs;
    ran_on = std::this_thread::get_id();
    cv.notify_all();
  };
  SequencerInit();
  WakeSequencerTask();
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return runs >= 1; }));
    EXPECT_NE(ran_on, std::this_thread::get_id());
  }
  // Closing a song edit wakes it too.
  { SongEditScope edit; }
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return runs >= 2; }));
  }
  SequencerShutdown();
  EXPECT_FALSE(EngineTimerTaskInstalled());
  // The task's thread is gone: waking does nothing any more.
  const int after = [&] {
    std::lock_guard lock(m);
    return runs;
  }();
  WakeSequencerTask();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::lock_guard lock(m);
  EXPECT_EQ(runs, after);
}

}  // namespace
}  // namespace pdx::testing
