// The ALSA backend: direct hardware access for machines without a sound
// server. One device per card PCM ("hw:C,D"), plus "default" when a card
// exists. Rates, channel counts and period sizes offered are what the PCM
// reports; the open path negotiates the sample format (float, 32, 24 or 16
// bits), the rate, the channels and the period size, and runs the I/O
// thread (real-time role kAudioIO) on the PCMs. A change of rate, buffer
// size or layout reopens them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/device.h"
#include "audio/sample_convert.h"
#include "base/realtime.h"

namespace pdx::audio {

struct AlsaConfig {
  bool include_default = true;  // the "default" PCM, when a card exists
  std::uint32_t periods = 2;    // hardware periods of one device buffer each
  // PCMs of the ALSA configuration offered besides the cards' own, by name
  // (a virtual PCM such as "null" or one the user defined); each one that
  // opens becomes the device "alsa:<name>", card or no card.
  std::vector<std::string> pcms;
};

// What one direction of a PCM offers.
struct AlsaCapabilities {
  bool present = false;
  std::uint32_t min_channels = 0, max_channels = 0;
  std::uint32_t min_rate = 0, max_rate = 0;
  std::vector<double> rates;  // standard rates the PCM accepts
  std::uint32_t min_period = 0, max_period = 0;
  std::vector<SampleEncoding> encodings;  // in order of preference
};

// Probes a PCM by name ("hw:0,0", "default") in one direction.
AlsaCapabilities ProbeAlsaPcm(const std::string& pcm, bool capture);

// The devices of every card (none when the machine has no sound card), then
// those of the configured PCMs. The list is taken once: cards plugged in or
// removed later are not seen.
std::vector<std::shared_ptr<Device>> EnumerateAlsaDevices(const AlsaConfig& config);

// Whether a PCM error means the device itself is gone (a card pulled out),
// rather than an xrun or a suspend that a prepare puts right.
bool AlsaErrorMeansDeviceGone(int err);

class AlsaDevice : public Device {
 public:
  AlsaDevice(std::string pcm, DeviceInfo info, const AlsaConfig& config);
  ~AlsaDevice() override;
  const std::string& pcm_name() const { return pcm_; }

  struct Pcm;  // one opened direction

 protected:
  Status StartEngine() override;
  void StopEngine() override;
  bool RestartOnReconfigure() const override { return true; }
  void OnBackendEvent(PropertyID what) override;

 private:
  void ThreadLoop();
  void ClosePcms();

  const std::string pcm_;
  const AlsaConfig config_;
  std::unique_ptr<Pcm> playback_;
  std::unique_ptr<Pcm> capture_;
  std::uint32_t frames_ = 0;
  std::atomic<bool> run_{false};
  base::RealtimeThread thread_;
};

}  // namespace pdx::audio
