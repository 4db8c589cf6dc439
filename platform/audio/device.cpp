#include "audio/device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/system.h"

namespace pdx::audio {

// What the I/O thread touches must never fall back to a lock.
static_assert(std::atomic<std::thread::id>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<IOProc>::is_always_lock_free);

std::uint32_t DirectionInfo::TotalChannels() const {
  std::uint32_t n = 0;
  for (const StreamInfo& s : streams) n += s.channels;
  return n;
}

void DirectionInfo::AddChannelNames(std::string_view label, std::uint32_t count) {
  for (std::uint32_t i = 1; i <= count; ++i)
    channel_names.push_back(std::string(label) + " " + std::to_string(i));
}

bool DeviceInfo::SupportsRate(double rate) const {
  if (!(rate > 0)) return false;
  for (const AudioValueRange& r : sample_rates) {
    if (rate >= r.mMinimum - 1e-6 && rate <= r.mMaximum + 1e-6) return true;
  }
  return false;
}

Device::Device(DeviceInfo info) : info_(std::move(info)) {}

Device::~Device() {
  delete buffers_.exchange(nullptr);
}

DeviceInfo Device::Info() const {
  std::lock_guard lock(mutex_);
  return info_;
}

std::string Device::Name() const {
  std::lock_guard lock(mutex_);
  return info_.name;
}

std::string Device::UID() const {
  std::lock_guard lock(mutex_);
  return info_.uid;
}

double Device::NominalRate() const {
  std::lock_guard lock(mutex_);
  return info_.nominal_rate;
}

std::uint32_t Device::FrameSize() const {
  std::lock_guard lock(mutex_);
  return info_.frame_size;
}

std::uint32_t Device::Channels(Direction d) const {
  std::lock_guard lock(mutex_);
  return info_.dir(d).TotalChannels();
}

std::vector<StreamID> Device::Streams(Direction d) const {
  std::lock_guard lock(mutex_);
  return stream_ids_[static_cast<int>(d)];
}

void Device::ClearChannels(float* const* channels, std::uint32_t count,
                           std::uint32_t frames) noexcept {
  for (std::uint32_t c = 0; c < count; ++c) std::memset(channels[c], 0, frames * sizeof(float));
}

base::HostTime Device::HostTimeAtSample(base::HostTime start, std::int64_t sample,
                                        double rate) noexcept {
  return start +
         static_cast<base::HostTime>(std::llround(static_cast<double>(sample) * 1e9 / rate));
}

bool Device::OnIOThread() const {
  return cycle_thread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

// ---------------------------------------------------------------------------
// Attachment to a system.

void Device::Attach(System* system, DeviceID id) {
  id_.store(id);
  system_.store(system);
  notifier_.store(system ? &system->notifier() : nullptr);
  SyncStreamIDs();
}

bool Device::Unplug() {
  std::lock_guard engine(engine_mutex_);
  alive_.store(false);
  for (ProcSlot& slot : procs_) slot.started.store(false);
  hardware_starts_ = 0;
  const bool was_running = running_.exchange(false);
  if (engine_running_) {
    StopEngine();
    engine_running_ = false;
  }
  Publish(nullptr);
  OnRemoved();
  return was_running;
}

void Device::Detach() {
  notifier_.store(nullptr);
  system_.store(nullptr);
}

void Device::Shutdown() {
  std::lock_guard engine(engine_mutex_);
  for (ProcSlot& slot : procs_) slot.started.store(false);
  hardware_starts_ = 0;
  running_.store(false);
  if (engine_running_) {
    StopEngine();
    engine_running_ = false;
  }
  Publish(nullptr);
}

void Device::SyncStreamIDs() {
  System* sys = system_.load();
  std::lock_guard lock(mutex_);
  for (int d = 0; d < 2; ++d) {
    const std::size_t want = info_.dir(static_cast<Direction>(d)).streams.size();
    auto& ids = stream_ids_[d];
    if (ids.size() > want) ids.resize(want);
    while (ids.size() < want) ids.push_back(sys ? sys->AllocateObjectID() : 0);
  }
}

// ---------------------------------------------------------------------------
// Events.

void Device::PostEvent(PropertyID property, Section section, std::uint32_t channel) {
  if (Notifier* n = notifier_.load()) {
    n->Post({Event::Kind::kDevice, section, id(), channel, property});
  }
}

void Device::NotifyPropertyChanged(PropertyID property, Section section, std::uint32_t channel) {
  PostEvent(property, section, channel);
}

void Device::ReportOverload() noexcept {
  overloads_.fetch_add(1, std::memory_order_relaxed);
  if (Notifier* n = notifier_.load()) {
    n->PostFromRealtime(
        {Event::Kind::kDevice, Section::kGlobal, id(), 0, prop::kProcessorOverload});
  }
}

void Device::PostBackendEvent(PropertyID what) noexcept {
  if (Notifier* n = notifier_.load()) {
    n->PostFromRealtime({Event::Kind::kBackend, Section::kGlobal, id(), 0, what});
  }
}

void Device::EngineFinished() noexcept {
  if (running_.exchange(false)) {
    if (Notifier* n = notifier_.load()) {
      n->PostFromRealtime({Event::Kind::kDevice, Section::kGlobal, id(), 0, prop::kIsRunning});
    }
  }
}

void Device::PostDiff(const DeviceInfo& a, const DeviceInfo& b) {
  const Section g = Section::kGlobal;
  if (a.name != b.name) {
    PostEvent(prop::kDeviceName, g, 0);
    PostEvent(prop::kName, g, 0);
  }
  if (a.manufacturer != b.manufacturer) PostEvent(prop::kManufacturer, g, 0);
  if (a.uid != b.uid) PostEvent(prop::kDeviceUID, g, 0);
  if (a.model_uid != b.model_uid) PostEvent(prop::kModelUID, g, 0);
  if (a.transport_type != b.transport_type) PostEvent(prop::kTransportType, g, 0);
  if (a.hidden != b.hidden) PostEvent(prop::kIsHidden, g, 0);
  if (a.nominal_rate != b.nominal_rate) PostEvent(prop::kNominalSampleRate, g, 0);
  if (a.sample_rates.size() != b.sample_rates.size() ||
      !std::equal(a.sample_rates.begin(), a.sample_rates.end(), b.sample_rates.begin(),
                  [](const AudioValueRange& x, const AudioValueRange& y) {
                    return x.mMinimum == y.mMinimum && x.mMaximum == y.mMaximum;
                  }))
    PostEvent(prop::kAvailableNominalSampleRates, g, 0);
  if (a.frame_size != b.frame_size) PostEvent(prop::kBufferFrameSize, g, 0);
  if (a.frame_size_range.mMinimum != b.frame_size_range.mMinimum ||
      a.frame_size_range.mMaximum != b.frame_size_range.mMaximum)
    PostEvent(prop::kBufferFrameSizeRange, g, 0);
  if (a.io_cycle_usage != b.io_cycle_usage) PostEvent(prop::kIOCycleUsage, g, 0);

  for (Direction d : {Direction::kOutput, Direction::kInput}) {
    const DirectionInfo& x = a.dir(d);
    const DirectionInfo& y = b.dir(d);
    const Section s = SectionOf(d);
    if (x.streams != y.streams) {
      PostEvent(prop::kStreamConfiguration, s, 0);
      if (x.streams.size() != y.streams.size()) PostEvent(prop::kStreams, s, 0);
      bool options = x.streams.size() != y.streams.size();
      for (std::size_t i = 0; !options && i < x.streams.size(); ++i)
        options = x.streams[i].channel_options != y.streams[i].channel_options;
      if (options) PostEvent(prop::kStreamFormats, s, 0);
    }
    if (x.streams != y.streams || a.nominal_rate != b.nominal_rate) {
      if (!y.streams.empty()) PostEvent(prop::kStreamFormat, s, 0);
    }
    if (x.latency != y.latency) PostEvent(prop::kLatency, s, 0);
    if (x.safety_offset != y.safety_offset) PostEvent(prop::kSafetyOffset, s, 0);
    if (x.can_be_default != y.can_be_default) PostEvent(prop::kCanBeDefault, s, 0);
    const std::size_t names = std::max(x.channel_names.size(), y.channel_names.size());
    for (std::size_t i = 0; i < names; ++i) {
      const std::string none;
      const std::string& p = i < x.channel_names.size() ? x.channel_names[i] : none;
      const std::string& q = i < y.channel_names.size() ? y.channel_names[i] : none;
      if (p != q) PostEvent(prop::kChannelName, s, static_cast<std::uint32_t>(i + 1));
    }
    for (const auto& [ch, v] : y.volumes) {
      auto it = x.volumes.find(ch);
      if (it == x.volumes.end() || it->second != v) PostEvent(prop::kVolumeScalar, s, ch);
    }
    for (const auto& [ch, v] : x.volumes) {
      if (!y.volumes.count(ch)) PostEvent(prop::kVolumeScalar, s, ch);
    }
    if (x.volume_db_range.mMinimum != y.volume_db_range.mMinimum ||
        x.volume_db_range.mMaximum != y.volume_db_range.mMaximum)
      PostEvent(prop::kVolumeRangeDecibels, s, 0);
    if (x.data_source != y.data_source) PostEvent(prop::kDataSource, s, 0);
    if (x.data_sources != y.data_sources) PostEvent(prop::kDataSources, s, 0);
  }
}

// ---------------------------------------------------------------------------
// Configuration.

std::unique_ptr<IOBuffers> Device::MakeBuffers(const DeviceInfo& info) const {
  auto b = std::make_unique<IOBuffers>();
  b->rate = info.nominal_rate;
  b->capacity = std::max<std::uint32_t>(1, BufferCapacity(info));
  b->input_safety_offset = info.input.safety_offset;
  b->output_safety_offset = info.output.safety_offset;
  b->input.Build(info.input.streams, b->capacity);
  b->output.Build(info.output.streams, b->capacity);
  b->mix.Build(info.output.streams, b->capacity);
  return b;
}

void Device::Publish(std::unique_ptr<IOBuffers> next) {
  if (next) {
    io_rate_.store(next->rate, std::memory_order_release);
    io_frames_.store(FrameSize(), std::memory_order_release);
  }
  // Sequentially consistent with the cycle's bracket: either the cycle that
  // may hold the old buffers is seen running, or it sees the new ones.
  IOBuffers* old = buffers_.exchange(next.release());
  if (old) {
    WaitForCycleBoundary();
    delete old;
  }
}

void Device::WaitForCycleBoundary() const {
  if (OnIOThread()) return;
  const std::uint64_t s = cycle_seq_.load();
  if ((s & 1) == 0) return;
  while (cycle_seq_.load() == s) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

Status Device::ChangeInfo(const std::function<Status(DeviceInfo&)>& edit, bool from_client) {
  if (OnIOThread()) return kIllegalOperationError;
  std::lock_guard engine(engine_mutex_);
  DeviceInfo before = Info();
  DeviceInfo after = before;
  if (Status st = edit(after); st != kNoError) return st;
  if (from_client) {
    if (after.nominal_rate != before.nominal_rate) {
      if (Status st = CanApplyRate(after.nominal_rate); st != kNoError) return st;
    }
    if (after.frame_size != before.frame_size) {
      if (Status st = CanApplyFrameSize(after.frame_size); st != kNoError) return st;
    }
  }
  const bool layout = after.nominal_rate != before.nominal_rate ||
                      after.frame_size != before.frame_size ||
                      after.input.streams != before.input.streams ||
                      after.output.streams != before.output.streams ||
                      after.input.safety_offset != before.input.safety_offset ||
                      after.output.safety_offset != before.output.safety_offset;
  {
    std::lock_guard lock(mutex_);
    info_ = after;
  }
  SyncStreamIDs();
  Status result = kNoError;
  if (engine_running_ && layout) {
    if (RestartOnReconfigure()) {
      StopEngine();
      Publish(MakeBuffers(after));
      result = StartEngine();
      if (result != kNoError) {
        engine_running_ = false;
        Publish(nullptr);
        if (running_.exchange(false)) PostEvent(prop::kIsRunning, Section::kGlobal, 0);
      }
    } else {
      Publish(MakeBuffers(after));
    }
  }
  PostDiff(before, after);
  return result;
}

// ---------------------------------------------------------------------------
// I/O procs and the engine.

Device::ProcSlot* Device::FindSlot(IOProc proc) {
  for (ProcSlot& slot : procs_)
    if (proc && slot.proc.load() == proc) return &slot;
  return nullptr;
}

bool Device::AnyProcStarted() const noexcept {
  for (const ProcSlot& slot : procs_)
    if (slot.started.load() && slot.proc.load()) return true;
  return false;
}

Status Device::AddIOProc(IOProc proc, void* client_data) {
  if (!proc || OnIOThread()) return kIllegalOperationError;
  std::lock_guard engine(engine_mutex_);
  if (!alive_.load()) return kBadDeviceError;
  if (FindSlot(proc)) return kIllegalOperationError;
  for (ProcSlot& slot : procs_) {
    if (slot.proc.load() == nullptr) {
      slot.started.store(false);
      slot.client.store(client_data, std::memory_order_release);
      slot.proc.store(proc, std::memory_order_release);
      return kNoError;
    }
  }
  return kUnspecifiedError;  // every slot is taken
}

Status Device::RemoveIOProc(IOProc proc) {
  if (OnIOThread()) return kIllegalOperationError;
  std::lock_guard engine(engine_mutex_);
  ProcSlot* slot = FindSlot(proc);
  if (!slot) return kIllegalOperationError;
  slot->started.store(false);
  slot->proc.store(nullptr);
  WaitForCycleBoundary();
  slot->client.store(nullptr);
  ProcsChanged();
  StopIfIdleLocked();
  return kNoError;
}

Status Device::StartLocked() {
  Publish(MakeBuffers(Info()));
  sample_time_.store(0);
  last_time_.Store({});
  running_.store(true);
  if (Status st = StartEngine(); st != kNoError) {
    running_.store(false);
    Publish(nullptr);
    return st;
  }
  engine_running_ = true;
  PostEvent(prop::kIsRunning, Section::kGlobal, 0);
  return kNoError;
}

void Device::StopIfIdleLocked() {
  if (!engine_running_ || hardware_starts_ > 0 || AnyProcStarted()) return;
  StopEngine();
  engine_running_ = false;
  const bool was_running = running_.exchange(false);
  Publish(nullptr);
  if (was_running) PostEvent(prop::kIsRunning, Section::kGlobal, 0);
}

Status Device::Start(IOProc proc) {
  if (OnIOThread()) {
    // Inside a cycle only the proc's flag can change.
    ProcSlot* slot = FindSlot(proc);
    if (!slot) return kIllegalOperationError;
    slot->started.store(true);
    return kNoError;
  }
  std::lock_guard engine(engine_mutex_);
  if (!alive_.load()) return kBadDeviceError;
  ProcSlot* slot = nullptr;
  if (proc) {
    slot = FindSlot(proc);
    if (!slot) return kIllegalOperationError;
  }
  if (engine_running_ && !running_.load()) {
    // The backend finished by itself (a render reached its end).
    StopEngine();
    engine_running_ = false;
    Publish(nullptr);
  }
  const bool was_started = slot ? slot->started.exchange(true) : false;
  if (!slot) ++hardware_starts_;
  if (!engine_running_) {
    if (Status st = StartLocked(); st != kNoError) {
      if (slot)
        slot->started.store(was_started);
      else
        --hardware_starts_;
      return st;
    }
  }
  ProcsChanged();
  return kNoError;
}

Status Device::Stop(IOProc proc) {
  if (OnIOThread()) {
    ProcSlot* slot = FindSlot(proc);
    if (!slot) return kIllegalOperationError;
    slot->started.store(false);
    return kNoError;
  }
  std::lock_guard engine(engine_mutex_);
  if (proc) {
    ProcSlot* slot = FindSlot(proc);
    if (!slot) return kIllegalOperationError;
    slot->started.store(false);
    WaitForCycleBoundary();
  } else if (hardware_starts_ > 0) {
    --hardware_starts_;
  }
  if (!alive_.load()) return kBadDeviceError;
  ProcsChanged();
  StopIfIdleLocked();
  return kNoError;
}

Status Device::GetCurrentTime(AudioTimeStamp* out) const {
  if (!out) return kIllegalOperationError;
  if (!alive_.load()) return kBadDeviceError;
  if (!running_.load()) return kNotRunningError;
  const auto [sample, host, rate] = last_time_.Load();
  const base::HostTime now = base::ProcessClock().Now();
  double t = static_cast<double>(sample);
  if (rate > 0 && now > host) t += static_cast<double>(now - host) * rate * 1e-9;
  *out = AudioTimeStamp{};
  out->mSampleTime = rate > 0 ? std::floor(t) : 0.0;
  out->mHostTime = now;
  out->mRateScalar = 1.0;
  out->mFlags = kTimeStampSampleHostTimeValid | kTimeStampRateScalarValid;
  return kNoError;
}

// ---------------------------------------------------------------------------
// The cycle (I/O thread).

IOBuffers* Device::BeginCycle() noexcept {
  cycle_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  cycle_seq_.fetch_add(1);  // odd: inside; ordered before the started flags are read
  return buffers_.load();   // sequentially consistent, as Publish's exchange
}

void Device::EndCycle(std::uint32_t frames, base::HostTime host_time) noexcept {
  const std::int64_t s = sample_time_.load(std::memory_order_relaxed);
  last_time_.Store({s, host_time, io_rate_.load(std::memory_order_relaxed)});
  sample_time_.store(s + frames, std::memory_order_relaxed);
  cycles_.fetch_add(1, std::memory_order_relaxed);
  cycle_seq_.fetch_add(1);
  cycle_thread_.store(std::thread::id(), std::memory_order_relaxed);
}

void Device::ProcessCycle(IOBuffers& b, std::uint32_t frames, base::HostTime host_time) noexcept {
  const std::int64_t s = sample_time_.load(std::memory_order_relaxed);
  const double ns_per_frame = b.rate > 0 ? 1e9 / b.rate : 0.0;
  auto stamp = [&](AudioTimeStamp& ts, std::int64_t delta) {
    ts = AudioTimeStamp{};
    ts.mSampleTime = static_cast<double>(s + delta);
    const double host = static_cast<double>(host_time) + static_cast<double>(delta) * ns_per_frame;
    ts.mHostTime = host > 0 ? static_cast<std::uint64_t>(host) : 0;
    ts.mRateScalar = 1.0;
    ts.mFlags = kTimeStampSampleHostTimeValid | kTimeStampRateScalarValid;
  };
  AudioTimeStamp now, input_time, output_time;
  stamp(now, 0);
  // The input just captured ended now; the output is heard after it.
  stamp(input_time, -static_cast<std::int64_t>(frames + b.input_safety_offset));
  stamp(output_time, static_cast<std::int64_t>(frames + b.output_safety_offset));

  b.input.Prepare(frames);
  b.input.DeviceToClient(frames);
  b.output.Prepare(frames);
  b.output.ClearClient(frames);

  const DeviceID device = id_.load(std::memory_order_relaxed);
  const base::HostTime t0 = base::ProcessClock().Now();
  bool first = true;
  for (ProcSlot& slot : procs_) {
    IOProc proc = slot.proc.load(std::memory_order_acquire);
    if (!proc || !slot.started.load()) continue;
    void* client = slot.client.load(std::memory_order_acquire);
    if (first) {
      proc(device, &now, b.input.list(), &input_time, b.output.list(), &output_time, client);
      first = false;
    } else {
      // Every further proc writes its own cleared buffers, summed after.
      b.mix.Prepare(frames);
      b.mix.ClearClient(frames);
      proc(device, &now, b.input.list(), &input_time, b.mix.list(), &output_time, client);
      b.output.AddClient(b.mix, frames);
    }
    b.input.Prepare(frames);  // a proc may have touched the list it was given
  }
  const base::HostTime t1 = base::ProcessClock().Now();
  b.output.ClientToDevice(frames);

  if (ns_per_frame > 0) {
    const double period = static_cast<double>(frames) * ns_per_frame;
    const double spent = t1 > t0 ? static_cast<double>(t1 - t0) : 0.0;
    const float load = static_cast<float>(spent / period);
    const float prev = load_.load(std::memory_order_relaxed);
    load_.store(std::max(load, prev * 0.98f), std::memory_order_relaxed);
  }
}

}  // namespace pdx::audio
