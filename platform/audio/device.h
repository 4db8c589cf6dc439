// An audio device: its description, its properties per channel and
// direction, its I/O procs and the cycle that calls them. Backends (null,
// offline, JACK, ALSA, fakes) derive from Device, describe themselves with
// a DeviceInfo and drive cycles with RunCycle from their I/O thread.
//
// Threads: properties, procs and start/stop are called on control threads
// (never from inside an I/O proc, except Start/Stop of a proc, which then
// only flip its flag). The I/O thread touches only atomics and the
// published buffers: it never allocates, locks or logs. Listeners run on
// the system's notification thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/io_buffers.h"
#include "audio/notifier.h"
#include "audio/records.h"
#include "base/clock.h"
#include "base/seqlock.h"

namespace pdx::audio {

class System;

enum class Direction : std::uint8_t { kOutput = 0, kInput = 1 };
inline Direction DirectionOf(bool is_input) {
  return is_input ? Direction::kInput : Direction::kOutput;
}
inline Section SectionOf(Direction d) {
  return d == Direction::kInput ? Section::kInput : Section::kOutput;
}

struct StreamInfo {
  std::uint32_t channels = 2;
  // Further channel counts a format change may choose ('sfm#' lists them).
  std::vector<std::uint32_t> channel_options;
  bool non_interleaved = false;
  std::string name;
  friend bool operator==(const StreamInfo&, const StreamInfo&) = default;
};

struct DirectionInfo {
  std::vector<StreamInfo> streams;
  std::uint32_t latency = 0;        // frames
  std::uint32_t safety_offset = 0;  // frames
  // channel_names[i] names channel i + 1; an empty name counts as absent.
  std::vector<std::string> channel_names;
  // The channels that have a volume control (0 = master) and their values.
  std::map<std::uint32_t, float> volumes;
  AudioValueRange volume_db_range{-96.0, 0.0};
  std::uint32_t data_source = 0;  // 0: no data source control
  std::vector<std::uint32_t> data_sources;
  bool can_be_default = true;

  std::uint32_t TotalChannels() const;
  // Names channels 1..count "<label> 1", "<label> 2", ... after the names
  // already there.
  void AddChannelNames(std::string_view label, std::uint32_t count);
};

struct DeviceInfo {
  std::string name = "Audio Device";
  std::string manufacturer;
  std::string uid;
  std::string model_uid;
  std::uint32_t transport_type = 0;
  bool hidden = false;
  // Devices with a higher priority become the default when no default was
  // chosen explicitly (the null device has the lowest).
  int default_priority = 10;
  DirectionInfo input;
  DirectionInfo output;
  // Available nominal rates: a range with minimum == maximum is one rate.
  std::vector<AudioValueRange> sample_rates{{44100, 44100}, {48000, 48000}};
  double nominal_rate = 44100;
  AudioValueRange frame_size_range{16, 4096};
  std::uint32_t frame_size = 512;
  float io_cycle_usage = 1.0f;

  const DirectionInfo& dir(Direction d) const { return d == Direction::kInput ? input : output; }
  DirectionInfo& dir(Direction d) { return d == Direction::kInput ? input : output; }
  bool SupportsRate(double rate) const;
};

// One property call, as a fake device's handler sees it.
struct PropertyRequest {
  enum class Op { kInfo, kGet, kSet };
  Op op = Op::kGet;
  std::uint32_t channel = 0;
  bool is_input = false;
  PropertyID property = 0;
  std::uint32_t* size = nullptr;  // kInfo: out; kGet: in (room) and out (written)
  bool* writable = nullptr;       // kInfo, may be null
  void* data = nullptr;           // kGet
  const void* in_data = nullptr;  // kSet
  std::uint32_t in_size = 0;      // kSet
};

class Device {
 public:
  static constexpr int kMaxIOProcs = 16;

  virtual ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  DeviceID id() const { return id_.load(); }
  // A copy of the description as it is now.
  DeviceInfo Info() const;
  std::string Name() const;
  std::string UID() const;
  double NominalRate() const;
  std::uint32_t FrameSize() const;
  std::uint32_t Channels(Direction d) const;
  std::vector<StreamID> Streams(Direction d) const;
  bool IsAlive() const { return alive_.load(); }
  bool IsRunning() const { return running_.load(); }

