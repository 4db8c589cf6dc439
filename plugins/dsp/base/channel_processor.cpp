#include "base/channel_processor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace pdx::plugins {

std::int32_t CChannelProcessor::ProcessBlock(const ChannelBuffers& buffers) {
  if (m_bBypass) {
    m_lSampleTime = buffers.sampleTime;
    Bypass(buffers);
    return buffers.frames;
  }
  constexpr std::int32_t kMax = 32;
  const std::int32_t ins = std::min(m_lNumInputs * 2, kMax);
  const std::int32_t outs = std::min(m_lNumOutputs, kMax);
  if (m_lMaxSlice <= 0 || buffers.frames <= m_lMaxSlice) {
    m_lSampleTime = buffers.sampleTime;
    return Process(buffers);
  }
  const std::int32_t length = SliceLength(buffers.frames, m_lMaxSlice);
  std::array<float*, kMax> in{}, out{};
  std::int32_t result = 0;
  for (std::int32_t done = 0; done < buffers.frames; done += length) {
    for (std::int32_t c = 0; c < ins && buffers.inputs; ++c)
      in[c] = buffers.inputs[c] ? buffers.inputs[c] + done : nullptr;
    for (std::int32_t c = 0; c < outs && buffers.outputs; ++c)
      out[c] = buffers.outputs[c] ? buffers.outputs[c] + done : nullptr;
    ChannelBuffers slice{buffers.sampleTime + done, std::min(length, buffers.frames - done),
                         buffers.inputs ? in.data() : nullptr,
                         buffers.outputs ? out.data() : nullptr};
    m_lSampleTime = slice.sampleTime;
    result += Process(slice);
  }
  return result;
}

void CChannelProcessor::Bypass(const ChannelBuffers& b) {
  if (!b.inputs || !b.outputs) return;
  for (std::int32_t c = 0; c < m_lNumInputs; ++c)
    if (b.inputs[c] && b.outputs[c] && b.inputs[c] != b.outputs[c])
      std::memmove(b.outputs[c], b.inputs[c],
                   sizeof(float) * static_cast<std::size_t>(std::max(b.frames, 0)));
}

void CChannelProcessor::ProcessChannels(const ChannelBuffers& b) {
  for (std::int32_t c = 0; c < m_lNumInputs; ++c)
    ProcessChannel(b.inputs ? b.inputs[c] : nullptr, b.outputs ? b.outputs[c] : nullptr, b.frames,
                   c);
}

void CChannelProcessor::ProcessStereo(const ChannelBuffers& b) {
  if (!b.inputs || !b.outputs || m_lNumInputs < 1) return;
  ProcessStereoPair(b.inputs[0], b.inputs[m_lNumInputs - 1], b.outputs[0],
                    m_lNumOutputs > 1 ? b.outputs[1] : nullptr, b.frames);
}

void CChannelProcessor::ProcessChannelsSideChain(const ChannelBuffers& b) {
  if (!b.inputs) return;
  for (std::int32_t c = 0; c < m_lNumInputs; ++c) {
    const float* side = b.inputs[m_lNumInputs + c];
    if (!b.inputs[m_lNumInputs])
      side = b.inputs[c];
    else if (!side)
      side = b.inputs[m_lNumInputs];
    ProcessChannelSideChain(b.inputs[c], b.outputs ? b.outputs[c] : nullptr, side, b.frames, c);
  }
}

void CChannelProcessor::ProcessStereoSideChain(const ChannelBuffers& b) {
  if (!b.inputs || !b.outputs) return;
  const float* scL = b.inputs[2];
  const float* scR = b.inputs[3];
  if (!scL) {
    scL = b.inputs[0];
    scR = b.inputs[1] ? b.inputs[1] : b.inputs[0];
  } else if (!scR) {
    scR = scL;
  }
  ProcessStereoPairSideChain(b.inputs[0], b.inputs[1], b.outputs[0], b.outputs[1], scL, scR,
                             b.frames);
}

