#include "base/dsp_module.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/view_framework.h"

namespace pdx::plugins {

namespace {

struct SharedBuffers {
  std::mutex mutex;  // modules are made and destroyed off the audio threads
  std::int32_t uses = 0;
  void* zeroBlock = nullptr;
  void* onesBlock = nullptr;
  float* zero = nullptr;
  float* ones = nullptr;
};

SharedBuffers& Shared() {
  static SharedBuffers shared;
  return shared;
}

float* Aligned(void* block) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  return reinterpret_cast<float*>((address & ~std::uintptr_t{15}) + 16);
}

constexpr std::size_t kBlockBytes = CDspModule::kSharedBufferLength * sizeof(float) + 16;

}  // namespace

CDspModule::CDspModule(CDspBase* host) : m_pHost(host) {
  if (host && host->FrameLimit() > kMaxHostFrames) throw GSysMemoryException();
  SharedBuffers& s = Shared();
  std::lock_guard lock(s.mutex);
  if (s.uses == 0) {
    void* zero = GThrowIfNull(std::malloc(kBlockBytes));
    void* ones = std::malloc(kBlockBytes);
    if (!ones) {
      std::free(zero);
      throw GSysMemoryException();
    }
    s.zeroBlock = zero;
    s.onesBlock = ones;
    s.zero = Aligned(zero);
    s.ones = Aligned(ones);
    std::fill(s.zero, s.zero + kSharedBufferLength, 0.0f);
    std::fill(s.ones, s.ones + kSharedBufferLength, 1.0f);
  }
  ++s.uses;
}

CDspModule::~CDspModule() {
  SharedBuffers& s = Shared();
  std::lock_guard lock(s.mutex);
  if (s.uses == 1) {
    std::free(s.onesBlock);
    std::free(s.zeroBlock);
    s.onesBlock = s.zeroBlock = nullptr;
    s.zero = s.ones = nullptr;
  }
  --s.uses;
}

const float* CDspModule::ZeroBuffer() {
  return Shared().zero;
}
const float* CDspModule::OnesBuffer() {
  return Shared().ones;
}

float* CDspModule::ScratchBuffer() {
  alignas(16) thread_local float scratch[kSharedBufferLength];
  return scratch;
}

std::int32_t CDspModule::UseCount() {
  SharedBuffers& s = Shared();
  std::lock_guard lock(s.mutex);
  return s.uses;
}

}  // namespace pdx::plugins
