// The audio driver object: one instance stands between the engine and one
// audio device. It owns what the real-time engine needs for that device:
// the stream tables, the stream buffers, the worker threads and processing
// slots, the error ring, the automation event pool, the open audio files
// and the device-independent settings. The device-specific part is the
// subclass CCoreAudioDriver; the engine reaches the object through its
// virtual operations (82 of them, in a fixed order) and a few non-virtual
// services.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "realtime/audio_cycle.h"
#include "realtime/automation_pool.h"
#include "realtime/deferred_tasks.h"
#include "realtime/engine_errors.h"
#include "realtime/processing_slots.h"
#include "realtime/realtime_state.h"
#include "realtime/stream.h"
#include "realtime/worker_threads.h"

namespace pdx {

struct CPLUGIN;
struct AudioFileEntry;
class CAudioDriverBase;

// Callbacks of the playback read scheduler: the regions of a track that
// overlap a range, and the record range of a channel (or null).
using RegionQueryProc = void* (*)(std::int32_t start, std::int32_t end, std::int32_t track);
using RecordQueryProc = const void* (*)(std::int32_t start, std::int32_t end, std::int32_t channel);
// The offline render callback: (position, frames, context) -> 0 to go on.
using OfflineRenderProc = std::int32_t (*)(std::int32_t position, std::int32_t frames,
                                           void* context);
// Stands in for the stream renderer of a slot block until streams render
// themselves: called for every stream of the slot's chain.
using StreamRenderHook = void (*)(CAudioDriver* driver, MDStream* stream, int slot,
                                  std::uint32_t position, std::uint32_t frames, std::uint32_t phase,
                                  void* context);

// The root interface: 79 operations, each with a trivial default.
class CAudioDriverBase {
 public:
  CAudioDriverBase() = default;
  CAudioDriverBase(const CAudioDriverBase&) = delete;
  CAudioDriverBase& operator=(const CAudioDriverBase&) = delete;

