#include "audio/alsa_device.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "audio/system.h"
#include "base/clock.h"
#include "base/system_log.h"

namespace pdx::audio {

bool AlsaErrorMeansDeviceGone(int err) {
  switch (err) {
    case -EPIPE:     // an xrun
    case -ESTRPIPE:  // suspended: resumes after a prepare
    case -EAGAIN:
    case -EINTR:
      return false;
    default:
      return err < 0;
  }
}

namespace {

constexpr double kStandardRates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

struct EncodingInfo {
  SampleEncoding encoding;
  snd_pcm_format_t format;
};
// Most precise first.
constexpr EncodingInfo kEncodings[] = {
    {SampleEncoding::kF32LE, SND_PCM_FORMAT_FLOAT_LE},
    {SampleEncoding::kS32LE, SND_PCM_FORMAT_S32_LE},
    {SampleEncoding::kS24LE3, SND_PCM_FORMAT_S24_3LE},
    {SampleEncoding::kS24LE4, SND_PCM_FORMAT_S24_LE},
    {SampleEncoding::kS16LE, SND_PCM_FORMAT_S16_LE},
};

// ALSA reports every failure on stderr by default; the layer logs its own.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::uint32_t TransportOf(const std::string& driver) {
  if (driver.find("USB") != std::string::npos) return transport::kUSB;
  if (driver.find("FireWire") != std::string::npos || driver.find("1394") != std::string::npos)
    return transport::kFireWire;
  if (driver.find("HDA") != std::string::npos || driver.find("AC97") != std::string::npos ||
      driver.find("Intel") != std::string::npos)
    return transport::kBuiltIn;
  return transport::kPCI;
}

}  // namespace

struct AlsaDevice::Pcm {
  snd_pcm_t* handle = nullptr;
  SampleEncoding encoding = SampleEncoding::kS16LE;
  std::uint32_t channels = 0;
  std::vector<std::uint8_t> raw;  // one period, interleaved
  ~Pcm() {
    if (handle) snd_pcm_close(handle);
  }
};

AlsaCapabilities ProbeAlsaPcm(const std::string& pcm, bool capture) {
  AlsaCapabilities caps;
  snd_pcm_t* h = nullptr;
  const int err =
      snd_pcm_open(&h, pcm.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK);
  if (err == -EBUSY) {
    // In use by someone else: it exists; offer the usual configuration.
    caps.present = true;
    caps.min_channels = caps.max_channels = 2;
    caps.min_rate = 44100;
    caps.max_rate = 48000;
    caps.rates = {44100, 48000};
    caps.min_period = 64;
    caps.max_period = 4096;
    caps.encodings = {SampleEncoding::kS16LE};
    return caps;
  }
  if (err < 0) return caps;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_malloc(&hw);
  if (snd_pcm_hw_params_any(h, hw) >= 0) {
    unsigned int cmin = 0, cmax = 0, rmin = 0, rmax = 0;
    snd_pcm_uframes_t pmin = 0, pmax = 0;
    int dir = 0;
    snd_pcm_hw_params_get_channels_min(hw, &cmin);
    snd_pcm_hw_params_get_channels_max(hw, &cmax);
    snd_pcm_hw_params_get_rate_min(hw, &rmin, &dir);
    snd_pcm_hw_params_get_rate_max(hw, &rmax, &dir);
    snd_pcm_hw_params_get_period_size_min(hw, &pmin, &dir);
    snd_pcm_hw_params_get_period_size_max(hw, &pmax, &dir);
    caps.min_channels = cmin;
    caps.max_channels = std::min(cmax, 64u);
    caps.min_rate = rmin;
    caps.max_rate = rmax;
    for (double r : kStandardRates)
      if (snd_pcm_hw_params_test_rate(h, hw, static_cast<unsigned>(r), 0) == 0)
        caps.rates.push_back(r);
    caps.min_period = static_cast<std::uint32_t>(std::max<snd_pcm_uframes_t>(pmin, 16));
    caps.max_period = static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(pmax, 8192));
    for (const EncodingInfo& i : kEncodings)
      if (snd_pcm_hw_params_test_format(h, hw, i.format) == 0) caps.encodings.push_back(i.encoding);
    caps.present = !caps.rates.empty() && !caps.encodings.empty() &&
                   caps.min_channels <= caps.max_channels && caps.min_period <= caps.max_period;
  }
  snd_pcm_hw_params_free(hw);
  snd_pcm_close(h);
  return caps;
}

