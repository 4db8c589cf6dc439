#include "processing/instrument_dsp.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/dsp_smoother.h"
#include "processing/timed_event_queue.h"

namespace pdx::plugins {
namespace {

// A voice engine that records what the instrument asks of it.
class FakeEngine : public CMidiControllerState {
 public:
  explicit FakeEngine(CDspBase* host) : CMidiControllerState(host, 2, 0) {}
  struct Start {
    std::int32_t voice;
    float pitch;
    std::int32_t mode;
    std::int32_t frame;  // frame of the block at which it started
  };
  void ResetVoices() override {
    m_alVoiceActive.fill(0);
    m_lActiveVoices = 0;
  }
  void PrepareVoices() override {}
  void StartVoice(std::int32_t v, float, float pitch, float, std::int32_t mode) override {
    starts.push_back({v, pitch, mode, renderedUntil});
    if (!m_alVoiceActive[v]) ++m_lActiveVoices;
    m_alVoiceActive[v] = 1;
  }
  void ReleaseVoice(std::int32_t v, float) override {
    releases.push_back(v);
    if (releaseFrees && m_alVoiceActive[v]) {
      m_alVoiceActive[v] = 0;
      --m_lActiveVoices;
    }
  }
  std::int32_t FadeVoice(std::int32_t v, std::int32_t) override {
    return m_alVoiceActive[v] ? 1 : 0;
  }
  void Render(float**, float** outputs) override {
    renderedUntil = m_pHost->BlockPosition() - blockStart + m_pHost->BlockFrames();
    if (outputs && outputs[0]) outputs[0][0] += 1.0f;
  }
  void SetPitchBend(float semitones) override { bend = semitones; }
  std::vector<Start> starts;
  std::vector<std::int32_t> releases;
  bool releaseFrees = true;
  std::int32_t renderedUntil = 0;
  std::int32_t blockStart = 0;
  float bend = 0;
};

class TestInstrument : public CInstrumentDsp {
 public:
  TestInstrument(std::int32_t voices, std::int32_t mode)
      : CInstrumentDsp(0, 1, nullptr, 1024, 48000.0) {
    engine = new FakeEngine(this);
    SetVoiceEngine(engine);
    SetVoiceCount(voices);
    SetPolyphony(voices);
    SetMode(mode);
    Reset();
  }
  void PreProcess(std::int32_t, std::int32_t time) override {
    engine->blockStart = time;
    engine->renderedUntil = 0;
  }
  void Block(std::int32_t time, std::int32_t frames = 128) {
    out.assign(static_cast<std::size_t>(frames), 0.0f);
    float* outs[1] = {out.data()};
    Process({time, frames, nullptr, outs});
  }
  FakeEngine* engine;
  std::vector<float> out;
};

TEST(TimedEventQueue, OrdersByTimeKeepingEqualTimesInOrder) {
  CTimedEventQueue q;
  EXPECT_EQ(q.NextTime(), 2147483647);
  q.Insert(1, 0, 0, 0, 50);
  q.Insert(2, 0, 0, 0, 10);
  q.Insert(3, 0, 0, 0, 50);
  q.Insert(4, 0, 0, 0, 20);
  std::vector<int> order;
  TimedEvent ev;
  EXPECT_EQ(q.Take(&ev, false), 0);
  EXPECT_EQ(q.Count(), 4);
  while (q.Take(&ev, true) == 0) order.push_back(ev.bytes[0]);
  EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
  for (int i = 0; i < 128; ++i) EXPECT_EQ(q.Insert(0, 0, 0, 0, i), 0);
  EXPECT_EQ(q.Insert(0, 0, 0, 0, 5), 2);
  q.Clear();
  EXPECT_EQ(q.Take(&ev, true), 1);
}

TEST(InstrumentDsp, EventTwentyFramesInActsAtFrameThirtyTwo) {
  TestInstrument inst(8, 1);
  inst.PostMidiEvent(0x90, 60, 100, 0, 1000 + 20);
  inst.Block(1000);
  ASSERT_EQ(inst.engine->starts.size(), 1u);
  EXPECT_EQ(inst.engine->starts[0].frame, 32);
  // One frame before the end of a block stays queued for the next block.
  inst.PostMidiEvent(0x90, 62, 100, 0, 1128 + 127);
  inst.Block(1128);
  EXPECT_EQ(inst.engine->starts.size(), 1u);
  inst.Block(1256);
  EXPECT_EQ(inst.engine->starts.size(), 2u);
  EXPECT_EQ(inst.engine->starts[1].frame, 0);
}

TEST(InstrumentDsp, StolenVoiceStartsAfterItsFade) {
  TestInstrument inst(4, 1);
  for (int n = 0; n < 4; ++n)
    inst.PostMidiEvent(0x90, static_cast<std::uint8_t>(60 + n), 100, 0, 1);
  inst.Block(0, 512);
  ASSERT_EQ(inst.engine->starts.size(), 4u);
  inst.PostMidiEvent(0x90, 70, 100, 0, 512 + 16);
  inst.Block(512, 512);
  ASSERT_EQ(inst.engine->starts.size(), 5u);
  EXPECT_EQ(inst.engine->starts[4].frame, 16 + 128);  // 8 fade slices of 16 frames
  EXPECT_EQ(inst.engine->starts[4].voice, 0);         // the oldest voice
  EXPECT_FALSE(inst.Pending(0));
}

TEST(InstrumentDsp, ManyNotesInOneBlockLeaveNothingSounding) {
  TestInstrument inst(16, 1);
  std::int32_t accepted = 0;
  for (int i = 0; i < 150; ++i)
    accepted += inst.PostMidiEvent(0x90, static_cast<std::uint8_t>(i % 128), 100, 0, 1 + i) == 0;
  for (int i = 0; i < 150; ++i)
    inst.PostMidiEvent(0x80, static_cast<std::uint8_t>(i % 128), 64, 0, 200 + i);
  EXPECT_GT(accepted, 0);
  EXPECT_GT(inst.DroppedEvents(), 0);
  inst.Block(0, 1024);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(inst.Voice(v).state, 0) << v;
  for (int n = 0; n < 128; ++n) EXPECT_LE(inst.Note(n).presses, 0) << n;
}

TEST(InstrumentDsp, SustainKeepsTheVoiceUntilPedalUp) {
  TestInstrument inst(8, 1);
  inst.PostMidiEvent(0xB0, 64, 127, 0, 0);
  inst.PostMidiEvent(0x90, 60, 100, 0, 0);
  inst.PostMidiEvent(0x80, 60, 64, 0, 0);
  EXPECT_EQ(inst.Voice(0).state, 1);
  inst.PostMidiEvent(0xB0, 64, 0, 0, 0);
  EXPECT_EQ(inst.Voice(0).state, 0);
  inst.PostMidiEvent(0x90, 61, 100, 0, 0);
  inst.PostMidiEvent(0x90, 61, 0, 0, 0);  // velocity 0 releases
  EXPECT_EQ(inst.Voice(1).state, 0);
}

TEST(InstrumentDsp, MonoLegatoReturnsWithoutNewAttack) {
  TestInstrument inst(1, 4);
  inst.engine->releaseFrees = false;
  inst.PostMidiEvent(0x90, 60, 100, 0, 0);
  inst.PostMidiEvent(0x90, 64, 100, 0, 0);
  inst.PostMidiEvent(0x80, 64, 64, 0, 0);
  ASSERT_EQ(inst.engine->starts.size(), 3u);
  EXPECT_EQ(inst.engine->starts[1].mode, 2);  // legato to E
  EXPECT_EQ(inst.engine->starts[2].mode, 2);  // back to C, legato
  EXPECT_FLOAT_EQ(inst.engine->starts[2].pitch, 60.0f);
  EXPECT_TRUE(inst.engine->releases.empty());
  inst.PostMidiEvent(0x80, 60, 64, 0, 0);
  EXPECT_EQ(inst.engine->releases, (std::vector<std::int32_t>{0}));
}

TEST(InstrumentDsp, PitchBendExtremes) {
  TestInstrument inst(4, 1);
  inst.PostMidiEvent(0xE0, 127, 127, 0, 0);
  EXPECT_EQ(inst.engine->RawValue(130), 8191);
  EXPECT_FLOAT_EQ(inst.engine->bend, 2.0f);
  inst.PostMidiEvent(0xE0, 0, 0, 0, 0);
  EXPECT_EQ(inst.engine->RawValue(130), -8192);
  EXPECT_FLOAT_EQ(inst.engine->bend, -2.0f);
}

TEST(InstrumentDsp, ModeZeroMapsNotesToVoices) {
  TestInstrument inst(88, 0);
  inst.SetPolyphony(2);
  for (std::uint8_t n : {21, 22, 23}) inst.PostMidiEvent(0x90, n, 100, 0, 0);
  // The third note steals the oldest sounding voice.
  EXPECT_EQ(inst.engine->releases, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(inst.engine->starts.back().voice, 2);
  inst.PostMidiEvent(0x90, 10, 100, 0, 0);  // outside the map: nothing starts
  EXPECT_EQ(inst.engine->starts.size(), 3u);
}

TEST(DspSmoother, ExponentialAndLinearGlides) {
  CDspBase host(512);
  host.SetSampleRate(44100);
  CDspSmoother s(&host);
  std::vector<float> out(8, -1.0f);
  s.SetOutput(0, out.data());
  s.SetTime(0.0f);
  EXPECT_EQ(s.Coefficient(), 1.0f);
  s.SetTarget(0.5f, false);
  host.BeginBlock(40, 0);
  s.Process();
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[2], 0.5f);
  EXPECT_EQ(out[3], -1.0f);  // 40 frames of 16: 3 values

  s.SetMode(0);
  s.SetTime(10.0f);
  s.SetTarget(1.5f, false);
  EXPECT_EQ(s.RemainingSteps(), 27);
  EXPECT_FLOAT_EQ(s.Step(), 1.0f / 27.5625f);
  s.SetCurve(0.0f);
  EXPECT_FLOAT_EQ(s.TimeScale(), 1.0f);
}

struct Recorder : CMidiControllerState {
  explicit Recorder(CDspBase* h) : CMidiControllerState(h, 1, 0) {}
  void ResetVoices() override {}
  void PrepareVoices() override {}
  void StartVoice(std::int32_t, float, float, float, std::int32_t) override {}
  void ReleaseVoice(std::int32_t, float) override {}
  void Render(float**, float**) override {}
  void NrpnCoarse(std::int32_t p, std::int32_t v) override { coarse.push_back({p, v}); }
  void VolumeChanged(float v) override { volume = v; }
  std::vector<std::pair<std::int32_t, std::int32_t>> coarse;
  float volume = -1;
};

TEST(MidiControllerState, ControllersAndNrpn) {
  CDspBase host(512);
  Recorder r(&host);
  r.SetController(7, 127);
  EXPECT_EQ(r.volume, 1.0f);
  r.SetController(7, 64);
  r.SetController(39, 0);
  EXPECT_FLOAT_EQ(r.volume, 8192.0f / 16383.0f);
  r.SetController(11, 200);
  EXPECT_EQ(r.RawValue(11), 127 * 129);
  r.SetController(74, -3);
  EXPECT_EQ(r.Value(74), 0.0f);
  r.SetController(99, 1);
  r.SetController(98, 2);
  r.SetController(6, 100);
  r.SetController(6, 101);
  EXPECT_EQ(r.coarse, (std::vector<std::pair<std::int32_t, std::int32_t>>{{130, 100}}));
  r.SetController(130, -8192);
  EXPECT_EQ(r.Value(130), -1.0f);
}

}  // namespace
}  // namespace pdx::plugins