  /*  0 */ virtual std::int32_t Open(std::int32_t) { return 0; }
  /*  1 */ virtual std::int32_t Close() { return 0; }
  /*  2 */ virtual std::int32_t Dispose(CAudioDriverBase*) { return 0; }
  /*  3 */ virtual std::int32_t ServiceErrors() { return 0; }
  /*  4 */ virtual void SetTempo(double) {}
  /*  5 */ virtual std::int32_t GetChannelName(std::int32_t, std::int32_t, std::int32_t, char*) {
    return 0;
  }
  /*  6 */ virtual std::int32_t GetProperty(std::int32_t) { return 0; }
  /*  7 */ virtual std::int32_t SetProperty(std::int32_t, std::int32_t) { return 0; }
  /*  8 */ virtual std::int32_t GetSupportedSampleRate(std::int32_t) { return 0; }
  /*  9 */ virtual std::int32_t SetSampleRate(std::int32_t) { return 0; }
  /* 10 */ virtual std::int32_t GetSampleRate() { return 0; }
  /* 11 */ virtual std::int32_t SetSampleRateOffset(std::int32_t) { return 0; }
  /* 12 */ virtual std::int32_t SetBidirectionalMode(std::int32_t) { return 0; }
  /* 13 */ virtual std::int32_t Activate() { return 0; }
  /* 14 */ virtual std::int32_t Deactivate() { return 0; }
  /* 15 */ virtual bool IsActive() { return false; }
  /* 16 */ virtual void StartPlayback(std::int32_t) {}
  /* 17 */ virtual std::int32_t StartTransport() { return -1; }
  /* 18 */ virtual std::int32_t StopTransport(std::int32_t) { return -1; }
  /* 19 */ virtual bool IsRunning() { return false; }
  /* 20 */ virtual std::int32_t SetOwner(std::uint32_t) { return 0; }
  /* 21 */ virtual std::int32_t SetPositionOffset(std::int32_t) { return 0; }
  /* 22 */ virtual std::int32_t GetPosition() { return 0; }
  /* 23 */ virtual std::int32_t SetRange(std::int32_t, std::int32_t) { return 0; }
  /* 24 */ virtual std::int32_t SetRecordArmed() { return 0; }
  /* 25 */ virtual std::int32_t ClearRecordArmed() { return 0; }
  /* 26 */ virtual void SetPreRoll(std::int32_t) {}
  /* 27 */ virtual double GetRecordPeak() { return 0.0; }
  /* 28 */ virtual std::int32_t Idle(std::int32_t) { return 0; }
  /* 29 */ virtual std::uint32_t GetChannelLevel(std::int32_t, std::int32_t, std::int32_t) {
    return 0;
  }
  /* 30 */ virtual void SetDeviceRunning(std::int32_t) {}
  /* 31 */ virtual std::int32_t CanRecord() { return 0; }
  /* 32 */ virtual void SetRegionQuery(RegionQueryProc) {}
  /* 33 */ virtual void SetRecordQuery(RecordQueryProc) {}
  /* 34 */ virtual std::int32_t SetChannelRecordTarget(std::int32_t, std::int32_t, const void*) {
    return 0;
  }
  /* 35 */ virtual std::int32_t SetAuxiliaryPlugIn(std::int32_t, std::int32_t, const void*) {
    return 0;
  }
  /* 36 */ virtual std::int32_t SetStreamFormatMode(std::int32_t, std::int32_t, std::int32_t) {
    return 0;
  }
  /* 37 */ virtual std::int32_t InsertPlugIn(std::int32_t, std::int32_t, CPLUGIN*, std::int32_t) {
    return 0;
  }
  /* 38 */ virtual std::int32_t RemovePlugIn(std::int32_t, std::int32_t, CPLUGIN*) { return 0; }
  /* 39 */ virtual std::int32_t SetChannelDestination(std::int32_t, std::int32_t, std::int32_t) {
    return 0;
  }
  /* 40 */ virtual std::int32_t SetChannelInput(std::int32_t, std::int32_t, const void*) {
    return 0;
  }
  /* 41 */ virtual std::int32_t SetStreamOutput(std::int32_t, std::int32_t, std::int32_t,
                                                std::int32_t) {
    return 0;
  }
  /* 42 */ virtual std::int32_t SetChannelVolume(std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t) {
    return 0;
  }
  /* 43 */ virtual std::int32_t Reserved43() { return 0; }
  /* 44 */ virtual std::int32_t SetChannelGainFactor(std::int32_t, std::int32_t, double) {
    return 0;
  }
  /* 45 */ virtual std::int32_t SetChannelSend(std::int32_t, std::int32_t, std::int32_t,
                                               std::int32_t, std::int32_t, std::int32_t) {
    return 0;
  }
  /* 46 */ virtual std::int32_t SetChannelSendLevel(std::int32_t, std::int32_t, std::int32_t,
                                                    std::int32_t, std::int32_t) {
    return 0;
  }
  /* 47 */ virtual std::int32_t SetStreamActiveFlag(std::int32_t, std::int32_t, std::int32_t) {
    return 0;
  }
  /* 48 */ virtual std::int32_t SetChannelWord(std::int32_t, std::int32_t, std::int32_t) {
    return 0;
  }
  /* 49 */ virtual std::int32_t GetChannelProperty(std::int32_t, std::int32_t, std::int32_t) {
    return 0;
  }
  /* 50 */ virtual std::int32_t SetChannelParameter(std::int32_t, std::int32_t, std::int32_t,
                                                    std::int32_t) {
    return 0;
  }
  /* 51 */ virtual std::int32_t SetSoloChannel(std::int32_t, std::int32_t, std::int32_t) {
    return 0;
  }
  /* 52 */ virtual std::int32_t PutMidiEvent(std::int32_t, std::int32_t, const void*,
                                             std::int32_t) {
    return 0;
  }
  /* 53 */ virtual CPLUGIN* CreatePlugInObject(std::int32_t) { return nullptr; }
  /* 54 */ virtual std::int32_t ReleasePlugInObject(CPLUGIN*) { return 0; }
  /* 55 */ virtual std::int32_t PreparePlugIn(CPLUGIN**, std::int32_t, std::int32_t, std::int32_t,
                                              std::int32_t) {
    return 0;
  }
  /* 56 */ virtual void UnloadPlugIn(CPLUGIN*) {}
  /* 57 */ virtual std::int16_t CountAudioFiles() { return 0; }
  /* 58 */ virtual AudioFileEntry* GetAudioFile(std::int32_t) { return nullptr; }
  /* 59 */ virtual std::int32_t OpenAudioFile(const void*, AudioFileEntry**, std::int32_t,
                                              std::int32_t) {
    return 0;
  }
  /* 60 */ virtual std::int32_t CloseAudioFile(AudioFileEntry*) { return 0; }
  /* 61 */ virtual std::int32_t RefreshAudioFile(AudioFileEntry*, void*) { return 0; }
  /* 62 */ virtual std::int32_t Reserved62() { return 0; }
  /* 63 */ virtual std::int32_t OpenAudioFileForRecording(AudioFileEntry*) { return 0; }
  /* 64 */ virtual std::int32_t FinishRecordingFile(AudioFileEntry*) { return 0; }
  /* 65 */ virtual std::int32_t GetFileFormatByte(AudioFileEntry*) { return 0; }
  /* 66 */ virtual const void* GetFileSpec(AudioFileEntry*) { return nullptr; }
  /* 67 */ virtual void SetFileUserWord(AudioFileEntry*, std::uint32_t) {}
  /* 68 */ virtual std::uint32_t GetFileUserWord(AudioFileEntry*) { return 0; }
  /* 69 */ virtual std::int32_t ReadAudioFile(AudioFileEntry*, void*, std::int64_t, std::int32_t) {
    return 0;
  }
  /* 70 */ virtual std::int32_t Reserved70() { return -1; }
  /* 71 */ virtual std::int32_t LinkFileToRegion(AudioFileEntry*, void*) { return 0; }
  /* 72 */ virtual void AttachOverview(AudioFileEntry*, void*) {}
  /* 73 */ virtual std::int32_t DetachOverview(AudioFileEntry*) { return 0; }
  /* 74 */ virtual void* AddChannel(std::int32_t) { return nullptr; }
  /* 75 */ virtual std::int32_t RemoveChannel(void*) { return 0; }
  /* 76 */ virtual std::int32_t SetChannelInputMonitor(std::int32_t, std::int32_t) { return 0; }
  /* 77 */ virtual std::int32_t Reserved77() { return -1; }
  /* 78 */ virtual std::int32_t RenderOffline(OfflineRenderProc, void*, std::int32_t) { return 0; }
  /* 79, 80 */ virtual ~CAudioDriverBase() = default;
};


// The pipeline depth: the output stage's slot, 7, or 6 in live mode.
inline constexpr std::int32_t kPipelineDepthNormal = 7;
inline constexpr std::int32_t kPipelineDepthLive = 6;

// Three scratch buffers per slot and the cycle's own scratch.
struct SlotScratch {
  std::array<StreamBuffer*, 3> buffers{};
};

class CAudioDriver : public CAudioDriverBase {
 public:
  CAudioDriver();
  ~CAudioDriver() override;

