// Streams: the engine's per-channel processing objects. Every device input
// and output channel, audio track, instrument and summing channel of a
// driver is one MDStream, named by a kind and an index. A stream owns a
// ring of stream buffers with one cursor per processing slot and per side
// of the audio cycle, its place in the processing plan of both banks, its
// levels, and for instruments two MIDI rings.
//
// Threads: fields the cycle, the slots and the control thread share are
// atomics; the rest is written on the control thread while the device is
// stopped or the slots are drained.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "realtime/automation_pool.h"

namespace pdx {

class CAudioDriver;
struct CPLUGIN;
struct AudioFileEntry;

// Stream kinds.
enum StreamKind : std::int32_t {
  kStreamAudioTrack = 0,
  kStreamInput = 1,
  kStreamAux = 2,  // summing channel fed by sends or side chains
  kStreamInstrument = 3,
  kStreamOutput = 4,
  kStreamBus = 5,
  kStreamMaster = 6,
  kStreamKindCount = 8,
};

inline constexpr int kStreamPlanes = 11;
// A start position before any real one.
inline constexpr std::int32_t kNoStartPosition = static_cast<std::int32_t>(0xF0000000u);
// Slack allocated behind every sample plane.
inline constexpr std::uint32_t kPlaneSlackBytes = 512;
// The content of a buffer whose peak stays at or below this is silence.
inline constexpr float kSilencePeak = 1.0f / 4096.0f;

// The cursors of a stream: one per processing slot, then these.
enum StreamCursor : int {
  kCursorPlaybackFill = 8,
  kCursorDiskWriter = 9,
  kCursorCycleInput = 10,
  kCursorCycleOutput = 11,
  kStreamCursorCount = 12,
};

// A pending disk read or write of a buffer; `complete` is set by the
// completion path.
struct DiskRequest {
  DiskRequest* free_link = nullptr;   // free list, or a buffer's request list
  DiskRequest* chain_link = nullptr;  // next request to issue (serial reads)
  CAudioDriver* driver = nullptr;
  float* destination = nullptr;
  std::uint32_t frames = 0;
  AudioFileEntry* file = nullptr;
  // 0 issued, 1 complete unconverted, 2 converted in part, 3 done, -1 failed.
  std::atomic<std::int32_t> state{0};
  std::atomic<std::int32_t> complete{0};
};

// One node of a stream's ring of buffers.
struct StreamBuffer {
  StreamBuffer* next = nullptr;       // pool chain
  StreamBuffer* ring_next = nullptr;  // the stream's ring (itself alone)
  std::array<float*, kStreamPlanes> planes{};
  std::uint32_t bytes_per_plane = 0;
  std::uint32_t frames = 0;
  std::atomic<std::int32_t> start_position{kNoStartPosition};
  std::atomic<std::uint32_t> valid_frames{0};
  // Per processing slot: non-zero when that slot put data here.
  std::array<std::atomic<std::uint8_t>, 8> content{};
  // 1, or 2 when planes 0 and 1 were allocated as one block.
  std::atomic<std::uint32_t> channel_count{0};
  DiskRequest* requests = nullptr;  // pending disk requests
  std::int32_t fill_frames = 0;     // playback fill words
  std::int32_t fill_pending = 0;
  bool counted = false;  // made by Create

  // A node of `frames` without planes, counted as sample memory; null when
  // memory is short.
  static StreamBuffer* Create(std::uint32_t frames);
  StreamBuffer() : ring_next(this) {}
  ~StreamBuffer();
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  bool HasContent() const noexcept;
  void ClearContent() noexcept;
  // Clears every allocated plane (frames samples each).
  void ClearSamples() noexcept;
  // True when a disk request of the buffer has not completed.
  bool HasPendingRequest() const noexcept;
  // Allocates a plane (or planes 0 and 1 as one block when `pair`), cleared,
  // with slack behind it; false when memory is short. A plane that exists
  // already succeeds at once.
  bool AllocatePlane(int plane, bool pair);
  void FreePlanes();
  // Mask of the planes present.
  std::uint32_t PlaneMask() const noexcept;
};

// A MIDI ring of an instrument stream: 128 timed entries, held notes per
// note number and channel, and the channels that carried events. One
// writer moves the write pointer; the reader moves read and sorted-up-to.
struct MidiRingEntry {
  std::int32_t time = 0;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;  // top bit is a flag
  std::uint8_t data2 = 0;
  std::uint8_t spare = 0;
};
inline constexpr std::int32_t kMidiRingEndMarker = 0x7FFFFFFF;
inline constexpr int kMidiRingEntries = 128;

struct StreamMidiRing {
  std::array<std::atomic<std::uint16_t>, 128> held_notes{};
  std::atomic<std::uint16_t> channel_mask{0};
  std::array<MidiRingEntry, kMidiRingEntries> entries{};
  std::atomic<std::int32_t> sorted_up_to{0};
  std::atomic<std::int32_t> read{0};
  std::atomic<std::int32_t> write{0};

