// The engine's side of its audio drivers: one engine record per audio
// driver type (0 to 12) with the driver object while one is installed, the
// driver's capability and feature words, the channel counts per kind, the
// arrays of engine channels, the hooks the driver code calls back and the
// plug-in catalogue of the type. The records exist for the life of the
// engine state; only type 1 (our device layer: null, offline, JACK, ALSA)
// ever gets a driver object.
//
// These are in-memory records: they keep the documented field order, with
// pointer-sized fields where they hold pointers. They never reach a file.
//
// Threads: the records are changed on the main thread only while the
// drivers are suspended or stopped; the audio threads read them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pdx {

class CAudioDriver;
class CSong;
struct SAUCONFNODE;
struct SAUCONFSEND;
struct PluginCatalogEntry;
struct CPLUGIN;
struct AudioDriverTypeInfo;
struct EngineChannel;
struct EngineChannelLarge;
struct ChannelSend;
struct AudioFileEntry;
struct DriverNeighbourHooks;
struct AudioBinFile;

// A driver's handle of an audio file registered with it (null = none).
using DriverFileItem = AudioFileEntry*;

// --- driver types ---------------------------------------------------------

inline constexpr int kAudioDriverTypeCount = 13;
inline constexpr std::int16_t kCoreAudioDriverType = 1;

// --- channel kinds --------------------------------------------------------

// Letter codes: the low three bits are the kind index the driver is given,
// bit 3 marks a stereo pair, the low four bits select the count slot.
inline constexpr std::int32_t kChannelAudio = 64;     // '@'
inline constexpr std::int32_t kChannelInput = 65;     // 'A'
inline constexpr std::int32_t kChannelAux = 66;       // 'B'
inline constexpr std::int32_t kChannelInst = 67;      // 'C'
inline constexpr std::int32_t kChannelOutput = 68;    // 'D'
inline constexpr std::int32_t kChannelBus = 69;       // 'E'
inline constexpr std::int32_t kChannelMaster = 70;    // 'F'
inline constexpr std::int32_t kStereoPairOffset = 8;  // 72..77: pairs of 64..69

// The channel arrays of a record, in their order.
enum class ChannelArraySlot : int { kAudio = 0, kInput, kAux, kInst, kOutput, kBus, kMaster };
inline constexpr int kChannelArrayCount = 7;

// Count limits applied when a driver starts.
inline constexpr std::int16_t kMaxAudioChannels = 8;
inline constexpr std::int16_t kMaxAuxChannels = 256;
inline constexpr std::int16_t kMaxBusChannels = 32;
inline constexpr std::int16_t kMaxSends = 8;
inline constexpr std::int16_t kMaxPluginSlots = 127;

// The array slot of a mono kind 64..70 (-1 for anything else).
int ChannelArraySlotOfKind(std::int32_t kind) noexcept;
// True for the kinds whose channels are large (Audio, Inst).
bool IsLargeChannelKind(std::int32_t kind) noexcept;

// --- feature word bits ----------------------------------------------------

namespace driver_feature {
inline constexpr std::uint32_t kReadFiles = 0x1;            // query 19
inline constexpr std::uint32_t kQuery20 = 0x2;              // query 20
inline constexpr std::uint32_t kMultiChannelFiles = 0x4;    // always
inline constexpr std::uint32_t kAlways8 = 0x8;              // always
inline constexpr std::uint32_t kAnySampleRate = 0x10;       // query 15
inline constexpr std::uint32_t kExternalSync = 0x20;        // query 17
inline constexpr std::uint32_t kOutputFlag200 = 0x80;       // query 25
inline constexpr std::uint32_t kFiles16Bit = 0x100;         // always
inline constexpr std::uint32_t kFiles24Bit = 0x200;         // always
inline constexpr std::uint32_t kRecord24Bit = 0x400;        // always
inline constexpr std::uint32_t kWaveFiles = 0x800;          // always
inline constexpr std::uint32_t kPreFaderMetering = 0x1000;  // query 21
}  // namespace driver_feature