// ---- gain stage ----

std::int32_t CGainStage::Init(std::int32_t numInputs, std::int32_t numOutputs) {
  if (numOutputs < 1 || numOutputs > 2 || numInputs > numOutputs || numInputs < 1) return -1001;
  if (numInputs != numOutputs && numInputs != 1) return -1002;
  m_lNumInputs = numInputs;
  m_lNumOutputs = numOutputs;
  return 0;
}

std::int32_t CGainStage::Reset() {
  m_afCurrent[0] = m_afTarget[0];
  m_afCurrent[1] = m_afTarget[1];
  return 0;
}

std::int32_t CGainStage::SetParameters(float gain, float balance, float invertLeft,
                                       float invertRight, float swap, float mono) {
  std::int32_t status = 0;
  auto clamp = [&](float v, float lo, float hi) {
    if (v < lo || v > hi || std::isnan(v)) {
      status = 1001;
      return std::isnan(v) ? lo : std::clamp(v, lo, hi);
    }
    return v;
  };
  gain = clamp(gain, -100.0f, 24.0f);
  balance = clamp(balance, -100.0f, 100.0f);
  invertLeft = clamp(invertLeft, 0.0f, 1.0f);
  invertRight = clamp(invertRight, 0.0f, 1.0f);
  swap = clamp(swap, 0.0f, 1.0f);
  mono = clamp(mono, 0.0f, 1.0f);
  const float g = static_cast<float>(std::pow(10.0, 0.05 * gain));
  m_afTarget[0] = invertLeft != 0.0f ? -g : g;
  m_afTarget[1] = invertRight != 0.0f ? -g : g;
  if (balance < 0.0f)
    m_afTarget[1] *= 1.0f + 0.01f * balance;
  else if (balance > 0.0f)
    m_afTarget[0] *= 1.0f - 0.01f * balance;
  m_bSwap = swap != 0.0f;
  m_bMono = mono != 0.0f;
  return status;
}

std::int32_t CGainStage::Process(const ChannelBuffers& buffers) {
  if (m_lNumInputs == m_lNumOutputs && !m_bSwap && !m_bMono)
    ProcessChannels(buffers);
  else
    ProcessStereo(buffers);
  return buffers.frames;
}

void CGainStage::ProcessChannel(const float* in, float* out, std::int32_t frames, std::int32_t c) {
  if (!in || !out || c < 0 || c > 1) return;
  float& current = m_afCurrent[c];
  const float target = m_afTarget[c];
  if (current > 0.999f && current < 1.001f && target == 1.0f) {
    if (in != out)
      std::memmove(out, in, sizeof(float) * static_cast<std::size_t>(std::max(frames, 0)));
    return;
  }
  // Once the glide has settled, a further step no longer changes the gain:
  // the block is then a plain scaling (the same samples, and vectorisable).
  if (current + 0.001f * ((target - current) + 1e-10f) == current) {
    const float g = current;
    for (std::int32_t i = 0; i < frames; ++i) out[i] = (in[i] + 1e-10f) * g;
    return;
  }
  for (std::int32_t i = 0; i < frames; ++i) {
    current += 0.001f * ((target - current) + 1e-10f);
    out[i] = (in[i] + 1e-10f) * current;
  }
}

void CGainStage::ProcessStereoPair(const float* inL, const float* inR, float* outL, float* outR,
                                   std::int32_t frames) {
  ProcessChannel(inL, outL, frames, 0);
  ProcessChannel(inR, outR, frames, 1);
  if (!outL || !outR) return;
  if (m_bMono) {
    for (std::int32_t i = 0; i < frames; ++i) outL[i] = outR[i] = (outL[i] + outR[i]) * 0.5f;
  } else if (m_bSwap) {
    for (std::int32_t i = 0; i < frames; ++i) std::swap(outL[i], outR[i]);
  }
}

}  // namespace pdx::plugins
