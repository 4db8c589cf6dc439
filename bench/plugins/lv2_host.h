// A small LV2 host for benchmarks: loads a plug-in by URI through lilv in
// the same process, connects its audio ports to caller buffers, gives its
// control inputs their defaults and runs it block by block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdx::bench {

class Lv2Plugin {
 public:
  // An empty object (Loaded() false) when the plug-in is not installed.
  Lv2Plugin(const std::string& uri, double sampleRate, std::uint32_t maxFrames);
  ~Lv2Plugin();
  Lv2Plugin(const Lv2Plugin&) = delete;
  Lv2Plugin& operator=(const Lv2Plugin&) = delete;

  bool Loaded() const;
  std::size_t AudioInputs() const;
  std::size_t AudioOutputs() const;
  // Audio buffers of at least maxFrames floats, in port order.
  void Connect(const std::vector<float*>& inputs, const std::vector<float*>& outputs);
  void Run(std::uint32_t frames);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pdx::bench