// --- hooks and handlers ---------------------------------------------------

// Hook 0: the meter level of one speaker of a channel.
using SpeakerQueryHook = std::int32_t (*)(AudioDriverTypeInfo* rec, SAUCONFNODE* channel,
                                          std::int32_t speaker);
// Hook 1: the monitoring mode while the drivers start.
using MonitorModeHook = std::int32_t (*)(AudioDriverTypeInfo* rec, std::int32_t punch_active);
// Hook 2: a send gets its destination from a send setting record.
using SendAssignHook = std::int32_t (*)(ChannelSend* send, SAUCONFNODE* source,
                                        const SAUCONFSEND* send_setting);
// Hooks 3 and 4: kept at their default.
using PlainDriverHook = std::int32_t (*)(AudioDriverTypeInfo* rec);

// A channel's value handler: what = 7 volume (value 0..127 plus a 32-bit
// fine volume), 10 pan, 11 expression; other numbers as the handler knows.
// 0 when the driver took the change.
using ChannelValueHandler = std::int32_t (*)(EngineChannel* channel, std::int32_t what,
                                             std::int32_t value, std::uint32_t fine);
// A channel's assignment handler: the source is the configuration record
// of the object that feeds the channel, or null.
using ChannelAssignmentHandler = std::int32_t (*)(EngineChannel* channel, SAUCONFNODE* source);
// A send's level handler.
using SendLevelHandlerFn = std::int32_t (*)(ChannelSend* send, std::int32_t what,
                                            std::int32_t value, std::uint32_t fine,
                                            std::int32_t extra);

// The defaults: every hook answers 0, every handler does nothing.
std::int32_t DefaultSpeakerQueryHook(AudioDriverTypeInfo*, SAUCONFNODE*, std::int32_t);
std::int32_t DefaultMonitorModeHook(AudioDriverTypeInfo*, std::int32_t);
std::int32_t DefaultSendAssignHook(ChannelSend*, SAUCONFNODE*, const SAUCONFSEND*);
std::int32_t DefaultPlainDriverHook(AudioDriverTypeInfo*);
std::int32_t NoOpValueHandler(EngineChannel*, std::int32_t, std::int32_t, std::uint32_t);
std::int32_t NoOpAssignmentHandler(EngineChannel*, SAUCONFNODE*);
std::int32_t NoOpSendLevelHandler(ChannelSend*, std::int32_t, std::int32_t, std::uint32_t,
                                  std::int32_t);

// --- objects the channels refer to ----------------------------------------

// The per-channel track object the driver makes for an Audio channel. Its
// operations, in order: two initialising operations (each given the
// channel; -108 fails), volume, pan and input format. 0 means accepted.
class AudioTrackObject {
 public:
  virtual ~AudioTrackObject() = default;
  virtual std::int32_t InitRegionKey(EngineChannel* channel) = 0;
  virtual std::int32_t InitRecordKey(EngineChannel* channel) = 0;
  virtual std::int32_t SetVolume(std::int32_t volume, std::uint32_t fine) = 0;
  virtual std::int32_t SetPan(std::int32_t pan, std::int32_t pan_law) = 0;
  virtual std::int32_t SetInputFormat(std::int32_t value) = 0;
};

// A plug-in instance in a channel's insert list (slot order) or its
// instrument slot. The plug-in host fills it; `query` answers the plug-in's
// numbered queries (524 latency in samples, 557 bypass state); without it
// every query answers 0.
struct EnginePluginInstance {
  EnginePluginInstance* next = nullptr;
  std::int16_t slot = 0;
  CPLUGIN* plugin = nullptr;
  std::uint32_t manufacturer = 0;
  std::uint32_t product = 0;
  std::uint32_t identifier = 0;
  std::int16_t output_busses = 0;
  std::int16_t bypass = 0;
  // installed by the plug-in host with each instance
  std::function<std::int32_t(std::int32_t selector)> query;
};
std::int32_t QueryPluginInstance(const EnginePluginInstance* instance, std::int32_t selector);