  StreamMidiRing();
  void Reset() noexcept;
};

// A level and gain record: the stream's own volume (index 0) and its 16
// sends. The target gains are set at once by the control thread or by a
// queued change on the renderer; the renderer ramps its current gains to
// them.
struct GainRecord {
  std::atomic<float> level{-1.0f};  // -1.0 when silent
  float current_gain = 0.0f;
  AutomationQueue queue;  // queued gain changes
  // Targets (written by the control thread, read by the renderer).
  std::atomic<std::int32_t> first_target{-1};
  std::atomic<std::int32_t> second_target{-1};
  std::atomic<std::uint8_t> post_fader{0};
  // The values last set (32-bit level form) and the target gains.
  std::int32_t raw_left = 0;
  std::int32_t raw_right = 0;
  std::array<std::atomic<float>, 2> target{};
  // Renderer only: the gain in effect, the per-sample step and the samples
  // left of the ramp in progress, and the target the ramp runs to.
  std::array<float, 2> current{};
  std::array<float, 2> step{};
  std::array<std::int32_t, 2> ramp_left{};
  std::array<float, 2> ramp_target{};
  // Sets target and current gains at once (no ramp; control thread while
  // nothing renders the record).
  void SetGainsNow(float left, float right) noexcept {
    target[0].store(left, std::memory_order_relaxed);
    target[1].store(right, std::memory_order_relaxed);
    current = {left, right};
    ramp_target = current;
    ramp_left = {0, 0};
  }
};

struct MeterEntry {
  std::int32_t position = 0;
  std::array<float, 2> peaks{};
  std::array<float, 2> further{};
};
inline constexpr int kMeterEntries = 8;

class MDStream {
 public:
  // Initialises a stream of a driver (null for a private stream that no
  // driver lists); `midi_rings` creates the timed and the live MIDI ring.
  MDStream(CAudioDriver* driver, std::int32_t index, std::int32_t kind, bool midi_rings);
  ~MDStream();
  MDStream(const MDStream&) = delete;
  MDStream& operator=(const MDStream&) = delete;

  // Resets the ring to `start_position`, clears levels, tails and the
  // meter queue, points every cursor at the ring head and, with
  // `prime_plugins`, flushes the plug-ins; returns their reset status.
  std::int32_t Prime(std::int32_t meter_step, std::int32_t start_position, bool prime_plugins);
  // Flushes MIDI into the plug-ins and resets them; the OR of their resets.
  std::int32_t PrimePlugIns();

  // Frees the buffer ring (the buffers it took from a pool go with it),
  // points every cursor at the empty ring, frees the MIDI rings and the
  // file reader.
  void ReleaseBuffers();
  // Takes `ring` (a closed ring) as the stream's; cursors to its head.
  void AdoptRing(StreamBuffer* ring);
  void ResetCursors() noexcept;
  // Mask of planes present in the ring head.
  void RecomputePlaneMask() noexcept;

  // --- identity ---
  std::string name;
  CAudioDriver* driver = nullptr;
  std::int32_t kind = 0;
  std::int32_t index = 0;
  MDStream* next_of_kind = nullptr;  // the driver's list of this kind

  // --- plan (written on the bank being built; read on the current one) ---
  std::array<std::atomic<MDStream*>, 2> chain_link{};  // next stream of the slot chain
  std::array<std::atomic<std::int32_t>, 2> bank_enable{};
  std::array<std::atomic<std::int32_t>, 2> bank_slot{};
  std::array<std::atomic<std::int32_t>, 2> read_offset{};
  // The slot the plan puts the stream in (-1: not needed).
  std::int32_t stage = -1;
  std::int32_t order = 0;
  std::int32_t plan_pass = 0;
  std::array<std::uint8_t, 8> need{};
  std::array<std::uint8_t, 8> previous_need{};
  std::int32_t plan_changed = 0;
  std::int32_t live_word = 0;
  MDStream* plan_next = nullptr;    // the ordered plan list
  MDStream* active_next = nullptr;  // the active list
  MDStream* plugin_next = nullptr;  // the plug-in list
  MDStream* read_next = nullptr;    // the read list of disk-fed streams

