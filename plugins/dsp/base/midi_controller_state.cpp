#include "base/midi_controller_state.h"

#include <algorithm>
#include <atomic>

namespace pdx::plugins {

namespace {
std::atomic<std::int32_t> g_instances{0};
}

CMidiControllerState::CMidiControllerState(CDspBase* host, std::int32_t channels,
                                           std::int32_t second)
    : m_pHost(host), m_lChannels(channels), m_lSecond(second) {
  ++g_instances;
}

CMidiControllerState::~CMidiControllerState() {
  --g_instances;
}

std::int32_t CMidiControllerState::InstanceCount() {
  return g_instances.load();
}

void CMidiControllerState::ClearParameterSelection() {
  m_abCoarse[0] = m_abCoarse[1] = m_abFine[0] = m_abFine[1] = 0;
}

void CMidiControllerState::SetController(std::int32_t number, std::int32_t value) {
  if (number < 0 || number > 130) return;
  m_lCurrentController = number;
  if (number == 130) {
    const std::int32_t v = std::clamp(value, -8192, 8191);
    m_alRaw[130] = v;
    m_afValues[130] = static_cast<float>(v) * 0.00012207031f;
    PitchBendChanged(m_afValues[130]);
  } else if (number == 98) {
    m_lNrpnLow = std::clamp(value, 0, 127);
    m_abCoarse[1] = m_abFine[1] = 1;
  } else if (number == 99) {
    m_lNrpnHigh = std::clamp(value, 0, 127) * 128;
    m_abCoarse[0] = m_abFine[0] = 1;
  } else if (number < 32) {
    const std::int32_t v = std::clamp(value, 0, 127);
    m_alRaw[number] = v * 128 + v;
    m_afValues[number] = static_cast<float>(m_alRaw[number]) * 6.103888e-5f;
    if (number == 6 && m_abCoarse[0] && m_abCoarse[1]) {
      m_abCoarse[0] = m_abCoarse[1] = 0;
      NrpnCoarse(m_lNrpnHigh + m_lNrpnLow, v);
    }
  } else if (number < 64) {
    const std::int32_t v = std::clamp(value, 0, 127);
    const std::int32_t msb = number - 32;
    m_alRaw[msb] = (m_alRaw[msb] & ~0x7F) | v;
    m_lCurrentController = msb;
    m_afValues[msb] = static_cast<float>(m_alRaw[msb]) * 6.103888e-5f;
    if (number == 38 && m_abFine[0] && m_abFine[1]) {
      m_abFine[0] = m_abFine[1] = 0;
      NrpnFine(m_lNrpnHigh + m_lNrpnLow, m_alRaw[6]);
    }
  } else {
    m_afValues[number] = static_cast<float>(std::clamp(value, 0, 127)) * 0.007874016f;
  }
  const float v = m_afValues[static_cast<std::size_t>(m_lCurrentController)];
  switch (number) {
    case 1:
    case 33:
      ModulationChanged(v);
      break;
    case 7:
    case 39:
      VolumeChanged(v);
      break;
    case 10:
    case 42:
      PanChanged(2.0f * v - 1.0f);
      break;
    case 11:
    case 43:
      ExpressionChanged(v);
      break;
    case 128:
      PressureChanged(v);
      break;
    default:
      break;
  }
  ControllerChanged(v);
}

void CMidiControllerState::ExpandInterleaved(float* buffer, std::int32_t count, std::int32_t stride,
                                             std::int32_t repeat) {
  if (!buffer) return;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    const float v = buffer[i];
    for (std::int32_t r = 0; r < repeat; ++r) buffer[i * stride + r] = v;
  }
}

void CMidiControllerState::SumGroups(float* buffer, std::int32_t stride, std::int32_t count,
                                     std::int32_t group) {
  if (!buffer) return;
  group = std::max(group, 1);
  for (std::int32_t i = 0; i < count; ++i) {
    float sum = 0.0f;
    for (std::int32_t g = 0; g < group; ++g) sum += buffer[i * stride + g];
    buffer[i] = sum;
  }
}

void CMidiControllerState::SumChannels(float* destination, const float* source,
                                       std::int32_t channels, std::int32_t frames,
                                       std::int32_t stride) {
  if (!destination || !source || channels < 1 || channels > 4) return;
  for (std::int32_t k = 0; k < frames; ++k) {
    float sum = 0.0f;
    for (std::int32_t c = 0; c < channels; ++c) sum += source[k * stride + c];
    destination[k] = sum;
  }
}

void CMidiControllerState::DecimateToSlices(const float* source, float* destination,
                                            std::int32_t frames, std::int32_t stride) {
  if (!source || !destination || !m_pHost) return;
  const std::int32_t s = std::max(m_pHost->SliceFrames(), 1);
  const std::int32_t slices = (frames + s - 1) / s;
  for (std::int32_t k = 0; k < slices; ++k)
    for (std::int32_t c = 0; c < stride; ++c)
      destination[k * stride + c] = source[k * stride * s + c];
}

}  // namespace pdx::plugins