// An object that follows a channel's volume.
struct ChannelVolumeListener {
  ChannelVolumeListener* next = nullptr;
  std::int32_t (*handler)(ChannelVolumeListener* self, std::int32_t what, std::int32_t value,
                          std::uint32_t fine) = nullptr;
  std::int8_t level = 0;
  std::uint32_t fine = 0;
  void* context = nullptr;
};

// One send of a channel (at most 8).
struct ChannelSend {
  EngineChannel* owner = nullptr;
  std::int16_t number = 0;
  SendLevelHandlerFn level_handler = &NoOpSendLevelHandler;
  std::int8_t level = -1;  // the kept level
  std::int8_t post_pan = 0;
  std::int16_t destination = -1;
  std::int16_t second_destination = -1;
  std::int16_t flags = 0;
  std::int8_t last_level = -1;
  std::int8_t last_pan = -1;
};

// One pending node of the engine's event pool (36 bytes of payload).
struct EngineEventNode {
  EngineEventNode* next = nullptr;
  std::array<std::uint8_t, 32> data{};
};

// A range a channel plays (kept by the streaming state).
struct PlayedRange {
  PlayedRange* next = nullptr;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// The streaming state of a large channel (the handle owns what it holds).
struct ChannelStreamingState {
  std::vector<PlayedRange> ranges;
  std::vector<std::uint8_t> bytes;
};

// The engine's shared end-position block: a 32-bit 0 followed by the end
// of the timeline (0x3FFFFFFF:0xFFFF0000).
struct EndPositionBlock {
  std::uint32_t zero = 0;
  std::uint32_t tick = 0x3FFFFFFF;
  std::uint32_t fraction = 0xFFFF0000;
};

// The record file planned for a large channel.
struct RecordFileInfo {
  std::array<std::uint8_t, 70> spec{};
  std::int16_t channels = 0;
  std::int16_t split_part = 0;
  std::int16_t bit_depth = 0;
  std::uint32_t frame_capacity = 0;
  std::uint32_t header_size = 0;
  std::uint32_t file_type = 0;
  std::uint64_t planned_size = 0;
};

// --- the engine channel ---------------------------------------------------

// The small channel (Input, Aux, Output, Bus, Master); the large channel
// (Audio, Inst) continues it. A new channel holds the values given here
// (AllocEngineChannelArray adds the per-kind ones).
struct EngineChannel {
  EngineChannel* next = nullptr;  // the next element of the same array
  AudioDriverTypeInfo* owner = nullptr;
  std::int16_t index = 0;
  std::uint8_t kind = 0;  // 64..70
  std::int8_t driver_type = 0;
  ChannelValueHandler value_handler = &NoOpValueHandler;
  ChannelAssignmentHandler assign_handler = &NoOpAssignmentHandler;
  std::int16_t input = -3;
  std::int16_t output = -4;
  std::int8_t active = 0;  // -1 (unknown) in a new Aux or Inst channel
  std::int16_t pair_link = -1;
  std::uint32_t flags = 0;
  std::uint32_t format = 0;
  std::int32_t compensation = 0;
  std::int32_t total_delay = 0;
  std::int8_t last_volume = -1;
  std::int8_t last_pan = -1;
  std::int8_t third_value = -1;
  std::int8_t streaming = 0;
  std::int8_t last_pan_law = 0;
  std::int8_t input_sub_index = 0;
  std::int8_t input_kind_index = 0;
  std::array<DriverFileItem, 2> file_items{};
  std::uint32_t last_fine_volume = 0;
  ChannelVolumeListener* listeners = nullptr;
  std::uint32_t strip_time = 0;
  std::array<EnginePluginInstance*, 2> insert_lists{};  // mono form, stereo form
  EnginePluginInstance* instrument_slot = nullptr;
  // The channel's sends (the record's send count of them are in use).
  std::array<ChannelSend, kMaxSends> sends{};
  // Pending event nodes handed back to the pool when the drivers stop.
  EngineEventNode* pending_nodes = nullptr;
  // The small channel's two copies of its source's stereo mode: the first
  // for Aux channels, the second for Bus channels.
  std::int16_t aux_stereo_mode = 0;
  std::int16_t bus_stereo_mode = 0;