  // --- routing ---
  MDStream* partner = nullptr;
  MDStream* destination = nullptr;
  MDStream* send_source = nullptr;
  MDStream* input_source = nullptr;
  std::int32_t format_mode = 0;
  std::int32_t saved_format_mode = 0;
  std::int32_t format_channels = 0;

  // --- buffers ---
  StreamBuffer* ring = nullptr;
  std::array<StreamBuffer*, kStreamCursorCount> cursors{};
  std::uint32_t plane_mask = 0;
  std::int32_t pending_fill = 0;

  // --- device transfer (installed by the device layer) ---
  using InputTransfer = void (*)(float* destination, void* cookie, std::uint32_t frames,
                                 std::uint32_t unused);
  using OutputTransfer = void (*)(void* cookie, const float* source, std::uint32_t frames,
                                  std::uint32_t unused);
  using OutputClear = void (*)(void* cookie, std::uint32_t bytes);
  InputTransfer input_transfer;
  OutputTransfer output_transfer;
  OutputClear output_clear;
  std::int32_t bytes_per_sample = 0;

  // --- level ---
  // The peak pair: slot 0 flips it at each ring pass, the stream's own
  // slot raises the current entry.
  std::array<std::atomic<float>, 2> peaks{};
  std::atomic<std::int32_t> peak_index{0};
  void ClearPeaks() noexcept {
    peaks[0].store(0.0f, std::memory_order_relaxed);
    peaks[1].store(0.0f, std::memory_order_relaxed);
  }
  std::int32_t tail_countdown = 0;
  std::int32_t tail_length = 0;
  std::array<GainRecord, 17> gains;
  float previous_gain_factor = 1.0f;
  float gain_factor = 1.0f;
  std::int32_t silent_countdown = 0;

  // --- state ---
  std::int32_t activity_state = 0;
  std::int32_t activity_position = 0;
  std::int32_t monitor_word = 0;
  std::int32_t monitoring_track = 0;
  std::int32_t ring_playback = 0;
  std::uint32_t user_word = 0;
  std::int32_t timing_word = 0;      // set by the channel parameter 268
  std::int32_t delivery_offset = 0;  // subtracted from MIDI times
  std::int32_t region_query_key = 0;
  std::int32_t record_query_key = 0;
  bool always_rendered = false;
  bool render_once = false;
  std::int32_t render_state = 0;
  std::atomic<std::int32_t> rendered_up_to{0};
  std::int32_t solo = 0;

  // --- timing ---
  // When its last render began (written by whichever slot renders it).
  std::atomic<std::uint64_t> render_start{0};
  // Measured by the stream's slot, read by the plan rebuild.
  std::atomic<std::uint64_t> average_render{0};

  // --- files ---
  void* file_reader = nullptr;
  void* record_target = nullptr;
  void* bounce_file = nullptr;
  bool record_enabled = false;
  bool bounce_enabled = false;

  // --- plug-ins (the plug-in host fills the chain) ---
  std::atomic<CPLUGIN*> plugins{nullptr};
  CPLUGIN* post_fader = nullptr;
  CPLUGIN* auxiliary_plugin = nullptr;
  // True when the stream is processed in the driver's current bank.
  bool StreamInUse() const noexcept;

  // --- instrument ---
  std::unique_ptr<StreamMidiRing> timed_ring;
  std::unique_ptr<StreamMidiRing> live_ring;
  // Set by RequestHeldNoteFlush; the renderer flushes and clears it.
  std::atomic<std::int32_t> flush_request{0};

  // --- meters and trace ---
  std::int32_t meter_read = 0;
  std::int32_t meter_write = 0;
  std::array<MeterEntry, kMeterEntries> meter{};
  std::array<float, 2> meter_values{};
  std::array<std::int64_t, 6> bounce_words{};
  std::int64_t last_position = -1;
  bool trace = false;
};

}  // namespace pdx
