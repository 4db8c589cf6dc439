#include "realtime/audio_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alerts.h"
#include "base/cstring_copy.h"
#include "base/system_log.h"
#include "foundation/user_defaults.h"
#include "realtime/audio_files.h"
#include "realtime/engine_neighbours.h"

namespace pdx {

namespace {

constexpr std::int32_t kBadArgument = -50;
constexpr std::int32_t kFileNotOpen = -43;
constexpr std::int32_t kWriteNotAllowed = -61;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

CAudioDriver::CAudioDriver() : globals(RealtimeGlobalsRef()) {
  settings = settings_bytes.data();
  channel_masks = kChannelFormatMasks;
  supported_rates[0] = 0;
  supported_rates[1] = 44100;
  // The automation pool: list i starts with sentinel node i; the other
  // nodes are appended, in address order, to list 7.
  automation_nodes = std::make_unique<AutomationNode[]>(kAutomationNodes);
  for (int i = 0; i < kAutomationLists; ++i)
    automation_heads[i] = automation_tails[i] = &automation_nodes[i];
  for (int i = kAutomationLists; i < kAutomationNodes; ++i) {
    automation_tails[7]->next.store(&automation_nodes[i], std::memory_order_relaxed);
    automation_tails[7] = &automation_nodes[i];
  }
  trace_overloads = foundation::UserDefaults::Standard().BoolForKey("MD_TraceOverload") ? 1 : 0;
  task_service.Register(&record_task);
  task_service.Register(&bounce_task);
  task_service.Register(&read_task);
  task_service.Register(&spare_task);
}

CAudioDriver::~CAudioDriver() {
  // Whatever an open made and no close released goes now: no thread of
  // this driver outlives it.
  CAudioDriver::Close();
}

std::int32_t DisposeAudioDriver(CAudioDriverBase* driver) {
  delete driver;
  return 0;
}

std::int32_t CAudioDriver::Dispose(CAudioDriverBase* object) {
  return DisposeAudioDriver(object);
}

// ---------------------------------------------------------------------------
// Stream tables

MDStream* CAudioDriver::FindStream(std::int32_t kind, std::int32_t index) const {
  if (kind >= 0 && kind <= 5 && index >= 0 && index <= 255) return stream_table[kind][index];
  for (MDStream* s = stream_lists[kind & 7]; s; s = s->next_of_kind)
    if (s->index == index) return s;
  return nullptr;
}

void CAudioDriver::InsertStream(MDStream* stream) {
  const int kind = stream->kind & 7;
  MDStream** link = &stream_lists[kind];
  while (*link && (*link)->index <= stream->index) link = &(*link)->next_of_kind;
  stream->next_of_kind = *link;
  *link = stream;
  if (kind <= 5 && stream->index >= 0 && stream->index <= 255)
    stream_table[kind][stream->index] = stream;
}

void CAudioDriver::RemoveStreamEntry(MDStream* stream) {
  const int kind = stream->kind & 7;
  for (MDStream** link = &stream_lists[kind]; *link; link = &(*link)->next_of_kind) {
    if (*link == stream) {
      *link = stream->next_of_kind;
      break;
    }
  }
  stream->next_of_kind = nullptr;
  if (kind <= 5 && stream->index >= 0 && stream->index <= 255 &&
      stream_table[kind][stream->index] == stream)
    stream_table[kind][stream->index] = nullptr;
}

void CAudioDriver::DeleteStreams() {
  for (auto& row : stream_table) row.fill(nullptr);
  for (auto& bank : bank_chains)
    for (auto& head : bank) head.store(nullptr);
  for (MDStream*& head : stream_lists) {
    while (head) {
      MDStream* next = head->next_of_kind;
      delete head;
      head = next;
    }
  }
  output_streams.fill(nullptr);
  monitor_streams.fill(nullptr);
  main_input_stream = special_instrument_stream = nullptr;
  plugin_list = active_list = ordered_plan = read_list = nullptr;
}

void CAudioDriver::FreeBufferChains() {
  for (StreamBuffer** chain : {&input_pool, &output_pool, &bus_pool, &instrument_pool, &track_pool,
                               &input_scratch, &output_scratch, &slot0_scratch}) {
    while (StreamBuffer* b = *chain) {
      *chain = b->next;
      delete b;
    }
  }
  for (SlotScratch& s : slot_scratch)
    for (StreamBuffer*& b : s.buffers) {
      delete b;
      b = nullptr;
    }
}

void CAudioDriver::FreeAudioFileLists() {
  FreeAudioFileList(globals->ClosedAudioFiles);
}

// ---------------------------------------------------------------------------
// Slot 1: Close

std::int32_t CAudioDriver::Close() {
  StopEngineWorkerThreads(this);
  retired_workers.clear();  // joined: a hung worker holds the close here
  task_service.Stop();
  DeleteStreams();
  FreeBufferChains();
  // Plug-ins an unload had to keep because a slot still rendered them: no
  // slot runs any more.
  for (CPLUGIN* p : kept_plugins) ReleasePlugInObject(p);
  kept_plugins.clear();
  if (plugin_family_counts[0] != 0) ReleaseEnginePlugInList();
  if (plugin_family_counts[2] != 0) ReleaseAudioUnitList();
  plugin_family_counts = {0, 0, 0};
  FreeAudioFileLists();
  request_blocks.reset();
  free_requests = completed_requests = nullptr;
  FreeCycleBuffers(&offline_record);
  ring_length = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Slot 3: ServiceErrors

std::int32_t CAudioDriver::ServiceErrors() {
  using namespace engine_error;
  std::int32_t current = 0;
  while (auto entry = error_ring.Peek()) {
    if (current != 0 && *entry != current) break;  // a different code: the next call
    const bool first_of_run = current == 0;
    current = *entry;
    error_ring.Advance();
    if (current == kInterfaceMissing) {
      DoAlert(1,
              "[1][The previously selected audio interface is not available.|The built-in audio "
              "inputs and outputs of the computer will be used instead for this session.][OK]");
      current = 0;  // the run restarts with the next entry
      continue;
    }
    if (!first_of_run) continue;  // a run of equal codes is handled once
    if (current <= kDiskTooSlowPrepare && current >= kPlaybackNotReady) disk_overload_seen.store(1);
    if (current <= kDiskTooSlowPrepare && current >= kSystemOverload) {
      StopTransport(0);
      if (output_overruns.load() != 0 && device_started.load() != 0) {
        SetDeviceRunning(0);
        if (trace_overloads) base::SystemLog("Audio engine overloaded, resetting");
        SetDeviceRunning(1);
      }
    }
  }
  // The ramp length follows the engine's ramp time (a multiple of 4 frames).
  if (settings[2] != settings_bytes[2]) {
    settings_bytes[2] = settings[2];
    const std::int64_t frames = static_cast<std::int64_t>(settings[2]) * sample_rate / 1000;
    ramp_length = static_cast<std::int32_t>(frames) & ~3;
  }
  settings_bytes[0] =
      static_cast<std::uint8_t>((settings[0] & ~0x04) | (globals->GlobalOptionFlags & 0x04));
  // The idle operation of every plug-in comes with the plug-in objects.
  return current;
}

// ---------------------------------------------------------------------------
// Settings and properties

std::int32_t CAudioDriver::GetChannelName(std::int32_t, std::int32_t, std::int32_t size,
                                          char* buffer) {
  if (buffer && size > 0) CopyCStringPadded(buffer, "", static_cast<std::size_t>(size));
  return 0;
}

std::int32_t CAudioDriver::GetProperty(std::int32_t selector) {
  switch (selector) {
    case 1:
      return count_words[0];
    case 2:
      return count_words[1];
    case 3:
      return count_words[2];
    case 4:
      return count_words[3];
    case 5:
      return count_words[6];
    case 6:
    case 7:
    case 9:
    case 11:
    case 16:
    case 19:
    case 21:
    case 25:
    case 26:
    case 30:
    case 31:
    case 34:
    case 35:
      return 1;
    case 8:
      return 16;
    case 10:
      return property27 == 0 ? 1 : 0;
    case 12:
      return plugin_family_counts[0] + plugin_family_counts[1] + plugin_family_counts[2] + 17;
    case 13:
      return 15;
    case 14:
      return supported_rates[0];
    case 18:
      return property18;
    case 27:
      return property27;
    case 28:
      return count_words[4] + count_words[5];
    case 32:
      return static_cast<std::int32_t>(play_position.load());
    case 36:
      return preroll_mode.load();
    case 40:
      return max_channel_format;
    default:
      return 0;
  }
}

std::int32_t CAudioDriver::SetProperty(std::int32_t selector, std::int32_t value) {
  switch (selector) {
    case 27:
      property27 = value;
      return 0;
    case 40:
      if (value >= 3 && value <= 8) max_channel_format = value;
      return 0;
    case 12345: {
      ProcessingSlot& slot = slots[std::clamp(pipeline_depth, 0, 7)];
      const auto block = static_cast<std::int32_t>(slot.block.load());
      if (block > 0) slot.start_block = static_cast<std::int32_t>(play_position.load()) / block + 1;
      return kBadArgument;
    }
    default:
      return kBadArgument;
  }
}

std::int32_t CAudioDriver::GetSupportedSampleRate(std::int32_t n) {
  if (n >= 0 && n < supported_rates[0]) return supported_rates[1 + n];
  switch (n) {
    case 0:
      return 44100;
    case 1:
      return 48000;
    case 2:
      return 88200;
    case 3:
      return 96000;
    default:
      return 0;
  }
}

void AddSupportedSampleRate(CAudioDriver* d, std::int32_t rate) {
  if (d->supported_rates[0] >= 32) return;
  d->supported_rates[1 + d->supported_rates[0]] = rate;
  ++d->supported_rates[0];
}

std::int32_t CAudioDriver::SetSampleRate(std::int32_t hz) {
  sample_rate = nominal_sample_rate = effective_sample_rate = hz;
  budget_rate.store(hz, std::memory_order_relaxed);
  settings_bytes[2] = 0;  // the next ServiceErrors recomputes the ramp
  return 0;
}

std::int32_t CAudioDriver::GetSampleRate() {
  return sample_rate;
}

std::int32_t CAudioDriver::SetSampleRateOffset(std::int32_t delta) {
  const std::int32_t rate = sample_rate + delta;
  if (bidirectional_mode.load() != 0) {
    bidirectional_rate = rate;
  } else {
    effective_sample_rate = std::clamp(rate, 5000, 192000);
  }
  return 0;
}

std::int32_t CAudioDriver::SetBidirectionalMode(std::int32_t flag) {
  bidirectional_mode.store(flag);
  bidirectional_rate = sample_rate;
  CommitChannelChanges(0);
  return 0;
}

bool CAudioDriver::IsActive() {
  return active.load() > 0;
}

std::int32_t CAudioDriver::StartTransport() {
  return -1;
}
std::int32_t CAudioDriver::StopTransport(std::int32_t) {
  return -1;
}
bool CAudioDriver::IsRunning() {
  return transport_state.load() > 0;
}

std::int32_t CAudioDriver::SetOwner(std::uint32_t word) {
  owner_word = word;
  return 0;
}

std::int32_t CAudioDriver::SetPositionOffset(std::int32_t frames) {
  position_offset = frames;
  return 0;
}

std::int32_t CAudioDriver::GetPosition() {
  // 32-bit position arithmetic in unsigned words: positions wrap.
  std::uint32_t position = 0;
  if (transport_state.load() >= 1) {
    position = synchronous_mode.load() != 0 ? output_position.load()
                                            : static_cast<std::uint32_t>(GetDevicePosition());
    last_position = static_cast<std::int32_t>(position);
    if (bidirectional_mode.load() != 0 && effective_sample_rate != 0) {
      const std::int64_t moved =
          SignedPosition(position - static_cast<std::uint32_t>(bidirectional_origin));
      position = static_cast<std::uint32_t>(bidirectional_base +
                                            moved * bidirectional_rate / effective_sample_rate - 2);
    }
  }
  return static_cast<std::int32_t>(position + static_cast<std::uint32_t>(position_offset));
}

std::int32_t CAudioDriver::SetRange(std::int32_t start, std::int32_t end) {
  range_start = start;
  range_end = end;
  return 0;
}

std::int32_t CAudioDriver::SetRecordArmed() {
  record_armed.store(1);
  CommitChannelChanges(0);
  return 0;
}

std::int32_t CAudioDriver::ClearRecordArmed() {
  record_armed.store(0);
  CommitChannelChanges(0);
  return 0;
}

void CAudioDriver::SetPreRoll(std::int32_t mode) {
  const std::int32_t old = preroll_mode.load();
  if (old == 0 && mode != 0) {
    saved_latency_adjustment = latency_adjustment;
    globals->EngineLatency += saved_latency_adjustment;
    latency_adjustment = 0;
  } else if (old != 0 && mode == 0) {
    device_started.store(0);
    latency_adjustment = saved_latency_adjustment;
    globals->EngineLatency -= saved_latency_adjustment;
  }
  preroll_mode.store(mode);
  CommitChannelChanges(0);
}

double CAudioDriver::GetRecordPeak() {
  return record_peak.load();
}

std::uint32_t CAudioDriver::GetChannelLevel(std::int32_t kind, std::int32_t index,
                                            std::int32_t channel) {
  if (transport_state.load() == 0) return 0;
  MDStream* s = nullptr;
  float level = 0;
  if (kind == kStreamMaster) {
    s = FindStream(kStreamOutput, channel);
    if (!s) return 0;
    level = s->meter_values[0];
  } else {
    s = FindStream(kind, index);
    if (!s) return 0;
    level = s->meter_values[channel & 1];
  }
  if (!(level > 0)) return 0;
  const double scaled = static_cast<double>(level) * 2147483648.0;
  if (scaled >= 2147483648.0) return 0x7FFFFFFF;
  return static_cast<std::uint32_t>(scaled);
}

std::int32_t CAudioDriver::CanRecord() {
  return 1;
}
void CAudioDriver::SetRegionQuery(RegionQueryProc proc) {
  region_query = proc;
}
void CAudioDriver::SetRecordQuery(RecordQueryProc proc) {
  record_query = proc;
}

// ---------------------------------------------------------------------------
// Channel operations

std::int32_t CAudioDriver::SetChannelRecordTarget(std::int32_t kind, std::int32_t index,
                                                  const void* record) {
  MDStream* s = FindStream(kind, index);
  if (!s) return 0;
  s->record_target = const_cast<void*>(record);
  return 0;
}

std::int32_t CAudioDriver::SetStreamFormatMode(std::int32_t kind, std::int32_t index,
                                               std::int32_t mode) {
  MDStream* s = FindStream(kind, index);
  if (!s) return 0;
  if (property27 == 0) return -1;
  if (s->ring_playback) {
    s->saved_format_mode = mode;
  } else {
    s->format_mode = mode;
  }
  CommitChannelChanges(0);
  return 0;
}

std::int32_t CAudioDriver::SetChannelDestination(std::int32_t kind, std::int32_t index,
                                                 std::int32_t partner) {
  MDStream* s = FindStream(kind, index);
  if (!s) return 0;
  MDStream* p = partner >= 0 ? FindStream(kind, partner) : nullptr;
  if (property27 != 0 && (kind == kStreamAudioTrack || kind == kStreamAux || kind == kStreamBus))
    p = nullptr;
  if (s->partner != p) {
    s->partner = p;
    CommitChannelChanges(0);
  }
  return 0;
}

std::int32_t CAudioDriver::SetChannelInput(std::int32_t kind, std::int32_t index,
                                           const void* source) {
  MDStream* s = FindStream(kind, index);
  if (!s) return -1;
  const auto* src = static_cast<const ChannelInputSource*>(source);
  MDStream* from = src ? FindStream(src->kind, src->index) : nullptr;
  if (from && from->kind == kStreamInstrument) from = nullptr;  // instruments are no input
  s->input_source = from;
  ++routing_changes;
  CommitChannelChanges(0);
  return 0;
}

std::int32_t CAudioDriver::SetStreamOutput(std::int32_t kind, std::int32_t index,
                                           std::int32_t first, std::int32_t second) {
  MDStream* s = FindStream(kind, index);
  if (!s) return 0;
  s->gains[0].first_target = first;
  s->gains[0].second_target = second < 0 ? first : second;
  s->gains[0].level.store(-1.0f);
  s->destination = first >= 0
                       ? (first < count_words[2] ? FindStream(kStreamOutput, first)
                                                 : FindStream(kStreamBus, first - count_words[2]))
                       : nullptr;
  ++routing_changes;
  CommitChannelChanges(0);
  return 0;
}

std::int32_t CAudioDriver::SetChannelGainFactor(std::int32_t kind, std::int32_t index,
                                                double value) {
  if (MDStream* s = FindStream(kind, index)) s->gain_factor = static_cast<float>(value);
  return 0;
}

std::int32_t CAudioDriver::SetChannelSend(std::int32_t kind, std::int32_t index, std::int32_t send,
                                          std::int32_t first, std::int32_t second,
                                          std::int32_t flags) {
  MDStream* s = FindStream(kind, index);
  if (!s || send < 0 || send > 15) return 0;
  GainRecord& g = s->gains[1 + send];
  g.first_target = first;
  g.second_target = second;
  g.post_fader = static_cast<std::uint8_t>(flags & 1);
  g.level.store(-1.0f);
  g.current_gain = 0;
  ++routing_changes;
  CommitChannelChanges(0);
  return 0;
}

std::int32_t CAudioDriver::SetStreamActiveFlag(std::int32_t kind, std::int32_t index,
                                               std::int32_t flag) {
  MDStream* s = FindStream(kind, index);
  if (!s) return kBadArgument;
  s->monitor_word = (flag & 0xFFFF) != 0 ? 1 : 0;
  CommitChannelChanges(0);
  return 0;
}

std::int32_t CAudioDriver::SetChannelWord(std::int32_t kind, std::int32_t index,
                                          std::int32_t value) {
  if (MDStream* s = FindStream(kind, index)) s->region_query_key = value;
  return 0;
}

std::int32_t CAudioDriver::GetChannelProperty(std::int32_t kind, std::int32_t index,
                                              std::int32_t selector) {
  MDStream* s = FindStream(kind, index);
  if (!s) return 0;
  switch (selector) {
    case 257: {
      if (kind != kStreamInstrument) return 0;
      const std::int32_t v = GetChannelProperty(kind, index, 258);
      return v >= 0x20000 && v <= 0x2FFFF ? 1 : 0;
    }
    case 258:
      return kind == kStreamInstrument && index < count_words[4] ? (index | 0x20000) : 0;
    case 262:
      return static_cast<std::int32_t>(s->user_word);
    case 263:
      return s->ring_playback;
    case 264:
      return kind == kStreamAudioTrack ? s->monitor_word : 0;
    case 268:
      return s->timing_word;
    case 272:
      return s->delivery_offset;
    case 269: {
      const int bank = current_bank.load();
      return s->bank_slot[bank].load() >= pipeline_depth ? 1 : 0;
    }
    case 270:
      return s->activity_state > 0 ? 1 : 0;
    default:
      return 0;
  }
}

std::int32_t CAudioDriver::SetSoloChannel(std::int32_t kind, std::int32_t index,
                                          std::int32_t flag) {
  if (kind != kStreamAudioTrack && kind != kStreamInstrument) return kBadArgument;
  MDStream* s = FindStream(kind, index);
  if (flag == 0) {
    solo_track = solo_stream = -1;
    return 0;
  }
  if (kind == kStreamAudioTrack) {
    solo_track = index;
    ++routing_changes;
    CommitChannelChanges(0);
  } else {
    solo_stream = index;
  }
  if (flag == 12345 && s) {
    s->always_rendered = true;
    if (s->live_word <= 0) s->live_word = 1;
    plan_changed.store(1);
    CommitChannelChanges(1);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Plug-in objects

CPLUGIN* CAudioDriver::CreatePlugInObject(std::int32_t number) {
  if (number >= 10000) return nullptr;  // the multi-mono wrapper of number - 10000
  if (number >= 0 && number <= 10) return CreateSamplerPlugIn(number);
  if (number >= 11 && number <= 13) return CreateSamplerVariantPlugIn(number - 11);
  std::int32_t n = number - 14;
  if (n >= 0 && n < plugin_family_counts[0]) return CreateEnginePlugIn(n);
  n -= plugin_family_counts[0] + plugin_family_counts[1];
  if (n >= 0 && n < plugin_family_counts[2]) return CreateAudioUnitPlugIn(n);
  return nullptr;
}

std::int32_t CAudioDriver::ReleasePlugInObject(CPLUGIN* object) {
  if (object) ReleaseEnginePlugInObject(object);
  return 0;
}

// ---------------------------------------------------------------------------
// Audio files

std::int16_t CAudioDriver::CountAudioFiles() {
  std::int16_t n = 0;
  for (AudioFileEntry* f = globals->OpenAudioFiles; f; f = f->next) ++n;
  return n;
}

AudioFileEntry* CAudioDriver::GetAudioFile(std::int32_t n) {
  AudioFileEntry* f = globals->OpenAudioFiles;
  for (; f && n > 0; --n) f = f->next;
  return n == 0 ? f : nullptr;
}

std::int32_t CAudioDriver::OpenAudioFile(const void*, AudioFileEntry** out, std::int32_t,
                                         std::int32_t) {
  if (out) *out = nullptr;
  return kBadArgument;  // reading audio files comes with the disk streaming
}

std::int32_t CAudioDriver::CloseAudioFile(AudioFileEntry* file) {
  RealtimeEngineState& g = *globals;
  for (AudioFileEntry** link = &g.OpenAudioFiles; *link; link = &(*link)->next) {
    if (*link != file) continue;
    *link = file->next;
    file->reader = file->fork = 0;
    file->next = g.ClosedAudioFiles;
    g.ClosedAudioFiles = file;
    return 0;
  }
  return kFileNotOpen;
}

std::int32_t CAudioDriver::RefreshAudioFile(AudioFileEntry* file, void*) {
  return AudioFileListed(globals->OpenAudioFiles, file) ? 0 : kFileNotOpen;
}

std::int32_t CAudioDriver::OpenAudioFileForRecording(AudioFileEntry* file) {
  if (!file) return kBadArgument;
  if (file->compressed) return PostError(kWriteNotAllowed);
  return 0;
}

std::int32_t CAudioDriver::FinishRecordingFile(AudioFileEntry* file) {
  if (!file) return kBadArgument;
  file->record_buffer = nullptr;
  return 0;
}

std::int32_t CAudioDriver::GetFileFormatByte(AudioFileEntry* file) {
  return file ? file->channels : 0;
}

const void* CAudioDriver::GetFileSpec(AudioFileEntry* file) {
  return file ? file->location.data() : nullptr;
}

void CAudioDriver::SetFileUserWord(AudioFileEntry* file, std::uint32_t word) {
  if (file) file->owner_word = word;
}

std::uint32_t CAudioDriver::GetFileUserWord(AudioFileEntry* file) {
  return file ? file->owner_word : 0;
}

std::int32_t CAudioDriver::ReadAudioFile(AudioFileEntry* file, void*, std::int64_t, std::int32_t) {
  return AudioFileListed(globals->OpenAudioFiles, file) && file->fork ? 0 : kFileNotOpen;
}

std::int32_t CAudioDriver::LinkFileToRegion(AudioFileEntry* file, void* region) {
  if (file) file->region = region;
  return 0;
}

void CAudioDriver::AttachOverview(AudioFileEntry* file, void* handle) {
  if (file) file->overview = handle;
}

std::int32_t CAudioDriver::DetachOverview(AudioFileEntry* file) {
  if (file) file->overview = nullptr;
  return 0;
}

// ---------------------------------------------------------------------------
// Tracks

std::int32_t CAudioDriver::SetChannelInputMonitor(std::int32_t track, std::int32_t flag) {
  MDStream* s = FindStream(kStreamAudioTrack, track);
  if (!s) return kBadArgument;
  if (flag && !s->input_source) return engine_error::kInvalidInputSetting;
  if (s->input_source) s->input_source->monitoring_track = flag ? track : -1;
  s->monitor_word = flag;
  ++routing_changes;
  CommitChannelChanges(0);
  return 0;
}

// ---------------------------------------------------------------------------
// Slot 81

std::int32_t CAudioDriver::GetDevicePosition() {
  return 0;
}

}  // namespace pdx