  bool IsLarge() const noexcept { return kind == kChannelAudio || kind == kChannelInst; }
  // The kind index the driver is given (the low three bits of the kind).
  std::int32_t KindIndex() const noexcept { return kind & 7; }
  // The large channel behind this one (null for a small channel).
  EngineChannelLarge* Large() noexcept;
  const EngineChannelLarge* Large() const noexcept;
};

struct EngineChannelLarge : EngineChannel {
  AudioTrackObject* track_object = nullptr;
  ChannelStreamingState* streaming_handle = nullptr;
  PlayedRange* played_ranges = nullptr;
  std::array<std::uint32_t, 2> streaming_words{};
  std::uint16_t streaming_count = 0;
  std::int8_t state = 0;  // -1 reset, 1 a change waits, the driver writes 0
  std::int8_t record_enable = 0;
  std::int8_t stereo_mode = -1;
  AudioTrackObject* buffer_owner = nullptr;
  void* overview_handle = nullptr;
  std::uint32_t* record_position_ptr = nullptr;
  std::uint32_t record_position = 0;
  std::uint32_t record_start = 0;
  std::uint32_t max_record_frames = 0;
  DriverFileItem record_file_item = nullptr;
  std::uint32_t record_word = 0;
  std::uint32_t owner_object = 0;
  RecordFileInfo record_file;
  EngineChannelLarge* punch_partner = nullptr;
  EngineChannelLarge* reserve_partner = nullptr;
  EngineChannelLarge* records_for = nullptr;
  const EndPositionBlock* end_position = nullptr;
  std::uint32_t playback_start_tick = 38400;
  std::uint32_t playback_start_fraction = 0;
  std::int32_t previous_use_state = -1;
  std::int32_t use_state = 0;
  std::uint32_t freeze_data = 0;
};

// --- the engine record ----------------------------------------------------

// A device entry of a record's device list (serviced periodically).
struct DriverDeviceEntry {
  std::uint32_t flags = 0;  // bit 0: marked for service
  DriverDeviceEntry* next = nullptr;
  // installed by the audio driver that adds the entry
  std::function<void(DriverDeviceEntry*)> service;
};

// The engine's 40-byte sample-rate block of a record: the rate in words 0
// and 2, the mode in word 3.
struct EngineRateBlock {
  std::array<std::uint32_t, 10> words{};
};
static_assert(sizeof(EngineRateBlock) == 40);

struct AudioDriverTypeInfo {
  AudioDriverTypeInfo* next = nullptr;  // the active list
  CAudioDriver* driver = nullptr;
  CAudioDriver* second_driver = nullptr;
  CAudioDriver* parked_driver = nullptr;
  std::uint32_t driver_bit = 0;
  // Bit n: Audio channel n enabled for recording or armed; bit 31: an
  // Audio or Inst channel was switched on with a source.
  std::uint32_t active_channel_mask = 0;
  std::uint32_t open_argument = 0;
  // Element 0 of each kind's array: Audio, Input, Aux, Inst, Output, Bus,
  // Master; null while the count is 0.
  std::array<EngineChannel*, kChannelArrayCount> channel_arrays{};
  DriverDeviceEntry* device_list = nullptr;
  EngineRateBlock* rate_block = nullptr;
  std::uint32_t requested_rate = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t deviation_rate = 0;
  std::uint32_t capability = 0;
  std::uint32_t reserved = 0;
  std::uint32_t features = 0;
  std::int16_t send_count = 0;
  std::int16_t plugin_slot_count = 0;
  std::int16_t bus_number_offset = 0;
  std::int16_t catalogue_count = 0;
  PluginCatalogEntry* catalogue = nullptr;
  std::uint32_t* plugin_words = nullptr;
  std::uint32_t plugin_word_count = 0;
  std::array<std::uint16_t, 2> excluded_manager_indices{};
  SpeakerQueryHook speaker_hook = &DefaultSpeakerQueryHook;  // hook 0
  MonitorModeHook monitor_hook = &DefaultMonitorModeHook;    // hook 1
  SendAssignHook send_hook = &DefaultSendAssignHook;         // hook 2
  PlainDriverHook hook3 = &DefaultPlainDriverHook;
  PlainDriverHook hook4 = &DefaultPlainDriverHook;
  // One count per count slot (the low four bits of a kind): 0..6 kinds
  // 64..70, 8..13 the pair counts of kinds 72..77; 7, 14 and 15 stay 0.
  std::array<std::int16_t, 16> channel_counts{};
  // Bit 0: the device list needs its periodic service; bit 7: a Bus
  // channel took a stereo mode from its source.
  std::uint32_t service_flags = 0;
  std::int8_t type = 0;
  std::int8_t record_capable = 0;
  std::array<std::uint32_t, 2> position_words{};
  std::uint32_t start_position = 0;