namespace {

// Adds one direction of a probed PCM to a description.
void Describe(DeviceInfo& info, DirectionInfo& d, const AlsaCapabilities& caps,
              const std::string& stream_name, const char* label) {
  const std::uint32_t channels = std::clamp<std::uint32_t>(2, caps.min_channels, caps.max_channels);
  StreamInfo stream{channels, {}, false, stream_name};
  for (std::uint32_t c : {caps.min_channels, caps.max_channels})
    if (c != channels) stream.channel_options.push_back(c);
  d.streams.push_back(stream);
  d.AddChannelNames(label, caps.max_channels);
  // Rates both directions accept.
  std::vector<AudioValueRange> rates;
  for (double r : caps.rates) {
    const bool before = info.sample_rates.empty() ||
                        std::any_of(info.sample_rates.begin(), info.sample_rates.end(),
                                    [&](const AudioValueRange& x) { return x.mMinimum == r; });
    if (before) rates.push_back({r, r});
  }
  info.sample_rates = rates;
  info.frame_size_range.mMinimum =
      std::max<double>(info.frame_size_range.mMinimum, caps.min_period);
  info.frame_size_range.mMaximum =
      std::min<double>(info.frame_size_range.mMaximum, caps.max_period);
}

std::shared_ptr<Device> MakeDevice(const std::string& pcm, const std::string& name,
                                   const std::string& uid, std::uint32_t transport_type,
                                   int priority, const AlsaConfig& config) {
  const AlsaCapabilities out = ProbeAlsaPcm(pcm, false);
  const AlsaCapabilities in = ProbeAlsaPcm(pcm, true);
  if (!out.present && !in.present) return nullptr;
  DeviceInfo info;
  info.name = name;
  info.uid = uid;
  info.manufacturer = "ALSA";
  info.transport_type = transport_type;
  info.default_priority = priority;
  info.sample_rates.clear();
  info.frame_size_range = {16, 8192};
  if (out.present) Describe(info, info.output, out, name, "Output");
  if (in.present) Describe(info, info.input, in, name, "Input");
  if (info.sample_rates.empty() || info.frame_size_range.mMinimum > info.frame_size_range.mMaximum)
    return nullptr;
  info.nominal_rate = info.sample_rates.front().mMinimum;
  for (double want : {48000.0, 44100.0})
    if (info.SupportsRate(want)) info.nominal_rate = want;
  info.frame_size = static_cast<std::uint32_t>(
      std::clamp(512.0, info.frame_size_range.mMinimum, info.frame_size_range.mMaximum));
  return std::make_shared<AlsaDevice>(pcm, std::move(info), config);
}

}  // namespace

std::vector<std::shared_ptr<Device>> EnumerateAlsaDevices(const AlsaConfig& config) {
  snd_lib_error_set_handler(QuietAlsa);
  std::vector<std::shared_ptr<Device>> devices;
  int card = -1;
  bool any_card = false;
  while (snd_card_next(&card) == 0 && card >= 0) {
    any_card = true;
    snd_ctl_t* ctl = nullptr;
    const std::string ctl_name = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, ctl_name.c_str(), 0) < 0) continue;
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_malloc(&info);
    std::string card_name = "Card " + std::to_string(card), card_id = std::to_string(card), driver;
    if (snd_ctl_card_info(ctl, info) == 0) {
      card_name = snd_ctl_card_info_get_name(info);
      card_id = snd_ctl_card_info_get_id(info);
      driver = snd_ctl_card_info_get_driver(info);
    }
    snd_ctl_card_info_free(info);
    snd_pcm_info_t* pcm_info = nullptr;
    snd_pcm_info_malloc(&pcm_info);
    int dev = -1;
    while (snd_ctl_pcm_next_device(ctl, &dev) == 0 && dev >= 0) {
      std::string pcm_name;
      for (snd_pcm_stream_t s : {SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE}) {
        snd_pcm_info_set_device(pcm_info, static_cast<unsigned>(dev));
        snd_pcm_info_set_subdevice(pcm_info, 0);
        snd_pcm_info_set_stream(pcm_info, s);
        if (snd_ctl_pcm_info(ctl, pcm_info) == 0 && pcm_name.empty())
          pcm_name = snd_pcm_info_get_name(pcm_info);
      }
      const std::string pcm = "hw:" + std::to_string(card) + "," + std::to_string(dev);
      const std::string name = card_name + (pcm_name.empty() ? "" : ": " + pcm_name);
      if (auto d = MakeDevice(pcm, name, "alsa:" + card_id + "," + std::to_string(dev),
                              TransportOf(driver), 10, config))
        devices.push_back(std::move(d));
    }
    snd_pcm_info_free(pcm_info);
    snd_ctl_close(ctl);
  }
  if (any_card && config.include_default) {
    if (auto d = MakeDevice("default", "Default ALSA Device", "alsa:default", transport::kVirtual,
                            15, config))
      devices.push_back(std::move(d));
  }
  for (const std::string& pcm : config.pcms) {
    if (auto d = MakeDevice(pcm, "ALSA " + pcm, "alsa:" + pcm, transport::kVirtual, 15, config))
      devices.push_back(std::move(d));
  }
  return devices;
}