  // Device properties. `channel` 0 is the master; `is_input` picks the
  // direction of directional properties. Reads of string references hand
  // the caller one reference to release.
  Status GetPropertyInfo(std::uint32_t channel, bool is_input, PropertyID property,
                         std::uint32_t* size, bool* writable);
  Status GetProperty(std::uint32_t channel, bool is_input, PropertyID property,
                     std::uint32_t* io_size, void* data);
  Status SetProperty(std::uint32_t channel, bool is_input, PropertyID property, std::uint32_t size,
                     const void* data);
  // Properties of one stream of a direction.
  Status GetStreamPropertyInfo(Direction d, std::uint32_t index, PropertyID property,
                               std::uint32_t* size, bool* writable);
  Status GetStreamProperty(Direction d, std::uint32_t index, PropertyID property,
                           std::uint32_t* io_size, void* data);
  Status SetStreamProperty(Direction d, std::uint32_t index, PropertyID property,
                           std::uint32_t size, const void* data);
  // Typed forms for fixed-size values.
  template <typename T>
  Status Get(PropertyID property, bool is_input, T* out, std::uint32_t channel = 0) {
    std::uint32_t size = sizeof(T);
    return GetProperty(channel, is_input, property, &size, out);
  }
  template <typename T>
  Status Set(PropertyID property, bool is_input, const T& value, std::uint32_t channel = 0) {
    return SetProperty(channel, is_input, property, sizeof(T), &value);
  }

  // I/O procs: several per device, each with its client data, started and
  // stopped on its own. Start(nullptr) and Stop(nullptr) run the hardware
  // without a proc (counted). After Stop or RemoveIOProc returns on a thread
  // other than the I/O thread, the proc is not called again.
  Status AddIOProc(IOProc proc, void* client_data);
  Status RemoveIOProc(IOProc proc);
  Status Start(IOProc proc);
  Status Stop(IOProc proc);
  // The device's time now (interpolated from the last cycle).
  Status GetCurrentTime(AudioTimeStamp* out) const;

  std::uint64_t OverloadCount() const { return overloads_.load(); }
  std::uint64_t CycleCount() const { return cycles_.load(); }
  float ProcessorLoad() const { return load_.load(); }
  // True on the thread that runs this device's cycle, while it runs it.
  bool OnIOThread() const;

  // Reports an overload ('over'). Safe on the I/O thread and in callbacks
  // that must not block.
  void ReportOverload() noexcept;
  // Fires a property's listeners as if the hardware had changed it.
  void NotifyPropertyChanged(PropertyID property, Section section = Section::kGlobal,
                             std::uint32_t channel = 0);

 protected:
  explicit Device(DeviceInfo info);

  // --- What a backend provides (all on control threads) ---
  // Begins calling RunCycle (or allows RunCycles, for manual devices).
  virtual Status StartEngine() = 0;
  // Ends the cycles; once it returns RunCycle is not running and not called.
  virtual void StopEngine() = 0;
  // Asked before a client's new nominal rate or buffer size is taken.
  virtual Status CanApplyRate(double /*rate*/) { return kNoError; }
  virtual Status CanApplyFrameSize(std::uint32_t /*frames*/) { return kNoError; }
  // True when a running engine must be stopped and started again to take a
  // new rate, buffer size or layout (hardware that is configured on open).
  virtual bool RestartOnReconfigure() const { return false; }
  // Largest frame count of one cycle for this description.
  virtual std::uint32_t BufferCapacity(const DeviceInfo& info) const { return info.frame_size; }
  // A started proc's flag changed (the engine may sleep while none runs).
  virtual void ProcsChanged() {}
  // Work the backend posted with PostBackendEvent, on the notification thread.
  virtual void OnBackendEvent(PropertyID /*what*/) {}
  // The device was unplugged: the engine has been stopped.
  virtual void OnRemoved() {}
  // Read inside the cycle bracket: a backend whose engine can stop while
  // another thread drives cycles (manual devices) says no once stopped.
  virtual bool CycleAllowed() const noexcept { return true; }
  // Answers a property before the description does (fakes script with it);
  // nullopt lets the description answer.
  virtual std::optional<Status> InterceptProperty(PropertyRequest& /*request*/) {
    return std::nullopt;
  }