  std::int16_t CountOf(std::int32_t kind) const noexcept {
    return channel_counts[static_cast<std::size_t>(kind & 15)];
  }
};

// The engine's pool of pending event nodes: 500 nodes, one block.
inline constexpr int kEventPoolNodes = 500;

// The audio settings of a song that the driver code reads (the song's
// preferences). They are kept beside the song, one record per song.
struct SongAudioSettings {
  // Bits: 0x08 24-bit recording, 0x10 software monitoring, 0x40 the
  // alternate device-layer mode.
  std::uint8_t audio_options = 0;
  // One sync mode byte per driver type, the sync settings (bit 0x4) and the
  // sync option (bits 0x18 switch syncing on).
  std::array<std::uint8_t, kAudioDriverTypeCount> sync_modes{};
  std::uint8_t sync_settings = 0;
  std::uint8_t sync_option = 0;
  // The default output pair of the song (-3 outputs take them).
  std::array<std::int16_t, 2> default_outputs{0, 1};
  // 0 balance, 1 and 2 the power laws.
  std::uint8_t pan_law = 0;
  // The tempo times 10000.
  std::uint32_t tempo_value = 1200000;
  // High bit: pre-fader metering.
  std::uint8_t metering = 0;
  bool latency_compensation = false;
  // Bit 0x01: Auto Input Monitoring.
  std::uint8_t monitoring_options = 0;
  // Bit 0x40 Punch on the Fly, 0x01 name record files after the track.
  std::uint8_t recording_options = 0;
  // The record-driver word: the drivers with record-enabled Audio channels
  // (kept by the record-enable switch).
  std::uint32_t record_drivers = 0;
  // Bit 0x10: fixed rate (no recalibration without drivers).
  std::uint8_t options = 0;
  // Bit 0x40: prime quietly (taken and cleared by the next prime).
  std::uint8_t state = 0;
  // The song's position words (ticks and fraction, 64-bit).
  std::int64_t position = 0;
  // Set while the song is busy (saving, loading).
  bool busy = false;
};

// The engine's transport record as the driver code hands it over.
struct DriverTransportRecord {
  std::int64_t song_position = 0;
  std::int64_t sample_position = 0;
  std::int32_t driver_start_position = 0;
  // -1:0 (the high word negative) makes the next start take the song's.
  std::int64_t start_position = -(std::int64_t{1} << 32);
  std::int32_t pending = 0;
  std::uint32_t tempo_value = 1200000;
};

// The process-wide words of the audio drivers (part of the engine state):
// the records and their list, and the words of starting, stopping,
// errors, the monitor, start-up and files.
struct DriverRecordState {
  std::array<AudioDriverTypeInfo, kAudioDriverTypeCount> records{};
  AudioDriverTypeInfo* active_head = nullptr;
  std::int16_t active_count = 0;
  std::int16_t first_active_type = -1;
  std::int16_t active_core_audio_count = 0;
  // The engine's current driver type (a 16-bit value of the song-object
  // state in the original layout).
  std::int16_t current_driver_type = 1;
  // The shared end-position block of the large channels.
  EndPositionBlock end_position;
  // The engine's sample-rate state: the rate blocks handed to it.
  std::vector<EngineRateBlock*> rate_blocks;
  // The engine's event pool and its free list.
  std::unique_ptr<EngineEventNode[]> event_pool;
  EngineEventNode* event_free_list = nullptr;
  std::int32_t pending_counters[2] = {0, 0};
  // The playing mask (the engine's copy of the drivers that play).
  std::uint32_t playing_mask = 0;
  // The engine's nesting counter that ResetDriverEngineRec raises.
  std::int16_t nesting = 0;

