// CDspBase: the processing context every built-in plug-in's signal
// processing runs against: sample rate and period, the block being
// processed, the control slice and two running counters. DSP modules keep
// a pointer to one and read it while they process; the owner updates the
// block fields before each block.
#pragma once

#include <cstdint>

namespace pdx::plugins {

class CDspBase {
 public:
  explicit CDspBase(std::int32_t frameLimit) : m_lFrameLimit(frameLimit) {}
  virtual ~CDspBase() = default;
  virtual void Hook1() {}
  virtual void Hook2() {}
  virtual void Hook3() {}
  virtual void Hook4() {}
  virtual std::int32_t GetInterfaceVersion() { return m_lVersionBase + 2 * m_lVersionStep; }

  void SetSampleRate(double rate);
  void SetSliceSize(std::int32_t frames);
  void SetSliceTime(float seconds);
  // The owner's update before the modules process a block.
  void BeginBlock(std::int32_t frames, std::int32_t position) {
    m_lBlockFrames = frames;
    m_lBlockPosition = position;
    m_lFramesProcessed += frames;
    m_lProcessCalls += 1;
  }

  std::int32_t FrameLimit() const { return m_lFrameLimit; }
  float SampleRate() const { return m_fSampleRate; }
  float SamplePeriod() const { return m_fSamplePeriod; }
  std::int32_t BlockFrames() const { return m_lBlockFrames; }
  std::int32_t BlockPosition() const { return m_lBlockPosition; }
  std::int32_t SliceFrames() const { return m_lSliceFrames; }
  float SliceReciprocal() const { return m_fSliceReciprocal; }
  std::int32_t FramesProcessed() const { return m_lFramesProcessed; }
  std::int32_t ProcessCalls() const { return m_lProcessCalls; }

 protected:
  std::int32_t m_lFrameLimit;
  float m_fSampleRate = 44100.0f;
  float m_fSamplePeriod = 1.0f / 44100.0f;
  std::int32_t m_lBlockFrames = 0;
  std::int32_t m_lBlockPosition = 0;
  std::int32_t m_lSliceFrames = 16;
  float m_fSliceReciprocal = 0.0625f;
  std::int32_t m_lVersionBase = 4711;
  std::int32_t m_lVersionStep = -21;
  std::int32_t m_lFramesProcessed = 0;
  std::int32_t m_lProcessCalls = 0;
};

}  // namespace pdx::plugins