  // --- virtual operations (slot numbers as in the root) ---
  std::int32_t Open(std::int32_t ring_factor) override;
  std::int32_t Close() override;
  std::int32_t Dispose(CAudioDriverBase* object) override;
  std::int32_t ServiceErrors() override;
  void SetTempo(double bpm) override;
  std::int32_t GetChannelName(std::int32_t kind, std::int32_t index, std::int32_t size,
                              char* buffer) override;
  std::int32_t GetProperty(std::int32_t selector) override;
  std::int32_t SetProperty(std::int32_t selector, std::int32_t value) override;
  std::int32_t GetSupportedSampleRate(std::int32_t n) override;
  std::int32_t SetSampleRate(std::int32_t hz) override;
  std::int32_t GetSampleRate() override;
  std::int32_t SetSampleRateOffset(std::int32_t delta) override;
  std::int32_t SetBidirectionalMode(std::int32_t flag) override;
  std::int32_t Activate() override;
  std::int32_t Deactivate() override;
  bool IsActive() override;
  void StartPlayback(std::int32_t reset_timings) override;
  std::int32_t StartTransport() override;
  std::int32_t StopTransport(std::int32_t flag) override;
  bool IsRunning() override;
  std::int32_t SetOwner(std::uint32_t word) override;
  std::int32_t SetPositionOffset(std::int32_t frames) override;
  std::int32_t GetPosition() override;
  std::int32_t SetRange(std::int32_t start, std::int32_t end) override;
  std::int32_t SetRecordArmed() override;
  std::int32_t ClearRecordArmed() override;
  void SetPreRoll(std::int32_t mode) override;
  double GetRecordPeak() override;
  std::int32_t Idle(std::int32_t meter_mode) override;
  std::uint32_t GetChannelLevel(std::int32_t kind, std::int32_t index,
                                std::int32_t channel) override;
  std::int32_t CanRecord() override;
  void SetRegionQuery(RegionQueryProc proc) override;
  void SetRecordQuery(RecordQueryProc proc) override;
  std::int32_t SetChannelRecordTarget(std::int32_t kind, std::int32_t index,
                                      const void* record) override;
  std::int32_t SetAuxiliaryPlugIn(std::int32_t kind, std::int32_t index,
                                  const void* descriptor) override;
  std::int32_t SetStreamFormatMode(std::int32_t kind, std::int32_t index,
                                   std::int32_t mode) override;
  std::int32_t InsertPlugIn(std::int32_t kind, std::int32_t index, CPLUGIN* plugin,
                            std::int32_t position) override;
  std::int32_t RemovePlugIn(std::int32_t kind, std::int32_t index, CPLUGIN* plugin) override;
  std::int32_t SetChannelDestination(std::int32_t kind, std::int32_t index,
                                     std::int32_t partner) override;
  std::int32_t SetChannelInput(std::int32_t kind, std::int32_t index, const void* source) override;
  std::int32_t SetStreamOutput(std::int32_t kind, std::int32_t index, std::int32_t first,
                               std::int32_t second) override;
  std::int32_t SetChannelVolume(std::int32_t kind, std::int32_t index, std::int32_t left,
                                std::int32_t right) override;
  std::int32_t SetChannelGainFactor(std::int32_t kind, std::int32_t index, double value) override;
  std::int32_t SetChannelSend(std::int32_t kind, std::int32_t index, std::int32_t send,
                              std::int32_t first, std::int32_t second, std::int32_t flags) override;
  std::int32_t SetChannelSendLevel(std::int32_t kind, std::int32_t index, std::int32_t send,
                                   std::int32_t left, std::int32_t right) override;
  std::int32_t SetStreamActiveFlag(std::int32_t kind, std::int32_t index,
                                   std::int32_t flag) override;
  std::int32_t SetChannelWord(std::int32_t kind, std::int32_t index, std::int32_t value) override;
  std::int32_t GetChannelProperty(std::int32_t kind, std::int32_t index,
                                  std::int32_t selector) override;
  std::int32_t SetChannelParameter(std::int32_t kind, std::int32_t index, std::int32_t selector,
                                   std::int32_t value) override;
  std::int32_t SetSoloChannel(std::int32_t kind, std::int32_t index, std::int32_t flag) override;
  std::int32_t PutMidiEvent(std::int32_t kind, std::int32_t index, const void* event,
                            std::int32_t mode) override;
  CPLUGIN* CreatePlugInObject(std::int32_t number) override;
  std::int32_t ReleasePlugInObject(CPLUGIN* object) override;
  std::int32_t PreparePlugIn(CPLUGIN** out, std::int32_t number, std::int32_t inputs,
                             std::int32_t outputs, std::int32_t configuration) override;
  void UnloadPlugIn(CPLUGIN* plugin) override;
  std::int16_t CountAudioFiles() override;
  AudioFileEntry* GetAudioFile(std::int32_t n) override;
  std::int32_t OpenAudioFile(const void* location, AudioFileEntry** out, std::int32_t file_ref,
                             std::int32_t flags) override;
  std::int32_t CloseAudioFile(AudioFileEntry* file) override;
  std::int32_t RefreshAudioFile(AudioFileEntry* file, void* stretch) override;
  std::int32_t OpenAudioFileForRecording(AudioFileEntry* file) override;
  std::int32_t FinishRecordingFile(AudioFileEntry* file) override;
  std::int32_t GetFileFormatByte(AudioFileEntry* file) override;
  const void* GetFileSpec(AudioFileEntry* file) override;
  void SetFileUserWord(AudioFileEntry* file, std::uint32_t word) override;
  std::uint32_t GetFileUserWord(AudioFileEntry* file) override;
  std::int32_t ReadAudioFile(AudioFileEntry* file, void* buffer, std::int64_t offset,
                             std::int32_t count) override;
  std::int32_t LinkFileToRegion(AudioFileEntry* file, void* region) override;
  void AttachOverview(AudioFileEntry* file, void* handle) override;
  std::int32_t DetachOverview(AudioFileEntry* file) override;
  void* AddChannel(std::int32_t index) override;
  std::int32_t RemoveChannel(void* handle) override;
  std::int32_t SetChannelInputMonitor(std::int32_t track, std::int32_t flag) override;
  std::int32_t RenderOffline(OfflineRenderProc callback, void* context,
                             std::int32_t length) override;
  /* 81 */ virtual std::int32_t GetDevicePosition();