  // --- start, stop, suspend, resume ---
  std::uint32_t sync_slave_mask = 0;
  // Nesting bytes: only the call that brings one to 0 works.
  std::int8_t start_playback_nesting = -1;
  std::int8_t stop_playback_nesting = -1;
  std::int8_t set_rate_nesting = -1;
  std::int16_t stop_start_counter = 0;
  std::uint8_t prime_guard = 0;
  // Non-negative while playback runs for an offline job.
  std::int16_t offline_flag = -1;
  DriverTransportRecord transport;
  std::uint16_t last_position_word = 0xFFFF;
  std::int32_t monitoring_mode = 0;
  bool keep_position = false;
  std::uint8_t force_start = 0;
  std::uint8_t starting = 0;
  // The engine's channels changed word (a negative pending value counts 1).
  std::int16_t channels_changed = 0;
  std::uint8_t record_state_changed = 0;
  std::int32_t pending_playback = 0;
  std::int32_t pending_start = 0;
  std::int32_t pending_recorded_events = 0;
  std::int32_t rate_mismatch_count = 0;
  // The engine's sample rate.
  std::int32_t engine_sample_rate = 44100;
  // The rate alert is shown once until a driver restart re-arms it.
  bool rate_alert_armed = true;
  // The restart request byte and its request word.
  std::uint8_t restart_request = 0;
  std::int32_t restart_request_word = 0;
  // Latency: the engine's latency in milliseconds, its output latency in
  // samples and the latency changed word.
  std::int32_t latency_ms = 0;
  std::int32_t output_latency = 0;
  std::int16_t latency_changed = 0;
  // The tempo calibration factor and its base.
  std::int32_t calibration_factor = 0xFFFFFF;
  std::int32_t calibration_base = 44100;
  // The driver type being primed (-1 none) and the locate positions.
  std::int16_t priming_type = -1;
  std::int64_t pending_locate = -1;
  std::int64_t pending_locate_end = -1;
  std::int64_t last_located = -1;
  // Files waiting to be preloaded (negative: freezing) and the preference's
  // preload byte while a preload runs.
  std::int32_t preload_count = 0;
  std::uint8_t preload_byte = 0;
  bool preload_cancelled = false;
  // The engine's current recording object: its driver type (-1 none).
  std::int16_t recording_driver_type = -1;
  bool record_job_running = false;
  bool punch_on_the_fly = false;
  // The driver type of the engine's live instrument channel (-1 none).
  std::int16_t live_instrument_type = -1;
  // The engine's pending notification (FlushEngineNotification).
  std::uint32_t notification_word = 0;
  std::uint16_t notification_id = 0xFFFF;
  std::int32_t notification_value = -1;
  std::uint16_t notification_countdown = 500;
  // The suspension a Bus channel's new stereo mode started, resumed by the
  // next monitor pass.
  std::uint32_t bus_suspend_mask = 0;
  // The pending-event handler is the no-op one while the drivers change.
  bool pending_event_handler_noop = false;