AlsaDevice::AlsaDevice(std::string pcm, DeviceInfo info, const AlsaConfig& config)
    : Device(std::move(info)), pcm_(std::move(pcm)), config_(config) {}

AlsaDevice::~AlsaDevice() {
  Shutdown();
}

namespace {

// Opens and configures one direction; answers a negative errno on failure.
int OpenPcm(const std::string& name, bool capture, std::uint32_t channels, std::uint32_t rate,
            std::uint32_t frames, std::uint32_t periods, AlsaDevice::Pcm& pcm) {
  int err =
      snd_pcm_open(&pcm.handle, name.c_str(),
                   capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) return err;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_malloc(&hw);
  err = snd_pcm_hw_params_any(pcm.handle, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_access(pcm.handle, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0) {
    err = -EINVAL;
    for (const EncodingInfo& i : kEncodings) {
      if (snd_pcm_hw_params_set_format(pcm.handle, hw, i.format) == 0) {
        pcm.encoding = i.encoding;
        err = 0;
        break;
      }
    }
  }
  if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm.handle, hw, channels);
  if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm.handle, hw, rate, 0);
  snd_pcm_uframes_t period = frames;
  if (err >= 0) err = snd_pcm_hw_params_set_period_size(pcm.handle, hw, period, 0);
  unsigned int count = periods;
  if (err >= 0) err = snd_pcm_hw_params_set_periods_near(pcm.handle, hw, &count, nullptr);
  if (err >= 0) err = snd_pcm_hw_params(pcm.handle, hw);
  snd_pcm_hw_params_free(hw);
  if (err < 0) return err;
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_malloc(&sw);
  snd_pcm_sw_params_current(pcm.handle, sw);
  snd_pcm_sw_params_set_avail_min(pcm.handle, sw, frames);
  // Playback starts once the first full buffer is queued.
  snd_pcm_sw_params_set_start_threshold(
      pcm.handle, sw, capture ? 1 : static_cast<snd_pcm_uframes_t>(frames) * count);
  err = snd_pcm_sw_params(pcm.handle, sw);
  snd_pcm_sw_params_free(sw);
  if (err < 0) return err;
  pcm.channels = channels;
  pcm.raw.assign(std::size_t{frames} * channels * BytesPerSample(pcm.encoding), 0);
  return snd_pcm_prepare(pcm.handle);
}

// Waits until the PCM can move a period; false on a stop request or error.
// Waits until a period can be transferred. Answers 0 when it can, the PCM's
// negative error when it cannot, and 1 when the device was asked to stop.
int WaitReady(snd_pcm_t* pcm, std::uint32_t frames, const std::atomic<bool>& run) {
  while (run.load(std::memory_order_acquire)) {
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    if (avail < 0) return static_cast<int>(avail);
    if (static_cast<snd_pcm_uframes_t>(avail) >= frames) return 0;
    const int waited = snd_pcm_wait(pcm, 100);  // bounded, so a stop is seen within 0.1 s
    if (waited < 0 && AlsaErrorMeansDeviceGone(waited)) return waited;
  }
  return 1;
}

}  // namespace

void AlsaDevice::ClosePcms() {
  playback_.reset();
  capture_.reset();
}