  // --- non-virtual services ---
  // Kinds 0 to 5 with index 0 to 255 come from the table; other kinds
  // (taken modulo 8) and indices walk the kind's list.
  MDStream* FindStream(std::int32_t kind, std::int32_t index) const;
  // Keeps the lists (ordered by index, equal indices in insertion order)
  // and the table consistent. The driver owns an inserted stream.
  void InsertStream(MDStream* stream);
  void RemoveStreamEntry(MDStream* stream);
  // The first stream of a kind's list.
  MDStream* FirstStream(std::int32_t kind) const { return stream_lists[kind & 7]; }
  // The transport stopped while the device keeps running; 1 when the
  // device is started.
  std::int32_t EnterBackgroundRun();
  // The play position when play-back starts (from slot 0).
  void SetPlayPositionFromSlots();
  // Marks the plan changed (now = 0) or rebuilds it at once when changed
  // and switches the processing banks.
  void CommitChannelChanges(std::int32_t now);
  // The highest processing stage the worker count allows.
  std::int32_t HighestStage() const;
  // The playback preparation of the background run: primes the streams
  // and the slots; the transport state becomes -1.
  void PrepareBackgroundRun();
  // Posts a code into this driver's ring.
  std::int32_t PostError(std::int32_t code) noexcept { return error_ring.Post(code); }
  // Real-time counters of the cycle (tests and the load display).
  std::uint32_t CycleCount() const noexcept { return cycle_count.load(std::memory_order_relaxed); }
  // Frames from the run's origin to position p; negative before the start.
  std::int32_t SinceOrigin(std::uint32_t p) const noexcept {
    return SignedPosition(p - run_origin.load(std::memory_order_relaxed));
  }
  // The phase of position p in the stream rings (the ring length is set).
  std::uint32_t RingPhase(std::uint32_t p) const noexcept {
    return (p - run_origin.load(std::memory_order_relaxed)) % ring_length;
  }

