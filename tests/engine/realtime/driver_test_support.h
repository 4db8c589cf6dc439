// A scripted driver for the tests of the driver records, channel control,
// driver start and stop, the monitor and the driver's files: it is never
// opened on a device; it answers queries from a table, records every
// operation the engine calls, and keeps its running and playing state and
// its registered files the way the engine expects a driver to.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "environment/driver_records.h"
#include "realtime/audio_driver.h"
#include "realtime/audio_files.h"
#include "realtime/core_audio_driver.h"
#include "realtime/driver_objects.h"
#include "realtime/engine_neighbours.h"
#include "realtime_test_support.h"

namespace pdx::testing {

// One operation the engine called.
struct DriverCall {
  std::string op;
  std::vector<std::int64_t> args;
  bool operator==(const DriverCall&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const DriverCall& c) {
  o << c.op << "(";
  for (std::size_t i = 0; i < c.args.size(); ++i) o << (i ? ", " : "") << c.args[i];
  return o << ")";
}

class FakeTrackObject : public AudioTrackObject {
 public:
  explicit FakeTrackObject(int* live) : live_(live) { ++*live_; }
  ~FakeTrackObject() override { --*live_; }
  std::int32_t InitRegionKey(EngineChannel* c) override {
    channel = c;
    return init_result;
  }
  std::int32_t InitRecordKey(EngineChannel*) override { return init_result; }
  std::int32_t SetVolume(std::int32_t v, std::uint32_t fine) override {
    calls.push_back({"SetVolume", {v, static_cast<std::int64_t>(fine)}});
    return result;
  }
  std::int32_t SetPan(std::int32_t pan, std::int32_t mode) override {
    calls.push_back({"SetPan", {pan, mode}});
    return result;
  }
  std::int32_t SetInputFormat(std::int32_t value) override {
    calls.push_back({"SetInputFormat", {value}});
    return 0;
  }
  EngineChannel* channel = nullptr;
  std::int32_t init_result = 0;
  std::int32_t result = 0;
  std::vector<DriverCall> calls;

 private:
  int* live_;
};

// Makes the fake's parts once; shared by the plain and the device-layer
// fakes below.
template <typename Base>
class ScriptedDriver : public Base {
 public:
  ScriptedDriver() { this->driver_type = 1; }
  ~ScriptedDriver() override {
    if (destroyed) *destroyed = true;
  }

  // --- what the engine sees ---
  // Opens nothing: the counts come from the answer table.
  std::int32_t Open(std::int32_t argument) override {
    log.push_back({"Open", {argument}});
    return open_result;
  }
  std::int32_t Activate() override {
    log.push_back({"Start", {}});
    if (start_result == 0) running = true;
    return start_result;
  }
  std::int32_t Deactivate() override {
    log.push_back({"Stop", {}});
    running = false;
    playing = false;
    return stop_result;
  }
  bool IsActive() override { return running; }
  void StartPlayback(std::int32_t quiet) override {
    log.push_back({"Prime", {quiet}});
    primed = true;
  }
  std::int32_t StartTransport() override {
    log.push_back({"StartPlayback", {}});
    if (start_playback_result == 0 && running) playing = true;
    return start_playback_result;
  }
  std::int32_t StopTransport(std::int32_t offline) override {
    log.push_back({"StopPlayback", {offline}});
    playing = false;
    return 0;
  }
  bool IsRunning() override { return playing; }
  void SetDeviceRunning(std::int32_t on) override {
    log.push_back({"Monitoring", {on}});
    monitoring = on;
  }
  std::int32_t GetProperty(std::int32_t selector) override {
    if (selector == 14 && !rates.empty()) return static_cast<std::int32_t>(rates.size());
    auto it = answers.find(selector);
    return it == answers.end() ? 0 : it->second;
  }
  std::int32_t SetProperty(std::int32_t selector, std::int32_t value) override {
    log.push_back({"SetOption", {selector, value}});
    return 0;
  }
  std::int32_t GetSupportedSampleRate(std::int32_t n) override {
    return n >= 0 && n < static_cast<std::int32_t>(rates.size())
               ? rates[static_cast<std::size_t>(n)]
               : 0;
  }
  std::int32_t SetSampleRate(std::int32_t hz) override {
    log.push_back({"SetSampleRate", {hz}});
    if (set_rate_result == 0) current_rate = hz;
    return set_rate_result;
  }
  std::int32_t GetSampleRate() override { return current_rate; }
  std::int32_t SetSampleRateOffset(std::int32_t delta) override {
    log.push_back({"Deviation", {delta}});
    return deviation_result;
  }
  std::int32_t SetBidirectionalMode(std::int32_t on) override {
    log.push_back({"ExternalSync", {on}});
    return sync_result;
  }
  std::int32_t SetPositionOffset(std::int32_t p) override {
    log.push_back({"SetPosition", {p}});
    position = p;
    return 0;
  }
  std::int32_t GetPosition() override { return position; }
  void SetTempo(double bpm) override {
    log.push_back({"Tempo", {static_cast<std::int64_t>(bpm * 100)}});
  }
  std::int32_t Idle(std::int32_t on) override {
    log.push_back({"PreFader", {on}});
    return 0;
  }
  std::int32_t CanRecord() override { return accepts_volume ? 1 : 0; }
  // The preload: reports its progress twice, then answers.
  std::int32_t RenderOffline(OfflineRenderProc progress, void* context,
                             std::int32_t count) override {
    log.push_back({"Preload", {count}});
    for (int i = 0; i < 2; ++i)
      if (progress(512, count, context) != 0) return -128;
    return 0;
  }
  std::int32_t SetRecordArmed() override {
    log.push_back({"Arm", {}});
    return arm_result;
  }
  std::int32_t ClearRecordArmed() override {
    log.push_back({"Disarm", {}});
    return 0;
  }
  std::uint32_t GetChannelLevel(std::int32_t kind, std::int32_t index, std::int32_t sp) override {
    log.push_back({"Meter", {kind, index, sp}});
    return static_cast<std::uint32_t>(100 * kind + 10 * index + sp);
  }

