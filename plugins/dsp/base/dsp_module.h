// CDspModule: the base of every signal-processing building block. A module
// reads its processing context (CDspBase) and shares three process-wide
// buffers with all modules: zeros and ones for unconnected inputs, and a
// scratch sink for unconnected outputs. The scratch sink is one buffer per
// thread, so modules on different audio threads never write the same memory.
#pragma once

#include <cstdint>

#include "processing/dsp_base.h"

namespace pdx::plugins {

class CDspModule {
 public:
  static constexpr std::int32_t kSharedBufferLength = 32768;
  static constexpr std::int32_t kMaxHostFrames = 8192;

  explicit CDspModule(CDspBase* host);
  virtual ~CDspModule();
  CDspModule(const CDspModule&) = delete;
  CDspModule& operator=(const CDspModule&) = delete;

  virtual void SetInput(std::int32_t, float*) {}
  virtual void SetOutput(std::int32_t, float*) {}
  virtual void SetControlInput(std::int32_t, float*) {}
  virtual void Prepare() {}
  virtual void Reset() {}
  virtual void Trigger() {}
  virtual void Release() {}
  virtual void Process() {}
  virtual void ProcessInterleaved(std::int32_t, std::int32_t, CDspModule* const*) {}

  void SetActive(std::int32_t flag) { m_lActiveMask = flag == 1 ? -1 : 0; }
  std::int32_t ActiveMask() const { return m_lActiveMask; }
  bool IsActive() const { return m_lActiveMask != 0; }
  CDspBase* Host() const { return m_pHost; }
  std::int32_t Version() const { return m_lVersion; }

  static const float* ZeroBuffer();
  static const float* OnesBuffer();
  // The calling thread's scratch sink (kSharedBufferLength floats).
  static float* ScratchBuffer();
  static std::int32_t SharedBufferLength() { return kSharedBufferLength; }
  static std::int32_t UseCount();

  // Input and output helpers: null selects the shared buffer.
  static const float* InputOrZero(const float* buffer) { return buffer ? buffer : ZeroBuffer(); }
  static const float* InputOrOnes(const float* buffer) { return buffer ? buffer : OnesBuffer(); }
  static float* OutputOrScratch(float* buffer) { return buffer ? buffer : ScratchBuffer(); }

 protected:
  std::int32_t m_lActiveMask = 1;
  CDspBase* m_pHost;
  std::int32_t m_lVersion = 4669;
};

}  // namespace pdx::plugins
