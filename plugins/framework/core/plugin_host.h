// CPluginHost: the interface through which a built-in plug-in reports
// changes and asks its host for services (tuning, transport, speakers,
// files, sampler instruments). The engine-side wrapper implements it; the
// defaults answer neutrally so a test host overrides only what it needs.
#pragma once

#include <cstdint>

namespace pdx::plugins {

class CPluginHost {
 public:
  virtual ~CPluginHost() = default;
  // Signed global tuning in cents.
  virtual std::int32_t GetGlobalTuning() { return 0; }
  virtual std::int32_t QueryHostFlag() { return 1; }
  virtual void NotifyChange(std::int32_t /*index*/, std::int32_t /*kind*/) {}
  virtual void NotifyAnyChange(std::int32_t /*index*/, std::int32_t /*kind*/) {}
  // Fills an eleven-word record: tempo in thousandths of bpm, numerator,
  // denominator, ...
  virtual void GetTransportInfo(std::int32_t /*position*/, std::int32_t /*b*/,
                                std::int32_t* /*record*/) {}
  virtual float GetSpeakerAngle(std::int32_t /*format*/, std::int32_t /*channel*/) { return 0.0f; }
  virtual const char* GetSpeakerName(std::int32_t /*format*/, std::int32_t /*channel*/) {
    return "";
  }
  virtual std::int32_t GetSpeakerId(std::int32_t /*format*/, std::int32_t /*channel*/) { return 0; }
  virtual std::int32_t GetSongFolderPath(char* buffer, std::int32_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  virtual std::int32_t QueryHostZero() { return 0; }
  virtual void HostNoOp() {}
  // Open panel: (a, b, prompt, c, d, e); answers the panel's result.
  virtual std::int32_t ChooseFile(void* /*a*/, void* /*b*/, const char* /*prompt*/, void* /*c*/,
                                  void* /*d*/, void* /*e*/) {
    return 0;
  }
  // 1 when the file the record names was found.
  virtual std::int32_t ResolveFileSpec(void* /*a*/, void* /*b*/, void* /*spec*/) { return 0; }
  virtual std::intptr_t SamplerService(std::int32_t /*operation*/, void* /*object*/,
                                       std::intptr_t /*a*/, std::intptr_t /*b*/) {
    return 0;
  }
};

}  // namespace pdx::plugins