Status AlsaDevice::StartEngine() {
  const DeviceInfo info = Info();
  frames_ = info.frame_size;
  const auto rate = static_cast<std::uint32_t>(std::lround(info.nominal_rate));
  const std::uint32_t outs = info.output.TotalChannels();
  const std::uint32_t ins = info.input.TotalChannels();
  if (outs > 0) {
    playback_ = std::make_unique<Pcm>();
    if (int err = OpenPcm(pcm_, false, outs, rate, frames_, config_.periods, *playback_); err < 0) {
      base::SystemLogF("ALSA: cannot open {} for playback: {}", pcm_, snd_strerror(err));
      ClosePcms();
      return kUnsupportedFormatError;
    }
    // Queue silence so that playback starts one buffer ahead.
    for (std::uint32_t i = 0; i < config_.periods; ++i)
      snd_pcm_writei(playback_->handle, playback_->raw.data(), frames_);
  }
  if (ins > 0) {
    capture_ = std::make_unique<Pcm>();
    if (int err = OpenPcm(pcm_, true, ins, rate, frames_, config_.periods, *capture_); err < 0) {
      base::SystemLogF("ALSA: cannot open {} for capture: {}", pcm_, snd_strerror(err));
      ClosePcms();
      return kUnsupportedFormatError;
    }
    snd_pcm_start(capture_->handle);
  }
  run_.store(true);
  thread_.Start(base::ThreadRole::kAudioIO, "pdx-alsa-io", [this] { ThreadLoop(); });
  return kNoError;
}

void AlsaDevice::StopEngine() {
  run_.store(false);
  thread_.Join();
  if (playback_) snd_pcm_drop(playback_->handle);
  if (capture_) snd_pcm_drop(capture_->handle);
  ClosePcms();
}

void AlsaDevice::ThreadLoop() {
  Pcm* play = playback_.get();
  Pcm* cap = capture_.get();
  const std::uint32_t frames = frames_;
  // Puts a stream back to work after an xrun or a suspend; answers false when
  // the PCM cannot be recovered (the card was pulled out), so the thread stops
  // instead of spinning at real-time priority on a device that is gone.
  auto recover = [this](snd_pcm_t* pcm, int err, bool start) {
    if (err == -EPIPE || err == -ESTRPIPE) ReportOverload();
    if (AlsaErrorMeansDeviceGone(err) || snd_pcm_recover(pcm, err, 1) < 0) return false;
    if (start) snd_pcm_start(pcm);
    return true;
  };
  bool gone = false;
  while (!gone && run_.load(std::memory_order_acquire)) {
    // The capture side paces duplex devices, the playback side the others.
    Pcm* pace = cap ? cap : play;
    if (const int ready = WaitReady(pace->handle, frames, run_); ready != 0) {
      if (ready > 0) break;  // asked to stop
      gone = !recover(pace->handle, ready, pace == cap);
      if (!gone && cap && play) gone = snd_pcm_prepare(play->handle) < 0;
      continue;
    }
    if (cap) {
      const snd_pcm_sframes_t got = snd_pcm_readi(cap->handle, cap->raw.data(), frames);
      if (got < 0) {
        gone = !recover(cap->handle, static_cast<int>(got), true);
        continue;
      }
    }
    RunCycle(
        frames, base::ProcessClock().Now(),
        [&](float* const* in, std::uint32_t count, std::uint32_t n) {
          if (cap) {
            DecodeInterleaved(cap->encoding, cap->raw.data(), cap->channels, n, in, count);
          } else {
            ClearChannels(in, count, n);
          }
        },
        [&](const float* const* out, std::uint32_t count, std::uint32_t n) {
          if (play)
            EncodeInterleaved(play->encoding, out, out ? count : 0, n, play->channels,
                              play->raw.data());
        });
    if (play) {
      if (cap) {
        if (const int ready = WaitReady(play->handle, frames, run_); ready != 0) {
          if (ready > 0) break;
          gone = !recover(play->handle, ready, false);
          continue;
        }
      }
      snd_pcm_sframes_t put = snd_pcm_writei(play->handle, play->raw.data(), frames);
      if (put == -EPIPE) {
        ReportOverload();
        snd_pcm_prepare(play->handle);
        put = snd_pcm_writei(play->handle, play->raw.data(), frames);
      }
      if (put < 0 && put != -EAGAIN) gone = !recover(play->handle, static_cast<int>(put), false);
    }
  }
  // Told on the notification thread, which takes the device off the list.
  if (gone) PostBackendEvent(prop::kIsAlive);
}

void AlsaDevice::OnBackendEvent(PropertyID what) {
  if (what != prop::kIsAlive) return;
  base::SystemLogF("ALSA: {} stopped answering (removed?); device removed", pcm_);
  if (System* sys = system()) sys->RemoveDevice(id());
}

}  // namespace pdx::audio
