// A driver with a test device of two outputs, opened for 64-frame cycles
// at 48 kHz, and a channel strip made of test plug-ins: a DC instrument
// (0.5 per held note) with a stereo gain insert, routed to bus 0, which
// feeds outputs 1-2; bus 1 serves as the aux of the strip's send 0.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/realtime/test_plugins/test_plugins.h"
#include "realtime/audio_driver.h"
#include "realtime/cplugin.h"
#include "realtime/stream_midi_ring.h"
#include "realtime_test_support.h"

namespace pdx::testing {

struct CapturedChannel {
  std::vector<float> output;
  static void Out(void* cookie, const float* source, std::uint32_t frames, std::uint32_t) {
    static_cast<CapturedChannel*>(cookie)->output.assign(source, source + frames);
  }
  static void Clear(void* cookie, std::uint32_t bytes) {
    static_cast<CapturedChannel*>(cookie)->output.assign(bytes / 4, 0.0f);
  }
};

// Builds the test strip on an opened driver: instrument 0 (plug-in 14)
// with a stereo gain insert (17) to bus 0, send 0 to bus 1, both buses to
// outputs 1-2. Returns false when a step failed.
inline bool BuildTestStrip(CAudioDriver* d, CPLUGIN** instrument, CPLUGIN** insert) {
  const std::int32_t outputs = d->count_words[2];
  if (d->PreparePlugIn(instrument, 14, 0, 2, -1) != 0) return false;
  if (d->PreparePlugIn(insert, 17, 2, 2, -1) != 0) return false;
  if (d->InsertPlugIn(kStreamInstrument, 0, *instrument, 0) != 0) return false;
  if (d->InsertPlugIn(kStreamInstrument, 0, *insert, 1) != 0) return false;
  d->SetStreamActiveFlag(kStreamInstrument, 0, 1);
  d->SetChannelParameter(kStreamInstrument, 0, 270, 0);
  d->SetStreamOutput(kStreamInstrument, 0, outputs, outputs);
  d->SetChannelSend(kStreamInstrument, 0, 0, outputs + 1, outputs + 1, 0);
  for (int bus = 0; bus < 2; ++bus) {
    d->SetStreamActiveFlag(kStreamBus, bus, 1);
    d->SetStreamOutput(kStreamBus, bus, 0, 1);
  }
  return true;
}

// Unloads every plug-in the driver's streams hold, as the host does before
// the driver closes (plug-ins belong to their host; closing frees only the
// streams' own buffers).
inline void UnloadTestPlugIns(CAudioDriver* d) {
  std::vector<CPLUGIN*> held;
  auto add = [&](CPLUGIN* p) {
    if (p && std::find(held.begin(), held.end(), p) == held.end()) held.push_back(p);
  };
  for (MDStream* head : d->stream_lists)
    for (MDStream* s = head; s; s = s->next_of_kind) {
      for (CPLUGIN* p = s->plugins.load(); p; p = p->next.load()) add(p);
      add(s->post_fader);
      add(s->auxiliary_plugin);
    }
  for (CPLUGIN* p : held) d->UnloadPlugIn(p);
}

class ChannelStripTest : public EngineTest {
 protected:
  static constexpr std::uint32_t kFrames = 64;
  static constexpr std::int32_t kOutputs = 2;
  // Target numbers of the buses.
  static constexpr std::int32_t kBus0 = kOutputs;
  static constexpr std::int32_t kBus1 = kOutputs + 1;

  void SetUp() override {
    EngineTest::SetUp();
    d = OpenBareDriver(kFrames, 2, kOutputs);
    d->SetSampleRate(48000);
    d->plugin_family_counts[0] = InstallTestPluginFactory();
    ASSERT_TRUE(AllocateCycleBuffers(&record, kOutputs, 0, kFrames));
    for (int c = 0; c < kOutputs; ++c) record.output->channels[c].cookie = &out[c];
    for (MDStream* s = d->FirstStream(kStreamOutput); s; s = s->next_of_kind) {
      s->output_transfer = &CapturedChannel::Out;
      s->output_clear = &CapturedChannel::Clear;
      s->bytes_per_sample = 4;
    }
  }
  void TearDown() override {
    if (d) UnloadTestPlugIns(d.get());
    FreeCycleBuffers(&record);
    d.reset();
    EngineTest::TearDown();
  }

  // The strip: instrument 0 with its insert, bus 0 to outputs 1-2, bus 1
  // (the aux) to outputs 1-2, send 0 of the strip to the aux.
  void BuildStrip() { ASSERT_TRUE(BuildTestStrip(d.get(), &instrument_plugin, &insert_plugin)); }
  // Activates the driver and starts the background run in real time.
  void Start() {
    ASSERT_EQ(d->Activate(), 0);
    d->StartPlayback(0);
    d->SetPlayPositionFromSlots();
    d->transport_state.store(-1);
  }
  std::int32_t Cycle() {
    record.output->sample_time = time;
    time += kFrames;
    return AudioCycleHandler(d.get(), &record);
  }
  void Cycles(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(Cycle(), 0);
  }
  void Live(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int32_t mode = 4) {
    MidiRingEntry e;
    e.time = kMidiRingImmediate;
    e.status = status;
    e.data1 = d1;
    e.data2 = d2;
    d->PutMidiEvent(kStreamInstrument, 0, &e, mode);
  }
  TestInstrument* instrument() { return static_cast<TestInstrument*>(instrument_plugin); }
  TestGain* insert() { return static_cast<TestGain*>(insert_plugin); }
  MDStream* strip() { return d->FindStream(kStreamInstrument, 0); }

  std::unique_ptr<CAudioDriver> d;
  AudioCycleRecord record;
  CapturedChannel out[kOutputs];
  std::int64_t time = 0;
  CPLUGIN* instrument_plugin = nullptr;
  CPLUGIN* insert_plugin = nullptr;
};

}  // namespace pdx::testing
