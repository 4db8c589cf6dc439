#include "engine/realtime/test_plugins/test_plugins.h"

#include <algorithm>
#include <cmath>

#include "environment/driver_neighbours.h"

namespace pdx::testing {

void TestPluginLog::Render(std::int32_t position, std::int32_t frames) {
  ++renders;
  const auto p = static_cast<std::uint32_t>(position);
  if (rendered && p != last_end) gaps.fetch_add(1, std::memory_order_relaxed);
  rendered = true;
  last_end = p + static_cast<std::uint32_t>(frames);
  for (std::int32_t i = 0; i < change_count; ++i)
    if (changes[static_cast<std::size_t>(i)].position < 0) changes[static_cast<std::size_t>(i)].position = position;
}

namespace {

void LogChange(TestPluginLog& log, std::int32_t i, std::int32_t value) {
  if (log.change_count < static_cast<std::int32_t>(log.changes.size()))
    log.changes[static_cast<std::size_t>(log.change_count++)] = {i, value, -1};
}

float* Channel(const EnginePluginBus& bus, std::int32_t c) {
  return bus.speakers && c < bus.speakerCount ? bus.speakers[c] : nullptr;
}

}  // namespace

TestInstrument::TestInstrument(Voice voice, float level, std::int32_t channels)
    : voice_(voice), level_(level) {
  instrumentWord = 1;
  parameterCount = 1;
  SetChannelConfiguration(0, channels, -1);
}

std::int32_t TestInstrument::GetProperty(std::int32_t selector) {
  return selector == 520 ? 1 : CPLUGIN::GetProperty(selector);
}

std::int32_t TestInstrument::Initialise(std::int32_t, double rate, std::int32_t) {
  rate_ = rate > 0 ? rate : 48000.0;
  return 0;
}

std::int32_t TestInstrument::SetParameterStep(std::int32_t i, std::int32_t value) {
  LogChange(log, i, value);
  return CPLUGIN::SetParameterStep(i, value);
}

void TestInstrument::MidiEvent(const EngineMidiEvent& e) {
  if (log.event_count < static_cast<std::int32_t>(log.events.size()))
    log.events[static_cast<std::size_t>(log.event_count++)] = e;
  const std::uint8_t kind = e.status & 0xF0;
  if (kind == 0x90 && e.data2 != 0) {
    held_[e.data1 & 0x7F] = 1;
  } else if (kind == 0x80 || kind == 0x90) {
    held_[e.data1 & 0x7F] = 0;
  } else if (kind == 0xB0 && (e.data1 == 123 || e.data1 == 120)) {
    held_.fill(0);
  }
}

std::int32_t TestInstrument::Reset() {
  ++log.resets;
  held_.fill(0);
  return 0;
}

std::int32_t TestInstrument::HeldNotes() const {
  return static_cast<std::int32_t>(std::count(held_.begin(), held_.end(), 1));
}

void TestInstrument::Process(const EnginePluginInputs&, const EnginePluginOutputs& out,
                             std::int32_t frames, std::int32_t time, const float*) {
  log.Render(time, frames);
  if (out.count < 1) return;
  float* l = Channel(out.buses[0], 0);
  float* r = Channel(out.buses[0], 1);
  for (std::int32_t i = 0; i < frames; ++i) {
    float v = 0.0f;
    for (int n = 0; n < 128; ++n) {
      if (!held_[static_cast<std::size_t>(n)]) continue;
      if (voice_ == Voice::kDC) {
        v += level_;
      } else {
        double& ph = phase_[static_cast<std::size_t>(n)];
        v += level_ * static_cast<float>(std::sin(ph));
        ph += 2.0 * M_PI * 440.0 * std::pow(2.0, (n - 69) / 12.0) / rate_;
        if (ph > 2.0 * M_PI) ph -= 2.0 * M_PI;
      }
    }
    if (l) l[i] = v;
    if (r) r[i] = v;
  }
}

TestGain::TestGain(std::int32_t inputs, std::int32_t outputs, bool aux, float aux_gain)
    : aux_(aux), aux_gain_(aux_gain), config_inputs_(inputs), config_outputs_(outputs) {
  parameterCount = 2;
  SetChannelConfiguration(inputs, outputs, aux ? 0 : -1);
}

std::int32_t TestGain::GetProperty(std::int32_t selector) {
  if (selector == 544) return 1;
  return CPLUGIN::GetProperty(selector);
}

std::int32_t TestGain::GetConfigBusCount(std::int32_t config, bool input) {
  if (config != 0) return 0;
  return input ? 1 : (aux_ ? 2 : 1);
}

std::int32_t TestGain::GetConfigBusFormat(std::int32_t config, bool input, std::int32_t bus) {
  if (config != 0) return 0;
  if (input) return bus == 0 ? config_inputs_ : 0;
  if (bus == 0) return config_outputs_;
  return aux_ && bus == 1 ? 1 : 0;
}

std::int32_t TestGain::GetParameterStep(std::int32_t i) {
  return i == 1 ? gain_milli_.load() : CPLUGIN::GetParameterStep(i);
}

std::int32_t TestGain::SetParameterStep(std::int32_t i, std::int32_t value) {
  LogChange(log, i, value);
  if (i == 1) {
    gain_milli_.store(value);
    return 0;
  }
  return CPLUGIN::SetParameterStep(i, value);
}

std::int32_t TestGain::Reset() {
  ++log.resets;
  return 0;
}

void TestGain::Process(const EnginePluginInputs& in, const EnginePluginOutputs& out,
                       std::int32_t frames, std::int32_t time, const float*) {
  log.Render(time, frames);
  if (in.count > 1 && Channel(in.buses[1], 0)) side_chain_renders.fetch_add(1);
  const float g = gain();
  const std::int32_t ins = std::max(inputChannels, 1);
  for (std::int32_t c = 0; c < std::min(outputChannels, 2); ++c) {
    float* o = out.count > 0 ? Channel(out.buses[0], c) : nullptr;
    if (!o) continue;
    const float* x = in.count > 0 ? Channel(in.buses[0], std::min(c, ins - 1)) : nullptr;
    for (std::int32_t i = 0; i < frames; ++i) o[i] = x ? x[i] * g : 0.0f;
  }
  if (aux_ && out.count > 1) {
    float* a = Channel(out.buses[1], 0);
    const float* x = in.count > 0 ? Channel(in.buses[0], 0) : nullptr;
    if (a)
      for (std::int32_t i = 0; i < frames; ++i) a[i] = x ? x[i] * aux_gain_ : 0.0f;
  }
}

std::int32_t InstallTestPluginFactory() {
  DriverHooks().CreateBuiltInPlugin = [](std::int32_t n) -> CPLUGIN* {
    switch (n) {
      case 0:
        return new TestInstrument(TestInstrument::Voice::kDC, 0.5f);
      case 1:
        return new TestInstrument(TestInstrument::Voice::kSine, 0.25f);
      case 2:
        return new TestGain(1, 1);
      case 3:
        return new TestGain(2, 2);
      case 4:
        return new TestGain(2, 2, true);
      default:
        return nullptr;
    }
  };
  DriverHooks().ReleaseBuiltInPlugin = [](CPLUGIN* p) { delete p; };
  return 5;
}

}  // namespace pdx::testing