  // ----------------------------------------------------------------------
  // Fields. The cycle and the slots read and write the atomics; everything
  // else is changed on the engine's control thread.
  std::shared_ptr<RealtimeEngineState> globals;

  std::uint32_t owner_word = 0;
  RegionQueryProc region_query = nullptr;
  RecordQueryProc record_query = nullptr;

  // Streams by kind (ordered by index) and the direct table of kinds 0-5.
  std::array<MDStream*, kStreamKindCount> stream_lists{};
  std::array<std::array<MDStream*, 256>, 6> stream_table{};
  std::array<MDStream*, kStreamPlanes> output_streams{};
  std::array<MDStream*, kStreamPlanes> monitor_streams{};
  std::array<std::uint32_t, 9> channel_masks{};
  MDStream* main_input_stream = nullptr;
  MDStream* special_instrument_stream = nullptr;
  MDStream* plugin_list = nullptr;
  MDStream* active_list = nullptr;
  MDStream* ordered_plan = nullptr;
  MDStream* read_list = nullptr;
  std::atomic<std::int32_t> plan_changed{0};
  std::atomic<std::int32_t> current_bank{0};
  // Per bank and slot: the first stream of the chain and the use count.
  std::array<std::array<std::atomic<MDStream*>, 8>, 2> bank_chains{};
  std::array<std::array<std::atomic<std::uint8_t>, 8>, 2> bank_use{};
  bool live_instrument_changed = false;
  // The last bank build moved an instrument into or out of the output stage.
  bool live_instrument_moved = false;
  // Rebuilds done, switches postponed because the idle bank stayed in use,
  // and whether the old bank was still in use after the last switch.
  std::int32_t rebuild_count = 0;
  std::int32_t postponed_switches = 0;
  bool old_bank_busy = false;
  // The next time (ticks) the balancer looks at the slots.
  std::uint32_t next_balance_check = 0;
  // Plug-ins and streams kept (never freed) because a slot might still
  // have used them when they were removed.
  std::int32_t leaked_plugins = 0;
  // The plug-ins counted in `leaked_plugins`: never freed while a slot of
  // this driver may still call them, released by `Close` once every
  // thread of the driver has stopped.
  std::vector<CPLUGIN*> kept_plugins;
  std::int32_t leaked_streams = 0;
  // The plan's working list (capacity kept across rebuilds).
  std::vector<MDStream*> plan_scratch;
  bool rebuild_at_start = false;