  // --- errors and the monitor ---
  std::uint32_t next_poll_tick = 0;
  std::int16_t last_status = 0;
  std::uint32_t last_tempo_sent = 0;
  std::uint32_t metering_mask = 0;
  bool metering_enabled = false;
  std::uint32_t memory_load_time = 0;
  // The song tempo seen by the last monitor pass (PreloadProgress).
  std::uint32_t monitor_tempo = 0;
  std::int16_t pending_solo_type = -1;
  bool modal_tracking = false;
  bool plugin_view_update_pending = false;

  // --- start-up and lifecycle ---
  // The driver preference words: active drivers, enabled drivers, enabled
  // inputs; the default driver mask and the pending driver word.
  std::uint32_t pref_active_drivers = 0;
  std::uint32_t pref_enabled_drivers = 0;
  std::uint32_t pref_enabled_inputs = 0;
  std::uint32_t default_driver_mask = 0;
  std::uint32_t pref_pending_driver = 0;
  bool preferences_changed = false;
  std::int32_t first_use_count = 0;
  std::int16_t long_operation_counter = 0;
  std::int16_t startup_nesting = 0;
  std::int32_t record_state_size = 0;

  // --- files in the driver ---
  DriverFileItem last_found_item = nullptr;
  std::int16_t audio_files_changed = 0;
  // The song's audio files as the audio bin lists them.
  std::vector<AudioBinFile*> audio_bin_files;
  // installed by tests; the audio engine start-up makes the device-layer driver
  // Makes the driver object of type 1 (null: NewCoreAudioDriver).
  std::function<CAudioDriver*()> driver_factory;

  // --- songs ---
  std::vector<std::pair<const CSong*, std::unique_ptr<SongAudioSettings>>> song_settings;

  // --- services of other subsystems (realtime/driver_neighbours.h) ---
  std::unique_ptr<DriverNeighbourHooks> hooks;
  std::int32_t sampler_load_nesting = 0;
  // The program-wide nesting counter SendChannelValue raises.
  std::int16_t send_value_nesting = 0;
  // What the settings of no song read as.
  SongAudioSettings no_song_settings;

  // --- test seams ---
  // Channel arrays larger than this many bytes fail (0: no limit).
  std::uint64_t channel_array_byte_limit = 0;
  bool fail_event_pool = false;
  // installed by tests only
  // The 1 ms wait of ReleaseChannelFile (a real sleep unless replaced).
  std::function<void()> wait_one_millisecond;