  // --- channel operations ---
  std::int32_t SetStreamFormatMode(std::int32_t k, std::int32_t i, std::int32_t v) override {
    log.push_back({"Param", {k, i, v}});
    return 0;
  }
  std::int32_t SetChannelParameter(std::int32_t k, std::int32_t i, std::int32_t sel,
                                   std::int32_t v) override {
    log.push_back({"Param" + std::to_string(sel), {k, i, v}});
    return 0;
  }
  std::int32_t GetChannelProperty(std::int32_t k, std::int32_t i, std::int32_t sel) override {
    if (sel == 263) return playing_file ? 1 : 0;
    if (sel == 258) return k == 3 ? (0x20000 | i) : 0;
    return 0;
  }
  std::int32_t SetChannelInput(std::int32_t k, std::int32_t i, const void* source) override {
    const auto* s = static_cast<const ChannelInputSource*>(source);
    log.push_back({"Input", {k, i, s->kind, s->index, s->bus_count}});
    return 0;
  }
  std::int32_t SetStreamOutput(std::int32_t k, std::int32_t i, std::int32_t a,
                               std::int32_t b) override {
    log.push_back({"Output", {k, i, a, b}});
    return output_result;
  }
  std::int32_t SetChannelVolume(std::int32_t k, std::int32_t i, std::int32_t l,
                                std::int32_t r) override {
    log.push_back({"Gain", {k, i, static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(r)}});
    return gain_result;
  }
  std::int32_t SetChannelGainFactor(std::int32_t k, std::int32_t i, double v) override {
    log.push_back({"Expression", {k, i, static_cast<std::int64_t>(v * 1000000)}});
    return 0;
  }
  std::int32_t SetChannelSend(std::int32_t k, std::int32_t i, std::int32_t s, std::int32_t a,
                              std::int32_t b, std::int32_t f) override {
    log.push_back({"Send", {k, i, s, a, b, f}});
    return 0;
  }
  std::int32_t SetChannelSendLevel(std::int32_t k, std::int32_t i, std::int32_t s, std::int32_t l,
                                   std::int32_t r) override {
    log.push_back({"SendLevel", {k, i, s, l, r}});
    return 0;
  }
  std::int32_t SetStreamActiveFlag(std::int32_t k, std::int32_t i, std::int32_t on) override {
    log.push_back({"OnOff", {k, i, on}});
    return 0;
  }
  std::int32_t SetChannelWord(std::int32_t k, std::int32_t i, std::int32_t v) override {
    log.push_back({"Attach", {k, i, v}});
    return 0;
  }
  void* AddChannel(std::int32_t index) override {
    if (index >= track_limit) return nullptr;
    auto* t = new FakeTrackObject(&live_tracks);
    if (index == failing_track_init) t->init_result = -108;
    return static_cast<AudioTrackObject*>(t);
  }
  std::int32_t RemoveChannel(void* handle) override {
    if (!handle) return -1;
    delete static_cast<AudioTrackObject*>(handle);
    return 0;
  }

