#include "realtime/midi_clock_tracker.h"

#include <cmath>

#include "base/clock.h"
#include "environment/env_state.h"
#include "realtime/performance_object.h"
#include "realtime/sequencer_clock.h"
#include "realtime/sequencer_state.h"
#include "realtime/sequencer_task.h"

namespace pdx {

void MidiClockTick() {
  if (!SequencerHasSong()) return;
  SequencerEngineState& s = Seq();
  const std::uint64_t now = base::MicrosecondsNow();
  s.ClockAccumulated += now - s.ClockPrevious;
  s.ClockPrevious = now;
  ++s.ClockCount;
  if (s.ClockAccumulated < kClockWindowMicroseconds) return;
  const double seconds = static_cast<double>(s.ClockAccumulated) / 1e6;
  const double clocks = static_cast<double>(s.ClockCount);
  s.ClockAccumulated = 0;
  s.ClockCount = 0;
  // 24 clocks to a quarter note: beats per minute = 60 / (24 x period).
  const auto bpm = static_cast<float>(2.5 / (seconds / clocks));
  if (std::fabs(bpm - s.ClockStage2) < kClockSmoothingRange) {
    const double a = std::exp(-6.283185307 * 0.2 * seconds);
    s.ClockStage1 = static_cast<float>(s.ClockStage1 + (1.0 - a) * (bpm - s.ClockStage1));
    s.ClockStage2 = static_cast<float>(s.ClockStage2 + (1.0 - a) * (s.ClockStage1 - s.ClockStage2));
  } else {
    s.ClockStage1 = bpm;
    s.ClockStage2 = bpm;
  }
  if (s.ClockStage2 < kLowestFollowedTempo || s.ClockStage2 > kHighestFollowedTempo) return;
  if (GetFollowMidiTempo() == 0) return;
  const auto tempo = static_cast<std::int32_t>(s.ClockStage2 * 10000.0f);
  SetMidiTempo(tempo);
  s.PendingClockTempo.store(tempo, std::memory_order_release);
  WakeSequencerTaskNow();
}

void ApplyMeasuredClockTempo() {
  const std::int32_t tempo = Seq().PendingClockTempo.exchange(0, std::memory_order_acq_rel);
  if (tempo != 0) SequencerChangeTempo(tempo);
}

bool MidiInputTimeStamp(std::int64_t* stamp) {
  return SequencerInputStamp(stamp);
}

void MidiInputSavePort() {
  Seq().Preferences.input_port =
      static_cast<std::uint8_t>(Env().Parser.port.load(std::memory_order_relaxed) & 0xFF);
}

void MidiInputRestorePort() {
  Env().Parser.port.store(Seq().Preferences.input_port, std::memory_order_relaxed);
}

}  // namespace pdx