  DriverRecordState();
  ~DriverRecordState();  // frees the arrays and destroys installed drivers
  DriverRecordState(const DriverRecordState&) = delete;
  DriverRecordState& operator=(const DriverRecordState&) = delete;
};

// The audio settings of a song (made on first use; null for no song).
SongAudioSettings* SongAudioSettingsOf(const CSong* song);
// The settings of the playing song, else of the current song, else what
// no song reads as (never null).
SongAudioSettings& ActiveSongAudioSettings();
// The settings of the current song, else what no song reads as.
SongAudioSettings& CurrentSongAudioSettings();
// Forgets the settings of a song that closes.
void ForgetSongAudioSettings(const CSong* song);

// The records of the current engine (made on first use).
DriverRecordState& DriverRecords();

// The three driver type orders, each ended by a negative byte: the order in
// which drivers are initialised, the order of the active list and the order
// in which playback is started. All three hold the single type 1.
inline constexpr std::array<std::int8_t, 2> kDriverInitOrder = {1, -1};
inline constexpr std::array<std::int8_t, 2> kActiveListOrder = {1, -1};
inline constexpr std::array<std::int8_t, 2> kPlaybackStartOrder = {1, -1};

// --- access ---------------------------------------------------------------
// Every type is taken as a 16-bit value; only its low 16 bits count.

AudioDriverTypeInfo* GetDriverEngineRec(std::int32_t type);
// The first record of the active list, or the type-1 record; never null.
AudioDriverTypeInfo* GetActiveDriverEngineRec();
CAudioDriver* GetAudioDriverObject(std::int32_t type);
// (IsCoreAudioDriver(type), true for type 1, is in realtime/engine_neighbours.h.)
EngineChannel* GetDriverChannelOfRec(AudioDriverTypeInfo* rec, std::int32_t kind,
                                     std::int32_t index);
EngineChannel* GetDriverChannel(std::int32_t type, std::int32_t kind, std::int32_t index);
EngineChannelLarge* GetAudioChannelOfType(std::int32_t type, std::int32_t index);
// Driver type 0 groups channels by 16; every other type has one group.
std::int32_t ChannelGroupStart(std::int32_t type, std::int32_t index);

// The element `index` of a kind's array (no count check; null without the
// array or for a negative index).
EngineChannel* ChannelArrayElement(AudioDriverTypeInfo* rec, int slot, std::int32_t index);
// Calls `fn` for every channel of a kind's array, in index order.
template <typename Fn>
void ForEachChannelOfKind(AudioDriverTypeInfo* rec, std::int32_t kind, Fn&& fn) {
  if (!rec) return;
  const int slot = ChannelArraySlotOfKind(kind);
  if (slot < 0) return;
  for (EngineChannel* c = rec->channel_arrays[static_cast<std::size_t>(slot)]; c; c = c->next)
    fn(c);
}
// Calls `fn` for every active record, in list order.
template <typename Fn>
void ForEachActiveDriver(Fn&& fn) {
  for (AudioDriverTypeInfo* r = DriverRecords().active_head; r;) {
    AudioDriverTypeInfo* next = r->next;
    fn(r);
    r = next;
  }
}

// --- list and installation ------------------------------------------------

std::int32_t RebuildActiveDriverList();
void InstallAudioDriverObject(std::int32_t type, CAudioDriver* driver);
void SwapAudioDriverObjects(std::int32_t also_second);
void ResetDriverEngineRec(std::int32_t type);
// A record in its fresh state (everything cleared except the open
// argument when `keep_open_argument`).
void ClearDriverEngineRec(AudioDriverTypeInfo* rec, std::int32_t type, bool keep_open_argument);
// The engine's current driver type (written by InstallAudioDriverObject).
std::int16_t GetCurrentDriverType();

// --- channel arrays -------------------------------------------------------

// Frees the array in `slot` (cleared first) and, for count >= 1, makes a
// new one of `count` zeroed and initialised elements, linked in index
// order. `element_size` is sizeof(EngineChannelLarge) for Audio and Inst
// and sizeof(EngineChannel) for the others; another size makes nothing.
// A failed allocation leaves the slot null.
void AllocEngineChannelArray(EngineChannel*& slot, std::int32_t count, std::size_t element_size,
                             AudioDriverTypeInfo* rec, std::int32_t kind);
void CreateEngineChannelArrays(std::int32_t type, std::int32_t create);

// --- driver masks over the active list ------------------------------------

std::uint32_t GetDriverMasksByFeature4(std::uint32_t* out);
std::uint32_t GetDriversWithCapability(std::int32_t type);
std::uint32_t GetPlayingDrivers();
// -1 when no driver is active.
std::int32_t GetDriversAcceptingVolume(std::int16_t volume);
bool DriverAcceptsVolume(std::int32_t type, std::int16_t volume);
std::uint32_t GetRecordingDrivers();
// Drivers whose active channel mask is not 0.
std::uint32_t GetActiveChannelDrivers();

// --- the engine's event pool ----------------------------------------------

// Once per run: 500 linked nodes; 0, or -108 when the block cannot be made.
std::int32_t AllocEventPool();
// Hands every Audio and Inst channel's pending nodes of every active driver
// back to the pool and clears the two pending counters.
void ReturnChannelNodesToPool();

}  // namespace pdx