  // --- files ---
  std::int32_t OpenAudioFile(const void* location, AudioFileEntry** out, std::int32_t,
                             std::int32_t) override {
    log.push_back({"AddFile", {}});
    if (out) *out = nullptr;
    if (add_file_result != 0) return add_file_result;
    auto* f = new AudioFileEntry;
    std::memcpy(f->location.data(), location, f->location.size());
    f->next = this->globals->OpenAudioFiles;
    this->globals->OpenAudioFiles = f;
    if (out) *out = f;
    return 0;
  }
  std::int32_t RefreshAudioFile(AudioFileEntry*, void* table) override {
    const auto* b = static_cast<const std::uint8_t*>(table);
    tables.emplace_back(b ? std::vector<std::uint8_t>(b, b + 16) : std::vector<std::uint8_t>{});
    return 0;
  }
  std::int32_t ReadAudioFile(AudioFileEntry*, void* buffer, std::int64_t, std::int32_t n) override {
    if (read_result == 0) std::memset(buffer, 0x5A, static_cast<std::size_t>(n));
    return read_result;
  }
  std::int32_t LinkFileToRegion(AudioFileEntry* f, void* other) override {
    log.push_back({"Link", {f ? 1 : 0, other ? 1 : 0}});
    return 0;
  }

  // Calls whose name is `op`, in order.
  std::vector<DriverCall> Calls(const std::string& op) const {
    std::vector<DriverCall> out;
    for (const DriverCall& c : log)
      if (c.op == op) out.push_back(c);
    return out;
  }
  int Count(const std::string& op) const { return static_cast<int>(Calls(op).size()); }

  std::vector<DriverCall> log;
  std::map<std::int32_t, std::int32_t> answers;
  std::vector<std::int32_t> rates{44100, 48000};
  std::int32_t current_rate = 44100;
  bool running = false;
  bool playing = false;
  bool primed = false;
  bool playing_file = false;
  std::int32_t monitoring = 0;
  std::int32_t position = 0;
  bool accepts_volume = true;
  std::int32_t open_result = 0;
  std::int32_t start_result = 0;
  std::int32_t stop_result = 0;
  std::int32_t start_playback_result = 0;
  std::int32_t set_rate_result = 0;
  std::int32_t deviation_result = 0;
  std::int32_t sync_result = 0;
  std::int32_t arm_result = 0;
  std::int32_t output_result = 0;
  std::int32_t gain_result = 0;
  std::int32_t add_file_result = 0;
  std::int32_t read_result = 0;
  std::int32_t track_limit = 1000;
  std::int32_t failing_track_init = -1;
  int live_tracks = 0;
  bool* destroyed = nullptr;
  std::vector<std::vector<std::uint8_t>> tables;
};

using FakeDriver = ScriptedDriver<CAudioDriver>;

// Channel counts of a scripted driver's record.
struct DriverCounts {
  std::int16_t audio = 4, input = 2, aux = 2, inst = 2, output = 2, bus = 4, master = 1;
};

// A fresh engine with the scripted driver installed as driver type 1, the
// given channel counts and the channel arrays made.
class DriverRecordsTest : public EngineTest {
 protected:
  using Counts = DriverCounts;
  void TearDown() override {
    // The records own the driver: resetting the engine destroys it.
    EngineTest::TearDown();
  }
  FakeDriver* Install(DriverCounts n = DriverCounts{}, std::uint32_t capability = 0,
                      std::uint32_t features = 0xF0C) {
    auto* d = new FakeDriver;
    InstallAudioDriverObject(1, d);
    AudioDriverTypeInfo* r = GetDriverEngineRec(1);
    r->capability = capability;
    r->features = features;
    r->channel_counts = {};
    r->channel_counts[0] = n.audio;
    r->channel_counts[1] = n.input;
    r->channel_counts[2] = n.aux;
    r->channel_counts[3] = n.inst;
    r->channel_counts[4] = n.output;
    r->channel_counts[5] = n.bus;
    r->channel_counts[6] = n.master;
    r->channel_counts[8] = static_cast<std::int16_t>(n.audio / 2);
    r->channel_counts[9] = static_cast<std::int16_t>(n.input / 2);
    r->channel_counts[10] = static_cast<std::int16_t>(n.aux / 2);
    r->channel_counts[12] = static_cast<std::int16_t>(n.output / 2);
    r->channel_counts[13] = static_cast<std::int16_t>(n.bus / 2);
    r->bus_number_offset = n.output;
    CreateEngineChannelArrays(1, 1);
    return d;
  }
  AudioDriverTypeInfo* Rec() { return GetDriverEngineRec(1); }
};

}  // namespace pdx::testing