  // Buffer chains: pools and scratch buffers the driver owns.
  StreamBuffer* input_pool = nullptr;
  StreamBuffer* output_pool = nullptr;
  StreamBuffer* bus_pool = nullptr;
  StreamBuffer* instrument_pool = nullptr;
  StreamBuffer* track_pool = nullptr;
  StreamBuffer* input_scratch = nullptr;
  StreamBuffer* output_scratch = nullptr;
  StreamBuffer* slot0_scratch = nullptr;
  std::array<SlotScratch, kProcessingSlots> slot_scratch{};

  std::array<ProcessingSlot, kProcessingSlots> slots{};
  std::array<EngineWorkerSlot, kProcessingSlots> workers{};
  // Worker threads retired because they hung; joined by Close.
  std::vector<std::unique_ptr<WorkerThread>> retired_workers;

  // Disk requests: the open's 2048 blocks and the free and completed lists.
  std::unique_ptr<DiskRequest[]> request_blocks;
  DiskRequest* free_requests = nullptr;
  DiskRequest* completed_requests = nullptr;
  std::atomic<std::uint32_t> reads_issued{0};
  std::atomic<std::uint32_t> reads_completed{0};

  std::uint32_t device_buffer_size = 1024;
  std::atomic<std::uint32_t> play_position{0};
  std::uint32_t ring_length = 0;
  std::uint32_t meter_step = 0;
  std::int32_t preroll_length = 0;
  std::int32_t saved_preroll = 0;
  std::atomic<std::int32_t> preroll_mode{0};
  std::atomic<float> record_peak{0.0f};
  double bounce_peak = 0.0;
  std::array<std::int32_t, 3> plugin_family_counts{};
  std::int32_t hold_count = 2;
  // Track count, input channels, output channels, a fourth word, the
  // instrument stream count, a sixth and a seventh word.
  std::array<std::int32_t, 7> count_words{8, 2, 2, 0, 0, 0, 0};
  std::int32_t required_track_count = 8;
  std::int32_t bus_count = 32;
  std::int32_t extra_instrument_count = 0;
  std::int32_t routing_changes = 0;
  std::int32_t property18 = 1;
  std::atomic<std::int32_t> active{0};
  std::atomic<std::int32_t> transport_state{0};
  std::atomic<std::int32_t> synchronous_mode{0};
  std::atomic<std::int32_t> record_armed{0};
  std::atomic<std::int32_t> device_started{0};
  std::int32_t property27 = 0;
  std::atomic<std::int32_t> disk_overload_seen{0};
  std::int32_t max_channel_format = 5;
  std::int32_t sample_rate = 44100;
  std::int32_t nominal_sample_rate = 44100;
  std::int32_t effective_sample_rate = 0;
  std::int32_t range_start = 0;
  std::int32_t range_end = 0;
  std::int32_t position_offset = 0;
  std::int32_t previous_position_offset = 0;
  std::int32_t last_position = 0;
  std::int32_t ramp_length = 0;
  std::atomic<std::int32_t> bidirectional_mode{0};
  std::int32_t bidirectional_rate = 0;
  std::int32_t bidirectional_base = 0;
  std::int32_t bidirectional_origin = 0;
  // Byte 0: the flag byte in effect; byte 2: the ramp time (ms) the ramp
  // length was last computed from.
  std::array<std::uint8_t, 8> settings_bytes{};
  // The engine's audio settings record in use (the driver's own bytes
  // until the open is given the engine's).
  std::uint8_t* settings = nullptr;
  std::int32_t pipeline_depth = 0;
  std::int32_t driver_type = 0;
  std::int32_t latency_adjustment = 0;
  std::int32_t saved_latency_adjustment = 0;
  std::int32_t record_latency_offset = 0;
  std::int32_t playback_errors = 0;
  AudioCycleRecord offline_record;
  float tempo = 120.0f;
  EngineErrorRing error_ring;
  std::atomic<std::int32_t> output_overruns{0};
  std::array<std::int32_t, 33> supported_rates{};  // count, then up to 32 rates
  std::array<AutomationNode*, kAutomationLists> automation_heads{};
  std::array<AutomationNode*, kAutomationLists> automation_tails{};
  std::unique_ptr<AutomationNode[]> automation_nodes;
  // Serialises the producers that take nodes (never an audio thread).
  std::atomic_flag automation_take_lock = ATOMIC_FLAG_INIT;
  // The driver's time-base stamp (compared with the engine's) and its
  // offline state (1: changes are not queued).
  std::atomic<std::int32_t> time_base_stamp{0};
  std::atomic<std::int32_t> offline_state{0};
  // The engine's MIDI reset options (bits of instrument_midi.h): 0 until
  // the engine's set-up copies its MIDI preferences here (installed by the
  // engine set-up).
  std::uint32_t midi_reset_options = 0;
  // Raised when a plug-in's bypass changed the plan.
  std::atomic<std::int32_t> plugin_changed{0};
  std::int32_t trace_overloads = 0;
  std::int32_t solo_track = -1;
  std::int32_t solo_stream = -1;
  // The plug-in host's shared host and Audio Unit host handles: null until
  // the plug-in host exists (nothing uses them before).
  void* shared_plugin_host = nullptr;
  void* audio_unit_host_info = nullptr;

