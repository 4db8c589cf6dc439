#include "realtime/stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/system_log.h"
#include "foundation/user_defaults.h"
#include "realtime/audio_driver.h"
#include "realtime/cplugin.h"
#include "realtime/instrument_midi.h"
#include "realtime/realtime_state.h"

namespace pdx {

namespace {

void NoInput(float*, void*, std::uint32_t, std::uint32_t) {}
void NoOutput(void*, const float*, std::uint32_t, std::uint32_t) {}
void NoClear(void*, std::uint32_t) {}

// Sample memory: every block is counted (with its slack) process-wide.
float* AllocateSamples(std::size_t bytes) {
  RealtimeEngineState& g = RealtimeGlobals();
  const auto size = static_cast<std::int64_t>(bytes);
  if (g.SampleMemoryLimit > 0 && g.AllocatedSampleMemory.load() + size > g.SampleMemoryLimit)
    return nullptr;
  void* p = std::calloc(1, bytes);
  if (p) g.AllocatedSampleMemory.fetch_add(size);
  return static_cast<float*>(p);
}

void FreeSamples(float* p, std::size_t bytes) {
  if (!p) return;
  std::free(p);
  RealtimeGlobals().AllocatedSampleMemory.fetch_sub(static_cast<std::int64_t>(bytes));
}

}  // namespace

// ---------------------------------------------------------------------------
// StreamBuffer

StreamBuffer* StreamBuffer::Create(std::uint32_t frames) {
  RealtimeEngineState& g = RealtimeGlobals();
  constexpr auto kSize = static_cast<std::int64_t>(sizeof(StreamBuffer));
  if (g.SampleMemoryLimit > 0 && g.AllocatedSampleMemory.load() + kSize > g.SampleMemoryLimit)
    return nullptr;
  auto* b = new (std::nothrow) StreamBuffer;
  if (!b) return nullptr;
  g.AllocatedSampleMemory.fetch_add(kSize);
  b->counted = true;
  b->frames = frames;
  return b;
}

StreamBuffer::~StreamBuffer() {
  FreePlanes();
  if (counted)
    RealtimeGlobals().AllocatedSampleMemory.fetch_sub(
        static_cast<std::int64_t>(sizeof(StreamBuffer)));
}

bool StreamBuffer::HasContent() const noexcept {
  for (const auto& c : content)
    if (c.load(std::memory_order_relaxed) != 0) return true;
  return false;
}

void StreamBuffer::ClearContent() noexcept {
  for (auto& c : content) c.store(0, std::memory_order_relaxed);
}

void StreamBuffer::ClearSamples() noexcept {
  for (float* p : planes)
    if (p) std::memset(p, 0, static_cast<std::size_t>(frames) * sizeof(float));
}

bool StreamBuffer::HasPendingRequest() const noexcept {
  for (const DiskRequest* r = requests; r; r = r->free_link)
    if (r->complete.load(std::memory_order_acquire) == 0) return true;
  return false;
}

bool StreamBuffer::AllocatePlane(int plane, bool pair) {
  if (plane < 0 || plane >= kStreamPlanes) return false;
  if (planes[plane]) return true;
  const std::size_t plane_bytes = static_cast<std::size_t>(frames) * sizeof(float);
  if (plane == 0 && pair && !planes[1]) {
    float* block = AllocateSamples(2 * plane_bytes + kPlaneSlackBytes);
    if (!block) return false;
    planes[0] = block;
    planes[1] = block + frames;
    channel_count.store(2, std::memory_order_relaxed);
  } else {
    float* block = AllocateSamples(plane_bytes + kPlaneSlackBytes);
    if (!block) return false;
    planes[plane] = block;
    if (plane == 0) channel_count.store(1, std::memory_order_relaxed);
  }
  bytes_per_plane = static_cast<std::uint32_t>(plane_bytes);
  return true;
}

void StreamBuffer::FreePlanes() {
  const std::size_t plane_bytes = static_cast<std::size_t>(frames) * sizeof(float);
  const bool paired = planes[0] && planes[1] == planes[0] + frames;
  for (int i = 0; i < kStreamPlanes; ++i) {
    if (!planes[i]) continue;
    if (i == 1 && paired) {
      planes[i] = nullptr;
      continue;
    }
    const std::size_t size = (i == 0 && paired ? 2 * plane_bytes : plane_bytes) + kPlaneSlackBytes;
    FreeSamples(planes[i], size);
    planes[i] = nullptr;
  }
  channel_count.store(0, std::memory_order_relaxed);
}

std::uint32_t StreamBuffer::PlaneMask() const noexcept {
  std::uint32_t m = 0;
  for (int i = 0; i < kStreamPlanes; ++i)
    if (planes[i]) m |= 1u << i;
  return m;
}

// ---------------------------------------------------------------------------
// MIDI rings

StreamMidiRing::StreamMidiRing() {
  Reset();
}

void StreamMidiRing::Reset() noexcept {
  for (auto& h : held_notes) h.store(0, std::memory_order_relaxed);
  channel_mask.store(0, std::memory_order_relaxed);
  entries.fill(MidiRingEntry{});
  entries[0].time = kMidiRingEndMarker;
  sorted_up_to.store(0, std::memory_order_relaxed);
  read.store(0, std::memory_order_relaxed);
  write.store(0, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// MDStream

bool MDStream::StreamInUse() const noexcept {
  if (!driver) return false;
  const int bank = driver->current_bank.load(std::memory_order_acquire);
  return bank_enable[bank].load(std::memory_order_relaxed) != 0;
}

MDStream::MDStream(CAudioDriver* owner, std::int32_t stream_index, std::int32_t stream_kind,
                   bool midi_rings)
    : driver(owner),
      kind(stream_kind),
      index(stream_index),
      input_transfer(&NoInput),
      output_transfer(&NoOutput),
      output_clear(&NoClear) {
  // Bounce bookkeeping is cleared and the last position unknown (-1); the
  // gain records start silent; plan, routing and buffers start empty.
  for (auto& g : gains) g.level.store(-1.0f, std::memory_order_relaxed);
  // The fader starts at unity (fader value 90); sends start closed.
  gains[0].raw_left = gains[0].raw_right = 90 << 24;
  gains[0].SetGainsNow(1.0f, 1.0f);
  if (kind == kStreamAudioTrack) {
    // The audio-file reader object comes with the time-stretching reader.
    format_mode = 1;
  }
  meter_read = meter_write = 0;
  if (midi_rings) {
    timed_ring = std::make_unique<StreamMidiRing>();
    live_ring = std::make_unique<StreamMidiRing>();
    activity_state = 1;
    activity_position = -1;
    live_word = 1;
  }
  trace = foundation::UserDefaults::Standard().BoolForKey("MDStream_TracePrime");
}

MDStream::~MDStream() {
  ReleaseBuffers();
}

void MDStream::ReleaseBuffers() {
  if (ring) {
    StreamBuffer* b = ring->ring_next;
    while (b != ring) {
      StreamBuffer* next = b->ring_next;
      delete b;
      b = next;
    }
    delete ring;
    ring = nullptr;
  }
  cursors.fill(nullptr);
  plane_mask = 0;
  timed_ring.reset();
  live_ring.reset();
  file_reader = nullptr;
}

void MDStream::AdoptRing(StreamBuffer* head) {
  ring = head;
  ResetCursors();
  RecomputePlaneMask();
}

void MDStream::ResetCursors() noexcept {
  cursors.fill(ring);
}

void MDStream::RecomputePlaneMask() noexcept {
  plane_mask = ring ? ring->PlaneMask() : 0;
}

std::int32_t MDStream::Prime(std::int32_t step, std::int32_t start_position, bool prime_plugins) {
  if (trace)
    base::SystemLogF("MDStream::Prime(fPrimPlug = {}): name={}", prime_plugins ? 1 : 0, name);
  if (ring) {
    StreamBuffer* b = ring;
    do {
      // Requests still listed are retired: their data no longer count.
      while (DiskRequest* r = b->requests) {
        b->requests = r->free_link;
        r->state.store(0, std::memory_order_relaxed);
        r->complete.store(0, std::memory_order_relaxed);
        if (driver) {
          r->free_link = driver->free_requests;
          driver->free_requests = r;
        } else {
          r->free_link = nullptr;
        }
      }
      b->start_position.store(start_position, std::memory_order_relaxed);
      b->valid_frames.store(0, std::memory_order_relaxed);
      if (b->HasContent()) b->ClearSamples();
      b->ClearContent();
      b = b->ring_next;
    } while (b != ring);
  }
  gains[0].level.store(-1.0f, std::memory_order_relaxed);
  if (activity_state != 0) {
    activity_state = 1;
    activity_position = -1;
  }
  for (std::size_t i = 1; i < gains.size(); ++i)
    gains[i].level.store(-1.0f, std::memory_order_relaxed);
  tail_countdown = 0;
  ClearPeaks();
  render_state = 0;
  meter_read = meter_write = 0;
  meter[0] = MeterEntry{};
  meter[0].position = step;
  ResetCursors();
  silent_countdown = driver ? driver->hold_count : 2;
  return prime_plugins ? PrimePlugIns() : 0;
}

std::int32_t MDStream::PrimePlugIns() {
  // The channels that carried events in either ring decide which channels
  // the plug-ins are reset on; with no plug-in in the chain nothing is
  // delivered and nothing is reset.
  std::uint16_t mask = 0;
  if (timed_ring) mask |= timed_ring->channel_mask.exchange(0, std::memory_order_relaxed);
  if (live_ring) mask |= live_ring->channel_mask.exchange(0, std::memory_order_relaxed);
  std::int32_t status = 0;
  CPLUGIN* first = plugins.load(std::memory_order_acquire);
  if (first && mask != 0 && first->instrumentWord != 0)
    ResetPlugInMidiChannels(first, mask, driver ? driver->midi_reset_options : 0);
  for (CPLUGIN* p = first; p; p = p->next.load(std::memory_order_acquire)) status |= p->Reset();
  return status;
}

}  // namespace pdx
