// Engine plug-ins for tests and benchmarks: an instrument that plays a DC
// level or a sine per held note, and a gain effect (mono, stereo, or
// stereo with a mono auxiliary output). They never allocate while they
// render, and they log what the engine asks of them in fixed arrays.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "realtime/cplugin.h"

namespace pdx::testing {

// What a test plug-in saw: parameter changes with the position of the
// render they took effect in, and MIDI events.
struct TestPluginLog {
  struct Change {
    std::int32_t index = 0;
    std::int32_t value = 0;
    std::int32_t position = -1;  // start of the first render after the change
  };
  std::array<Change, 64> changes{};
  std::int32_t change_count = 0;
  std::array<EngineMidiEvent, 256> events{};
  std::int32_t event_count = 0;
  std::int32_t renders = 0;
  // Renders that did not start where the one before ended (a lost or a
  // repeated block), and the end of the last render.
  std::atomic<std::int32_t> gaps{0};
  std::uint32_t last_end = 0;
  bool rendered = false;
  std::int32_t resets = 0;
  float tempo = 0.0f;
  void Render(std::int32_t position, std::int32_t frames);
};

class TestInstrument : public CPLUGIN {
 public:
  enum class Voice { kDC, kSine };
  // `level` per held note; `channels` 1 or 2.
  TestInstrument(Voice voice, float level, std::int32_t channels = 2);

  void Process(const EnginePluginInputs& in, const EnginePluginOutputs& out, std::int32_t frames,
               std::int32_t time, const float* tuning) override;
  void MidiEvent(const EngineMidiEvent& event) override;
  std::int32_t Reset() override;
  std::int32_t GetProperty(std::int32_t selector) override;
  std::int32_t Initialise(std::int32_t, double rate, std::int32_t) override;
  void SetTempo(float bpm) override { log.tempo = bpm; }
  std::int32_t SetParameterStep(std::int32_t i, std::int32_t value) override;

  std::int32_t HeldNotes() const;
  TestPluginLog log;

 private:
  Voice voice_;
  float level_;
  double rate_ = 48000.0;
  std::array<std::uint8_t, 128> held_{};
  std::array<double, 128> phase_{};
};

class TestGain : public CPLUGIN {
 public:
  // Gain in thousandths (parameter 1); a mono auxiliary output carries the
  // input's first channel times `aux_gain` when `aux` is set.
  TestGain(std::int32_t inputs, std::int32_t outputs, bool aux = false, float aux_gain = 1.0f);

  void Process(const EnginePluginInputs& in, const EnginePluginOutputs& out, std::int32_t frames,
               std::int32_t time, const float* tuning) override;
  std::int32_t Reset() override;
  std::int32_t GetProperty(std::int32_t selector) override;
  std::int32_t GetParameterStep(std::int32_t i) override;
  std::int32_t SetParameterStep(std::int32_t i, std::int32_t value) override;
  std::int32_t GetConfigBusCount(std::int32_t config, bool input) override;
  std::int32_t GetConfigBusFormat(std::int32_t config, bool input, std::int32_t bus) override;
  std::int32_t Initialise(std::int32_t, double, std::int32_t) override { return 0; }
  void SetTempo(float bpm) override { log.tempo = bpm; }

  float gain() const { return static_cast<float>(gain_milli_.load()) / 1000.0f; }
  // Renders that were handed a side-chain input.
  std::atomic<std::int32_t> side_chain_renders{0};
  TestPluginLog log;

 private:
  std::atomic<std::int32_t> gain_milli_{1000};
  bool aux_;
  float aux_gain_;
  std::int32_t config_inputs_;
  std::int32_t config_outputs_;
};

// Installs a factory for the driver's built-in plug-in numbers 14 and up:
// 14 DC instrument (0.5), 15 sine instrument, 16 mono gain, 17 stereo
// gain, 18 stereo gain with a mono auxiliary output. Returns the count.
std::int32_t InstallTestPluginFactory();

}  // namespace pdx::testing