  // Where a run's positions and sample counters start when it is prepared:
  // 0. Test seam, set by tests only (before Activate): a run that starts
  // further on behaves as if the device had counted that many frames.
  std::uint32_t first_position = 0;
  // The origin of the current run: positions before it lie before the
  // start (pre-roll), and ring phases count from it. The cycle moves it on
  // in whole rings, so that it trails the output position by at most
  // kRunOriginHorizon frames: a run of any length, across any wrap, never
  // looks as if it were before its start, and ring phases stay continuous
  // where 2^32 is not a multiple of the ring length.
  std::atomic<std::uint32_t> run_origin{0};
  // The sample rate the cycle's wait budget is counted in (set with the
  // rate; the cycle reads it).
  std::atomic<std::int32_t> budget_rate{44100};

  // Cycle positions (written by the cycle; set to the run's origin by the
  // slot priming).
  std::atomic<std::uint32_t> input_position{0};
  std::atomic<std::uint32_t> latest_input_time{0};
  std::atomic<std::uint32_t> output_position{0};
  std::atomic<std::uint32_t> latest_output_time{0};
  std::atomic<std::uint32_t> read_window_start{0};
  std::atomic<std::uint32_t> read_window_trigger{0};
  std::atomic<std::uint32_t> read_window_end{0};
  std::atomic<std::uint32_t> requested_read_position{0};
  // Split-cycle scratch regions that may hold data of an earlier stream.
  std::array<bool, 2> scratch_dirty{};
  std::atomic<std::uint32_t> cycle_count{0};

  // Deferred tasks: record, bounce, read, and one spare record.
  DriverTask record_task;
  DriverTask bounce_task;
  DriverTask read_task;
  DriverTask spare_task;
  DeferredTaskService task_service;

  // Test and benchmark seam in place of the stream renderer.
  StreamRenderHook render_hook = nullptr;
  void* render_context = nullptr;

 protected:
  // What Close releases besides the streams (the open's chains).
  void FreeBufferChains();
  void DeleteStreams();
  void FreeAudioFileLists();
};

// Dispose: deletes the given driver (nothing for null).
std::int32_t DisposeAudioDriver(CAudioDriverBase* driver);

// The driver's buffer-set allocator and release (one block per set).
inline bool AllocateDriverCycleBuffers(AudioCycleRecord* record, std::uint32_t outputs,
                                       std::uint32_t inputs, std::uint32_t frames) {
  return AllocateCycleBuffers(record, outputs, inputs, frames);
}

// The channel mask of each channel format 0 to 8 (bit i: plane i carries a
// channel of that format).
inline constexpr std::array<std::uint32_t, 9> kChannelFormatMasks = {
    0x0, 0x1, 0x3, 0x33, 0xC3, 0x1B3, 0x1F3, 0x1BF, 0x7B3};

}  // namespace pdx
