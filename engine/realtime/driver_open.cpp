// The driver's open: chooses the block sizes of the processing slots and
// the ring length, creates the fixed streams with their buffer rings,
// starts the worker threads, and allocates the scratch buffers, the
// playback-track pool and the disk request blocks. Everything the
// real-time code needs is allocated here, before the device starts.
#include <algorithm>

#include "base/alerts.h"
#include "environment/driver_neighbours.h"
#include "foundation/user_defaults.h"
#include "realtime/audio_driver.h"
#include "realtime/engine_neighbours.h"

namespace pdx {

namespace {

constexpr int kDiskRequestBlocks = 2048;
constexpr std::int32_t kOutOfMemory = engine_error::kNotEnoughMemory;

void FreeChain(StreamBuffer*& chain) {
  while (StreamBuffer* b = chain) {
    chain = b->next;
    delete b;
  }
}

// A pool of count x 2 nodes of `frames`, with no plane (0), one plane (1)
// or a stereo pair of planes in one block (2). Null when an allocation
// failed (everything made is freed).
StreamBuffer* MakePool(std::int32_t count, std::uint32_t frames, int planes) {
  StreamBuffer* chain = nullptr;
  for (std::int32_t i = 0; i < count * 2; ++i) {
    StreamBuffer* b = StreamBuffer::Create(frames);
    if (!b) {
      FreeChain(chain);
      return nullptr;
    }
    b->next = chain;
    chain = b;
    if (planes > 0 && !b->AllocatePlane(0, planes == 2)) {
      FreeChain(chain);
      return nullptr;
    }
  }
  return chain;
}

// Moves n nodes of a pool into a stream's ring, cleared and closed.
bool AssignRing(MDStream* s, StreamBuffer*& pool, int n) {
  StreamBuffer* head = nullptr;
  StreamBuffer* last = nullptr;
  for (int i = 0; i < n; ++i) {
    StreamBuffer* b = pool;
    if (!b) break;
    pool = b->next;
    b->next = nullptr;
    b->ClearSamples();
    b->ClearContent();
    b->valid_frames.store(0);
    b->start_position.store(kNoStartPosition);
    if (!head) head = b;
    if (last) last->ring_next = b;
    last = b;
  }
  if (!head) return false;
  last->ring_next = head;
  s->AdoptRing(head);
  return true;
}

StreamBuffer* MakeScratch(std::uint32_t frames, bool stereo) {
  StreamBuffer* b = StreamBuffer::Create(frames);
  if (!b) return nullptr;
  if (!b->AllocatePlane(0, stereo)) {
    delete b;
    return nullptr;
  }
  return b;
}

}  // namespace

std::int32_t CAudioDriver::Open(std::int32_t ring_factor) {
  // Opening a driver that is open already starts from a closed one: the
  // streams, pools and scratch buffers of the earlier open would leak.
  if (request_blocks) Close();
  if (ring_factor < 2 || ring_factor > 8) ring_factor = 1;
  MemoryReserve reserve(2u << 20);
  if (!reserve) return kOutOfMemory;
  RealtimeEngineState& g = *globals;
  auto& defaults = foundation::UserDefaults::Standard();

  required_track_count = count_words[0] = 8;
  bus_count = 32;

  // Pipeline depth.
  const bool live = (settings[4] & 1) != 0;
  pipeline_depth = live ? kPipelineDepthLive : kPipelineDepthNormal;
  if (driver_type == 1) g.PipelineDepth = pipeline_depth;

  // Block sizes: slot 0 (and 1 to 6) the smallest multiple of the device
  // buffer reaching the target; slot 7 the device buffer.
  const std::uint32_t buffer = std::max<std::uint32_t>(device_buffer_size, 1);
  const std::uint32_t target = g.ProcessBufferRange <= 3 ? 512u << g.ProcessBufferRange : 512u;
  const std::uint32_t block0 = (target + buffer - 1) / buffer * buffer;
  for (int s = 0; s < kOutputStageSlot; ++s) slots[s].block.store(block0);
  slots[kOutputStageSlot].block.store(buffer);
  if (live) {
    std::int64_t factor = defaults.IntegerForKey("MD_MulBelowIRQLevelBufferSize");
    if (factor <= 0) factor = 2;
    const std::uint64_t live_block =
        buffer <= 512 ? static_cast<std::uint64_t>(buffer) * static_cast<std::uint64_t>(factor)
                      : buffer;
    slots[6].block.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(live_block, block0)));
  }

  // Ring length: whole slot-0 blocks, at least 65536 x factor frames, at
  // least three blocks, and an even count of frames.
  const std::uint32_t xsfe = static_cast<std::uint32_t>(ring_factor) * 65536u;
  SetAudioFileAccessProperty(0x78736665 /* 'xsfe' */, 0, 0, 4, &xsfe);
  std::uint64_t ring = 0;
  int blocks = 0;
  while (ring < xsfe || blocks < 3 || (ring & 1) != 0) {
    ring += block0;
    ++blocks;
  }
  ring_length = static_cast<std::uint32_t>(ring);

  // Meter step: whole device buffers beyond 2047 frames.
  while (meter_step <= 2047) meter_step += buffer;

  g.EngineLatency = static_cast<std::int32_t>(
      std::min<std::int64_t>(7 * static_cast<std::int64_t>(block0),
                             static_cast<std::int64_t>(ring_length) - block0) +
      block0 - latency_adjustment);
  g.LargestRingLength = std::max(g.LargestRingLength, ring_length);

  // Deferred tasks (their procedures: the record and bounce writers and
  // the playback reads, each clearing its task when done).
  for (DriverTask* t : {&record_task, &bounce_task, &read_task, &spare_task}) {
    t->queue_type = 7;
    t->procedure = [](CAudioDriver* d, DriverTask* task) {
      if (d) LoadMeterEnd(d->globals->LoadRecords[kDiskLoadRecord], kOutputStageSlot);
      task->parameter.store(nullptr, std::memory_order_release);
    };
  }
  task_service.Start();

  std::int32_t status = 0;
  auto fail = [&](std::int32_t code) {
    status = code;
    Close();
    return status;
  };

  // Disk request blocks.
  request_blocks.reset(new (std::nothrow) DiskRequest[kDiskRequestBlocks]);
  if (!request_blocks) return fail(kOutOfMemory);
  free_requests = nullptr;
  for (int i = kDiskRequestBlocks - 1; i >= 0; --i) {
    request_blocks[i].driver = this;
    request_blocks[i].free_link = free_requests;
    free_requests = &request_blocks[i];
  }

  // Input streams (a mono device still gets two).
  std::int32_t inputs = std::clamp(count_words[1], 0, 128);
  if (inputs == 1) inputs = 2;
  count_words[1] = inputs;
  const std::int32_t outputs = std::clamp(count_words[2], 0, 128);
  count_words[2] = outputs;
  if (inputs > 0) {
    input_pool = MakePool(inputs, ring_length, 1);
    if (!input_pool) return fail(kOutOfMemory);
    for (std::int32_t i = inputs - 1; i >= 0; --i) {
      auto* s = new MDStream(this, i, kStreamInput, false);
      AssignRing(s, input_pool, 2);
      s->stage = pipeline_depth;
      InsertStream(s);
    }
    main_input_stream = FindStream(kStreamInput, 0);
  }
  if (outputs == 0) return fail(engine_error::kZeroOutputs);
  output_pool = MakePool(outputs, ring_length, 1);
  if (!output_pool) return fail(kOutOfMemory);
  for (std::int32_t i = outputs - 1; i >= 0; --i) {
    auto* s = new MDStream(this, i, kStreamOutput, false);
    AssignRing(s, output_pool, 2);
    s->stage = pipeline_depth;
    if (i < 2) s->gain_factor = 1.0f;  // the default levels
    InsertStream(s);
    if (i < kStreamPlanes) output_streams[i] = s;
  }
  {
    auto* master = new MDStream(this, 0, kStreamMaster, false);
    master->gain_factor = 1.0f;
    InsertStream(master);
  }
  bus_pool = MakePool(bus_count, ring_length, 2);
  if (!bus_pool) return fail(kOutOfMemory);
  for (std::int32_t i = bus_count - 1; i >= 0; --i) {
    auto* s = new MDStream(this, i, kStreamBus, false);
    AssignRing(s, bus_pool, 2);
    InsertStream(s);
  }
  for (std::int32_t i = 255; i >= 0; --i) InsertStream(new MDStream(this, i, kStreamAux, false));

  count_words[4] = 256;
  StartEngineWorkerThreads(this);

  // Instrument streams; those from index 256 take buffers of their own.
  const std::int32_t instruments = 256 + std::max(extra_instrument_count, 0);
  instrument_pool = MakePool(instruments, ring_length, 0);
  if (!instrument_pool && extra_instrument_count > 0) return fail(kOutOfMemory);
  for (std::int32_t i = instruments - 1; i >= 0; --i) {
    auto* s = new MDStream(this, i, kStreamInstrument, i < 256);
    if (i >= 256) AssignRing(s, instrument_pool, 2);
    InsertStream(s);
    if (i == 256) special_instrument_stream = s;
  }

  // Scratch buffers: three stereo ones per slot, the cycle's input and
  // output scratch, and one of slot 0's block.
  for (int s = 0; s < kProcessingSlots; ++s) {
    for (StreamBuffer*& b : slot_scratch[s].buffers) {
      b = MakeScratch(slots[s].block.load(), true);
      if (!b) return fail(kOutOfMemory);
    }
  }
  if (!(input_scratch = MakeScratch(buffer, false))) return fail(kOutOfMemory);
  if (!(output_scratch = MakeScratch(buffer, false))) return fail(kOutOfMemory);
  if (!(slot0_scratch = MakeScratch(block0, false))) return fail(kOutOfMemory);

  // The playback-track pool, as large as memory allows.
  std::int32_t tracks = count_words[0];
  while (tracks > 0 && !(track_pool = MakePool(tracks, ring_length, 0))) tracks -= 2;
  if (!track_pool) return fail(kOutOfMemory);
  count_words[0] = tracks;

  SetSampleRate(nominal_sample_rate);
  shared_plugin_host = AcquireSharedPluginHost();
  plugin_family_counts[0] = AcquireEnginePlugInList();
  audio_unit_host_info = AcquireAudioUnitHostInfo();

  if (tracks < required_track_count) {
    const std::uint64_t missing =
        static_cast<std::uint64_t>(required_track_count - tracks) * ring_length * 16u;
    DoAlert(1,
            "[1][%@:|^P is not able to allocate enough memory for the required %ld audio "
            "tracks.|Only %ld audio tracks are available.|%@ of additional free system memory is "
            "needed.][OK]",
            GetAudioDriverTypeName(driver_type), static_cast<long>(required_track_count),
            static_cast<long>(tracks), FormatMemorySize(missing));
  }
  return 0;
}

}  // namespace pdx