  // --- What a backend calls ---
  // Runs one cycle on the calling I/O thread. `fill(float* const* channels,
  // count, frames)` fills the device's input channel arrays; `take(const
  // float* const* channels, count, frames)` consumes the output channel
  // arrays, or receives (nullptr, 0, frames) for a cycle that has to be
  // silent (no buffers, or more frames than they hold).
  template <typename Fill, typename Take>
  void RunCycle(std::uint32_t frames, base::HostTime host_time, Fill&& fill, Take&& take) noexcept {
    IOBuffers* b = BeginCycle();
    if (b && frames > 0 && frames <= b->capacity && CycleAllowed()) {
      fill(b->input.device_channels(), b->input.channels(), frames);
      ProcessCycle(*b, frames, host_time);
      const float* const* out = b->output.device_channels();
      take(out, b->output.channels(), frames);
    } else {
      take(static_cast<const float* const*>(nullptr), 0u, frames);
    }
    EndCycle(frames, host_time);
  }
  // Silence in `count` channel arrays of `frames` samples (I/O thread).
  static void ClearChannels(float* const* channels, std::uint32_t count,
                            std::uint32_t frames) noexcept;
  // The host time of a sample on a virtual clock that started at `start`.
  static base::HostTime HostTimeAtSample(base::HostTime start, std::int64_t sample,
                                         double rate) noexcept;
  // Rate and frame size of the published buffers (safe on the I/O thread).
  double IORate() const { return io_rate_.load(std::memory_order_acquire); }
  std::uint32_t IOFrames() const { return io_frames_.load(std::memory_order_acquire); }
  // Sample time of the next cycle's first frame.
  std::int64_t NextSampleTime() const { return sample_time_.load(std::memory_order_relaxed); }
  // True when at least one proc is started.
  bool AnyProcStarted() const noexcept;
  // Marks the cycle boundary protocol's begin/end; RunCycle uses them, and
  // manual devices that check their run flag between them.
  IOBuffers* BeginCycle() noexcept;
  void EndCycle(std::uint32_t frames, base::HostTime host_time) noexcept;
  // The backend stopped cycling by itself (a render reached its end).
  void EngineFinished() noexcept;
  // Asks for OnBackendEvent(what) on the notification thread; safe in
  // callbacks that must not block.
  void PostBackendEvent(PropertyID what) noexcept;
  // Changes the description on a control thread (the hardware changed) and
  // fires the listeners of what changed.
  Status ChangeInfo(const std::function<Status(DeviceInfo&)>& edit, bool from_client = false);
  // Waits until a cycle in progress (if any) has ended.
  void WaitForCycleBoundary() const;
  // Stops the engine for good; every backend's destructor calls it first.
  void Shutdown();
  System* system() const { return system_.load(); }

 private:
  friend class System;

  struct ProcSlot {
    std::atomic<IOProc> proc{nullptr};
    std::atomic<void*> client{nullptr};
    std::atomic<bool> started{false};
  };

  void ProcessCycle(IOBuffers& b, std::uint32_t frames, base::HostTime host_time) noexcept;
  std::unique_ptr<IOBuffers> MakeBuffers(const DeviceInfo& info) const;
  void Publish(std::unique_ptr<IOBuffers> next);
  Status StartLocked();
  void StopIfIdleLocked();
  void PostEvent(PropertyID property, Section section, std::uint32_t channel);
  void PostDiff(const DeviceInfo& before, const DeviceInfo& after);
  void SyncStreamIDs();
  ProcSlot* FindSlot(IOProc proc);
  Status GetStringLike(PropertyRequest& r);
  Status Answer(PropertyRequest& r);
  Status AnswerStream(PropertyRequest& r, Direction d, std::uint32_t index);
  Status SetStreamFormat(Direction d, std::uint32_t index, const AudioStreamBasicDescription& f);
  void Attach(System* system, DeviceID id);
  // Unplugs: stops the engine, marks the device dead; answers whether the
  // engine was running.
  bool Unplug();
  void Detach();

  std::atomic<DeviceID> id_{kNoDevice};
  std::atomic<System*> system_{nullptr};
  std::atomic<Notifier*> notifier_{nullptr};

  mutable std::mutex mutex_;  // guards info_ and stream_ids_; never held while waiting
  DeviceInfo info_;
  std::vector<StreamID> stream_ids_[2];

  // Serialises start, stop and reconfiguration; may be held while waiting
  // for the I/O thread, which never takes it.
  std::mutex engine_mutex_;
  bool engine_running_ = false;
  int hardware_starts_ = 0;

  std::array<ProcSlot, kMaxIOProcs> procs_;
  std::atomic<IOBuffers*> buffers_{nullptr};
  std::atomic<double> io_rate_{0};
  std::atomic<std::uint32_t> io_frames_{0};
  std::atomic<std::uint64_t> cycle_seq_{0};  // odd while a cycle runs

  std::atomic<bool> alive_{true};
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> sample_time_{0};
  // The last cycle's time, for GetCurrentTime.
  struct CycleTime {
    std::int64_t sample = 0;
    base::HostTime host = 0;
    double rate = 0;
  };
  base::SeqLock<CycleTime> last_time_;

  std::atomic<std::uint64_t> overloads_{0};
  std::atomic<std::uint64_t> cycles_{0};
  std::atomic<float> load_{0};
  std::atomic<std::thread::id> cycle_thread_{};  // the thread inside a cycle
};

}  // namespace pdx::audio
