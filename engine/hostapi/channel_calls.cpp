#include "hostapi/channel_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/engine_state.h"
#include "environment/audio_config_editing.h"
#include "environment/audio_config_records.h"
#include "environment/audio_config_state.h"
#include "environment/audio_object_record.h"
#include "environment/audio_objects.h"
#include "environment/driver_records.h"
#include "environment/env_object.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "environment/midi_input.h"
#include "hostapi/host_state.h"
#include "realtime/environment_processing.h"
#include "realtime/performance_state.h"
#include "realtime/sequencer_commands.h"
#include "realtime/sequencer_clock.h"
#include "song/event.h"
#include "song/song.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"

namespace pdx {
namespace {

namespace cv = channel_value;
using Node = SAUCONFNODE;

constexpr std::int32_t kCoreAudio = 1;
constexpr std::uint32_t kFullScale = 0x7F000000u;
// The channel has two level meters.
constexpr std::uint32_t kTwoLevelsFlag = 0x40000;
// Configuration fields of the top node: first mono input, number of
// inputs, first stereo input, first output.
constexpr int kFirstMonoInput = 30;
constexpr int kInputCount = 38;
constexpr int kFirstStereoInput = 46;
constexpr int kFirstOutput = 52;
// Environment-object bytes: the no-transpose byte.
constexpr int kNoTransposeByte = 152;

struct Channel {
  std::int32_t id = 0;
  Node* record = nullptr;
  Node* config = nullptr;
  CInstCommon* object = nullptr;
};

bool Resolve(std::int32_t instance_id, Channel& c) {
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return false;
  c.id = instance_id;
  c.record = reinterpret_cast<Node*>(ChannelRecordOfInstance(instance_id));
  if (c.record == nullptr) return false;
  c.config = GetDriverConfigObject(kCoreAudio);
  c.object = song->GetEnvObject(instance_id);
  return c.config != nullptr;
}

bool IsStereo(const Node* r) { return r->S8(Node::kStereoMode) == 1; }

// Audio and aux channels have inputs.
bool HasInputs(const Node* r) {
  const std::int32_t kind = r->Kind() | 8;
  return kind == 0x48 || kind == 0x4A;
}

std::int32_t FirstInputOfWidth(const Channel& c) {
  return c.config->S16(IsStereo(c.record) ? kFirstStereoInput : kFirstMonoInput);
}

// The volume rule: the fine value while its top byte equals the byte.
void ReadFine(std::int32_t byte, std::uint32_t fine, float* f, std::int32_t* i) {
  if ((fine >> 24) == static_cast<std::uint32_t>(byte & 0xFF)) {
    *i = static_cast<std::int32_t>(fine);
    *f = static_cast<float>(fine) / static_cast<float>(kFullScale);
  } else {
    *i = byte << 24;
    *f = static_cast<float>(byte) / 127.0f;
  }
}

float PanFloat(std::int32_t byte) {
  if (byte == 64) return 0.0f;
  return static_cast<float>(byte < 64 ? byte - 64 : byte - 63) / 64.0f;
}

float Pan127ToFloat(std::int32_t integer) {
  return static_cast<float>(integer <= 64 ? integer - 64 : integer - 63) / 64.0f;
}

std::int32_t Level(const std::uint8_t* record, std::int32_t meter) {
  auto fn = HostGlobals().ChannelHooks.LevelReading;
  return fn != nullptr && record != nullptr ? fn(record, meter) : 0;
}

bool Request(const Node* record, std::int32_t request, std::int32_t* value, bool write) {
  auto fn = HostGlobals().ChannelHooks.DriverRequest;
  return fn != nullptr && fn(record->Bytes(), request, value, write);
}

bool Reconfigure(const Node* record) {
  auto fn = HostGlobals().ChannelHooks.Reconfigure;
  return fn == nullptr || fn(record->DriverType() != 0 ? record->DriverType() : kCoreAudio);
}

// The input record of the channel's input index (kind 65 mono, 73 stereo).
Node* InputRecordOf(const Channel& c) {
  const std::int32_t input = c.record->Input();
  if (input < 0) return nullptr;
  return GetConfigChannel(c.config, IsStereo(c.record) ? 73 : 65, input);
}

std::int32_t SetInputAbsolute(const Channel& c, std::int32_t value) {
  if (!HasInputs(c.record)) return kHostNoSuchObject;
  const std::int32_t limit = FirstInputOfWidth(c) + c.config->S16(kInputCount);
  if (value < -1 || value >= limit) return kHostNoSuchObject;
  if (value != c.record->Input()) {
    c.record->SetS16(Node::kInput, static_cast<std::int16_t>(value));
    Reconfigure(c.record);
  }
  return kHostOK;
}

std::int32_t SetOutputAbsolute(const Channel& c, std::int32_t value) {
  if (value != c.record->Output()) {
    c.record->SetS16(Node::kOutput, static_cast<std::int16_t>(value));
    Reconfigure(c.record);
  }
  return kHostOK;
}

// Hands an event list to an object at once, the way the engine's own
// immediate sends do: inside a song edit that holds the sequencer off (not
// while an edit of the song is already open).
void HandToObject(CSong* song, CEv* list, CInstCommon* object) {
  if (song->EditMark() == -1) return;
  const std::int8_t mark = song->EditMark();
  MarkSongEditOpen(song);
  Env().DispatchBudget = 400;
  DispatchEventToObject(list, object);
  if (mark >= 1) {
    MarkSongEditClosed(song);
  } else {
    EndSongEdit();
  }
}

}  // namespace

ChannelEngineHooks& ChannelServices() { return HostGlobals().ChannelHooks; }

std::uint32_t ChannelControlValue(std::int32_t number, float value) {
  if (number == cv::kPan) {
    const float product = value * 64.0f;
    std::int32_t p = static_cast<std::int32_t>(product) + (product > 0.0f ? 63 : 64);
    p = std::clamp(p, 0, 127);
    return static_cast<std::uint32_t>(p) << 24;
  }
  if (!(value > 0.0f)) return 0;
  const double scaled = static_cast<double>(value) * kFullScale;
  return scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(scaled);
}

void SendChannelControl(CInstCommon* object, std::int32_t number, float value) {
  CSong* song = Engine().CurrentSong;
  if (object == nullptr || song == nullptr) return;
  CEv list[2];
  list[0].Init(1);
  list[0].SetPosition(SongPosition(song));
  const bool controller = number == 7 || number == 8 || number == 10;
  list[0].SetStatus(controller ? 0xB0 : 0x50);
  list[0].SetMB1(static_cast<std::int16_t>(number));
  list[0].SetMB2(ChannelControlValue(number, value));
  list[1].InitEndMarker();
  // The object's handler runs as the sequencer's would: the song edit
  // holds the sequencer off while the event is handed over.
  HandToObject(song, list, object);
}

std::int32_t GetChannelValue(VRDOCUMENT* handle, std::int32_t instance_id, float* out_float,
                             std::int32_t* out_integer, std::int32_t selector) {
  CSongContextGuard guard(handle);
  float f = 0.0f;
  std::int32_t i = 0;
  if (out_float != nullptr) *out_float = 0.0f;
  if (out_integer != nullptr) *out_integer = 0;
  Channel c;
  if (!Resolve(instance_id, c)) return kHostNoSuchObject;
  const Node* r = c.record;
  switch (selector) {
    case cv::kSolo: i = r->U8(Node::kSolo) & 1; f = static_cast<float>(i); break;
    case cv::kMute: i = r->U8(Node::kMute) & 1; f = static_cast<float>(i); break;
    case cv::kVolume: ReadFine(r->U8(Node::kVolume), r->U32(Node::kChannelValue), &f, &i); break;
    case cv::kPan: i = r->S8(Node::kPan); f = PanFloat(i); break;
    case cv::kLevelMeter1:
    case cv::kLevelMeter2:
      i = Level(r->Bytes(), selector - cv::kLevelMeter1);
      f = static_cast<float>(static_cast<double>(i) / 2147483648.0);
      break;
    case cv::kChannels: i = IsStereo(r) ? 2 : 1; f = static_cast<float>(i); break;
    case cv::kLevelCount:
      i = (r->Flags() & kTwoLevelsFlag) != 0 ? 2 : 1;
      f = static_cast<float>(i);
      break;
    case cv::kInputRelative: {
      if (!HasInputs(r)) return kHostNoSuchObject;
      const std::int32_t first = FirstInputOfWidth(c);
      const std::int32_t input = r->Input();
      i = input >= first && input < first + c.config->S16(kInputCount) ? input - first : -1;
      f = static_cast<float>(i);
      break;
    }
    case cv::kInputAbsolute: {
      if (!HasInputs(r)) return kHostNoSuchObject;
      const std::int32_t input = r->Input();
      const bool below = input < FirstInputOfWidth(c) ||
                         (IsStereo(r) && input < c.config->S16(kFirstMonoInput));
      i = below ? input : -1;
      f = static_cast<float>(i);
      break;
    }
    case cv::kIcon: i = static_cast<std::int32_t>(r->U32(Node::kExportValue)); break;
    case cv::kVolume127: i = r->U8(Node::kVolume); f = static_cast<float>(i); break;
    case cv::kPan127: i = r->S8(Node::kPan); f = static_cast<float>(i); break;
    case cv::kInputMonitor:
      i = (r->U8(Node::kOptions) & Node::kOptInputMonitor) != 0 ? 1 : 0;
      f = static_cast<float>(i);
      break;
    case cv::kFreeze: {
      const std::int32_t state = AudioObjectFreezeState(instance_id);
      i = state == 1 || state == 2 ? state : 0;
      f = static_cast<float>(i);
      break;
    }
    case cv::kOutputAbsolute: {
      const std::int32_t out = r->Output();
      i = out < c.config->S16(kFirstOutput) ? out : -1;
      f = static_cast<float>(i);
      break;
    }
    case cv::kOutputRelative: {
      const std::int32_t first = c.config->S16(kFirstOutput);
      i = r->Output() >= first ? r->Output() - first : -1;
      f = static_cast<float>(i);
      break;
    }
    case cv::kCanTranspose:
      i = c.object != nullptr && c.object->U8(kNoTransposeByte) == 0 ? 1 : 0;
      f = static_cast<float>(i);
      break;
    case cv::kInputLevelMeter1:
    case cv::kInputLevelMeter2: {
      const Node* input = InputRecordOf(c);
      i = input != nullptr ? Level(input->Bytes(), selector - cv::kInputLevelMeter1) : 0;
      f = static_cast<float>(static_cast<double>(i) / 2147483648.0);
      break;
    }
    case cv::kInputBypass:
    case cv::kLowLatency: {
      const std::int32_t kind = r->Kind() & 0x47;
      const bool fits = selector == cv::kInputBypass
                            ? kind == '@' || kind == 'C' || kind == 'B'
                            : kind == 'C';
      std::int32_t value = 0;
      if (fits && Request(r,
                          selector == cv::kInputBypass ? kDriverRequestInputBypass
                                                       : kDriverRequestLowLatency,
                          &value, false)) {
        i = value;
      }
      f = static_cast<float>(i);
      break;
    }
    default: return kHostNoSuchObject;
  }
  if (out_float != nullptr) *out_float = f;
  if (out_integer != nullptr) *out_integer = i;
  return kHostOK;
}

std::int32_t SetChannelValue(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t /*unused*/,
                             std::int32_t integer, std::int32_t selector, float value) {
  CSongContextGuard guard(handle);
  Channel c;
  if (!Resolve(instance_id, c)) return kHostNoSuchObject;
  Node* r = c.record;
  switch (selector) {
    case cv::kSolo:
    case cv::kVolume:
    case cv::kPan:
      SendChannelControl(c.object, selector, value);
      return kHostOK;
    case cv::kMute:
      if (value == 0.0f) {
        r->SetU8(Node::kMute, r->U8(Node::kMute) & 0x02);
      } else {
        r->SetU8(Node::kMute, r->U8(Node::kMute) | 0x01);
      }
      SendChannelControl(c.object, cv::kMute, value);
      return kHostOK;
    case cv::kChannels: {
      const std::int8_t mode = integer > 1 ? 1 : 0;
      if (r->S8(Node::kStereoMode) != mode) {
        r->SetS8(Node::kStereoMode, mode);
        if (c.object != nullptr) AddPendingChangeFlags(c.object, audio_change::kRouting);
        Reconfigure(r);
      }
      return kHostOK;
    }
    case cv::kInputRelative:
      if (!HasInputs(r)) return kHostNoSuchObject;
      return SetInputAbsolute(c, integer >= 0 ? integer + FirstInputOfWidth(c) : integer);
    case cv::kInputAbsolute: return SetInputAbsolute(c, integer);
    case cv::kIcon: r->SetU32(Node::kExportValue, static_cast<std::uint32_t>(integer)); return 0;
    case cv::kVolume127:
      SendChannelControl(c.object, cv::kVolume, static_cast<float>(integer) / 127.0f);
      return kHostOK;
    case cv::kPan127:
      SendChannelControl(c.object, cv::kPan, Pan127ToFloat(integer));
      return kHostOK;
    case cv::kInputMonitor: {
      const std::uint8_t options = r->U8(Node::kOptions);
      const bool on = integer != 0;
      r->SetU8(Node::kOptions, on ? (options | Node::kOptInputMonitor)
                                  : (options & ~Node::kOptInputMonitor));
      auto running = HostGlobals().ChannelHooks.AudioRunning;
      if (running != nullptr && running()) {
        std::int32_t bit = on ? 1 : 0;
        Request(r, kDriverRequestInputMonitor, &bit, true);
      } else {
        HostGlobals().DeferredMonitoring = true;
      }
      return kHostOK;
    }
    case cv::kFreeze: SetFreezeState(instance_id, integer != 0 ? 1 : 0); return kHostOK;
    case cv::kOutputAbsolute: return SetOutputAbsolute(c, integer);
    case cv::kOutputRelative:
      return SetOutputAbsolute(c, integer >= 0 ? integer + c.config->S16(kFirstOutput) : integer);
    case cv::kCanTranspose:
      if (c.object != nullptr) c.object->SetU8(kNoTransposeByte, static_cast<std::uint8_t>(integer));
      return kHostOK;
    case cv::kInputBypass:
    case cv::kLowLatency: {
      std::int32_t v = integer;
      return Request(r,
                     selector == cv::kInputBypass ? kDriverRequestInputBypass
                                                  : kDriverRequestLowLatency,
                     &v, true)
                 ? kHostOK
                 : kHostNoSuchObject;
    }
    default: return kHostNoSuchObject;
  }
}

std::int32_t GetNumSendSlots(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  return kSendSlotCount;
}

std::int32_t GetChannelType(VRDOCUMENT* handle, std::int32_t instance_id) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return 0;
  return ChannelTypeOfRecord(ChannelRecordOfInstance(instance_id));
}

std::int32_t GetChannelIndexWithGInstID(VRDOCUMENT* handle, std::int32_t instance_id) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return -1;
  const std::uint8_t* record = ChannelRecordOfInstance(instance_id);
  return record != nullptr ? ChannelIndexOfRecord(record) : -1;
}

std::int32_t GetGInstIDWithType(VRDOCUMENT* handle, std::int32_t type, std::int32_t index) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return 0;
  return InstanceOfChannel(static_cast<std::int16_t>(type), static_cast<std::int16_t>(index));
}

}  // namespace pdx

// ---------------------------------------------------------------------------
// Channel life, checks, MIDI and markers

namespace pdx {
namespace {

constexpr int kMarkerByte = 63;
constexpr std::size_t kUseReportLimit = 1024;

void RemoveSends(std::int32_t instance_id) {
  for (std::int32_t slot = 0; slot < kSendSlotCount; ++slot) {
    auto* record = reinterpret_cast<SAUCONFNODE*>(ChannelRecordOfInstance(instance_id));
    SAUCONFNODE* top = GetDriverConfigObject(kCoreAudio);
    if (record == nullptr || top == nullptr) return;
    if (SAUCONFSEND* send = GetConfigSend(record, slot)) RemoveConfigRecord(top, record, send);
  }
}

// Hands a one-part event to an object at once, as the sequencer would.
void SendToObject(CInstCommon* object, std::uint8_t status, std::int16_t data1,
                  std::uint32_t data2) {
  CSong* song = Engine().CurrentSong;
  if (object == nullptr || song == nullptr) return;
  CEv list[2];
  list[0].Init(1);
  list[0].SetPosition(SongPosition(song));
  list[0].SetStatus(status);
  list[0].SetMB1(data1);
  list[0].SetMB2(data2);
  list[1].InitEndMarker();
  HandToObject(song, list, object);
}

CInstCommon* ObjectOfReference(std::int32_t reference) {
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return nullptr;
  if (reference < 0) reference = CurrentTrackObjectRef(song);
  if (reference <= 0) return nullptr;
  return song->GetEnvObject(reference);
}

// Records of the Core Audio configuration, in table order.
template <typename Fn>
void ForEachChannelRecord(Fn fn) {
  SAUCONFNODE* top = GetDriverConfigObject(kCoreAudio);
  if (top == nullptr) return;
  for (std::int32_t p = 0; p < top->TotalCount(); ++p) {
    SAUCONFHEADER* h = GetConfigRecordByIndex(top, p);
    if (h == nullptr || !IsConfChannelKind(h->Kind())) continue;
    fn(static_cast<SAUCONFNODE*>(h));
  }
}

}  // namespace

std::int32_t CreateChannel(VRDOCUMENT* handle, std::int32_t type, std::int32_t channels,
                           ChannelInUseFn in_use, std::int32_t context1, std::int32_t context2) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return 0;
  std::int32_t created = 0;
  const std::int32_t id =
      GetOrCreateAudioChannelObject(type, kCoreAudio, &created, 0, in_use, context1, context2);
  if (id < 1) return id;
  InitNewChannel(handle, id, channels);
  return id;
}

std::int32_t CreateChannelAtIndex(VRDOCUMENT* handle, std::int32_t type, std::int32_t index,
                                  std::int32_t channels, ChannelInUseFn in_use,
                                  std::int32_t context1, std::int32_t context2) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong == nullptr) return -1;
  SAUCONFNODE* record = GetConfigChannel(GetDriverConfigObject(kCoreAudio), type, index);
  if (record == nullptr) return -1;
  std::int32_t id = FindObjectOfRecord(record);
  if (id <= 0) id = CreateObjectForChannel(kCoreAudio, type, index);
  if (id <= 0) return 0;
  if (in_use != nullptr) {
    for (std::int32_t i = 0;; ++i) {
      const std::int32_t held = in_use(context1, context2, i);
      if (held == -1) break;
      if (held == id) return 0;
    }
  }
  InitNewChannel(handle, id, channels);
  return id;
}

void InitNewChannel(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t channels) {
  CSongContextGuard guard(handle);
  RemoveSends(instance_id);
  SetChannelValue(handle, instance_id, 0, channels, cv::kChannels, 0.0f);
  SetChannelValue(handle, instance_id, 0, 0, cv::kMute, 0.0f);
  SetChannelValue(handle, instance_id, 0, -1, cv::kInputAbsolute, 0.0f);
  SetChannelValue(handle, instance_id, 0, 0, cv::kInputMonitor, 0.0f);
  SetChannelValue(handle, instance_id, 0, 1, cv::kInputBypass, 0.0f);
  SetChannelValue(handle, instance_id, 0, -1, cv::kOutputAbsolute, 0.0f);
  SetChannelValue(handle, instance_id, 0, -1, cv::kOutputRelative, 0.0f);
  SetChannelValue(handle, instance_id, 0, 0, cv::kVolume127, 0.0f);
  SetChannelValue(handle, instance_id, 0, 64, cv::kPan127, 0.0f);
  if (CSong* song = Engine().CurrentSong) {
    if (CInstCommon* o = song->GetEnvObject(instance_id); o != nullptr && IsAudioObject(o))
      o->SetU8(kMarkerByte, 0);
  }
}

std::int32_t DeleteChannel(VRDOCUMENT* handle, std::int32_t instance_id) {
  CSongContextGuard guard(handle);
  Channel c;
  if (!Resolve(instance_id, c)) return kHostNoSuchObject;
  SetChannelValue(handle, instance_id, 0, -1, cv::kInputAbsolute, 0.0f);
  SetChannelValue(handle, instance_id, 0, -1, cv::kOutputAbsolute, 0.0f);
  SetChannelValue(handle, instance_id, 0, -1, cv::kOutputRelative, 0.0f);
  RemoveSends(instance_id);
  AudioConfigServices& services = AudioConfigGlobals().Services;
  if (services.ClearChannelStrip) services.ClearChannelStrip(instance_id);
  if (services.DetachObjectFromTracks) services.DetachObjectFromTracks(instance_id);
  if (services.RemoveObject) {
    services.RemoveObject(instance_id);
  } else {
    seqdelete(kEnvObjectTable, instance_id);
  }
  return kHostOK;
}

void IterateAudioObjects(VRDOCUMENT* handle, AudioObjectFn fn, std::int32_t context1,
                         std::int32_t context2) {
  CSongContextGuard guard(handle);
  if (fn == nullptr || Engine().CurrentSong == nullptr) return;
  ForEachChannelRecord([&](SAUCONFNODE* r) {
    if (r->InUse() != 1) return;
    const std::int32_t id = FindObjectOfRecord(r);
    if (id > 0) fn(context1, context2, id);
  });
}

std::int32_t CheckAudioObjectUse(VRDOCUMENT* handle, std::string* text) {
  CSongContextGuard guard(handle);
  std::string report;
  bool shared = false;
  if (Engine().CurrentSong != nullptr) {
    ForEachChannelRecord([&](SAUCONFNODE* r) {
      if (r->InUse() <= 1) return;
      shared = true;
      char line[96];
      std::snprintf(line, sizeof line, "Audio object with type %d, index %d used %d times\n",
                    r->Kind(), r->Index(), r->InUse());
      if (report.size() + std::strlen(line) <= kUseReportLimit) report += line;
    });
  }
  if (!shared) return 1;
  if (text != nullptr) *text = std::move(report);
  return 0;
}

std::int32_t GetParameterChangeFlags(VRDOCUMENT* handle, std::int32_t instance_id,
                                     std::int32_t* flags) {
  CSongContextGuard guard(handle);
  if (flags != nullptr) *flags = 0;
  CSong* song = Engine().CurrentSong;
  CInstCommon* o = song != nullptr ? song->GetEnvObject(instance_id) : nullptr;
  if (o == nullptr || instance_id <= 0 || !IsAudioObject(o)) return 0;
  const std::uint32_t word = o->U32(audio_object::kCurrentFlags);
  std::int32_t groups = 0;
  for (std::uint32_t bit : {0x1u, 0x2u, 0x2000u, 0x4000u, 0x400u, 0x800u, 0xFF0000u, 0x10u})
    if ((word & bit) != 0) ++groups;
  if (groups != 0 && flags != nullptr) *flags = static_cast<std::int32_t>(word);
  return groups;
}

std::int32_t FlushSoloEvents(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  WaitForSequencerDefaultTime();
  if (auto fn = HostGlobals().ChannelHooks.ApplyPendingSolo) fn();
  return 0;
}

void SendPendraluxAutomation(VRDOCUMENT* handle, std::int32_t object_reference,
                             std::int32_t mapping_number, float value) {
  CSongContextGuard guard(handle);
  const std::uint32_t v = value < 0.0f ? 0u : ChannelControlValue(cv::kVolume, value);
  SendToObject(ObjectOfReference(object_reference), 0x51,
               static_cast<std::int16_t>(mapping_number), v);
}

void SendMidiToObject(VRDOCUMENT* handle, std::int32_t object_reference, std::int32_t status,
                      std::int32_t data1, std::int32_t data2, std::int32_t /*port*/) {
  CSongContextGuard guard(handle);
  CSong* song = Engine().CurrentSong;
  if (song == nullptr || object_reference <= 0) return;
  CInstCommon* object = song->GetEnvObject(object_reference);
  if (object == nullptr) return;
  CEv list[2];
  list[0].Init(1);
  list[0].SetPosition(SongPosition(song));
  list[0].SetStatus(static_cast<std::uint8_t>(status));
  list[0].bytes[11] = static_cast<std::uint8_t>(data1);
  list[0].bytes[12] = static_cast<std::uint8_t>(data2);
  list[1].InitEndMarker();
  HandToObject(song, list, object);
}

void MidiQueueReset(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  MidiQueueGetEventCopy(kMidiQueueDiscardAll);
}

std::int32_t GetNextMidiQueueEvent(VRDOCUMENT* handle, std::uint8_t* status, std::uint8_t* data1,
                                   std::uint8_t* data2) {
  CSongContextGuard guard(handle);
  const CEv* event = MidiQueueGetEventCopy(1);
  if (event == nullptr) return 0;
  std::uint8_t s = event->GetStatus();
  const std::uint8_t d1 = event->bytes[11];
  std::uint8_t d2 = static_cast<std::uint8_t>(event->GetMB2());
  if ((s & 0xF0) == 0x90 && d2 == 0) {
    s = static_cast<std::uint8_t>(0x80 | (s & 0x0F));
    d2 = 64;
  }
  if (status != nullptr) *status = s;
  if (data1 != nullptr) *data1 = d1;
  if (data2 != nullptr) *data2 = d2;
  return 1;
}

std::int32_t GetQueueNoteEvent(std::int32_t /*unused*/, std::int32_t position,
                               std::int32_t* status, std::int32_t* note, std::int32_t* velocity) {
  // Only the queue's next event can be asked for here.
  if (position >= 0) return 0;
  const CEv* event = MidiQueueGetEventCopy(1);
  if (event == nullptr) return 0;
  const std::int32_t kind = event->GetStatus() & 0xF0;
  if (kind != 0x80 && kind != 0x90) return 0;
  const std::int32_t v = static_cast<std::uint8_t>(event->GetMB2());
  if (status != nullptr) *status = kind == 0x90 && v != 0 ? 144 : 128;
  if (note != nullptr) *note = event->bytes[11];
  if (velocity != nullptr) *velocity = v;
  return 1;
}

std::int32_t GetChannelMarker(VRDOCUMENT* handle, std::int32_t instance_id) {
  CSongContextGuard guard(handle);
  CInstCommon* o = ObjectOfReference(instance_id < 0 ? 0 : instance_id);
  return o != nullptr && o->U8(kMarkerByte) != 0 ? 1 : 0;
}

void SetChannelMarker(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t value) {
  CSongContextGuard guard(handle);
  if (CInstCommon* o = ObjectOfReference(instance_id < 0 ? 0 : instance_id))
    o->SetU8(kMarkerByte, static_cast<std::uint8_t>(value));
}

void CopyChannelMarker(VRDOCUMENT* handle, std::int32_t /*unused*/, std::int32_t target,
                       std::int32_t source) {
  CSongContextGuard guard(handle);
  CInstCommon* from = ObjectOfReference(source < 0 ? 0 : source);
  CInstCommon* to = ObjectOfReference(target < 0 ? 0 : target);
  if (from != nullptr && to != nullptr) to->SetU8(kMarkerByte, from->U8(kMarkerByte));
}

}  // namespace pdx

// ---------------------------------------------------------------------------
// Sends

namespace pdx {
namespace {

// The configuration's bus range: absolute bus numbers first + 1 ... last.
struct BusRange {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

BusRange Buses() {
  const AudioDriverTypeInfo* rec = GetDriverEngineRec(kCoreAudio);
  if (rec == nullptr) return {};
  return {rec->bus_number_offset, rec->bus_number_offset + rec->CountOf(conf_kind::kBus)};
}

SAUCONFSEND* SendOf(std::int32_t instance_id, std::int32_t slot) {
  auto* record = reinterpret_cast<SAUCONFNODE*>(ChannelRecordOfInstance(instance_id));
  return record != nullptr ? GetConfigSend(record, slot) : nullptr;
}

SAUCONFSEND* MakeSend(std::int32_t instance_id, std::int32_t slot) {
  auto* record = reinterpret_cast<SAUCONFNODE*>(ChannelRecordOfInstance(instance_id));
  SAUCONFNODE* top = GetDriverConfigObject(kCoreAudio);
  if (record == nullptr || top == nullptr) return nullptr;
  std::vector<std::uint8_t> buffer(SAUCONFSEND::kBytes);
  InitConfigRecord(top, buffer.data(), conf_kind::kSend, slot);
  reinterpret_cast<SAUCONFHEADER*>(buffer.data())->SetSize(SAUCONFSEND::kBytes);
  if (PutConfigRecord(top, record, reinterpret_cast<SAUCONFHEADER*>(buffer.data())) == nullptr)
    return nullptr;
  return SendOf(instance_id, slot);
}

void RemoveSend(std::int32_t instance_id, std::int32_t slot) {
  auto* record = reinterpret_cast<SAUCONFNODE*>(ChannelRecordOfInstance(instance_id));
  SAUCONFNODE* top = GetDriverConfigObject(kCoreAudio);
  if (record == nullptr || top == nullptr) return;
  if (SAUCONFSEND* send = GetConfigSend(record, slot)) RemoveConfigRecord(top, record, send);
}

void MarkSendChanged(const Channel& c, std::uint32_t flags) {
  if (c.object != nullptr) AddPendingChangeFlags(c.object, flags);
}

void SendLevelAgain(const Channel& c, std::int32_t slot, const SAUCONFSEND* send) {
  SendChannelControl(c.object, kSendLevelControl + slot,
                     static_cast<float>(send->S8(SAUCONFSEND::kLevel)) / 127.0f);
}

}  // namespace

std::int32_t GetSendValue(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t slot,
                          float* out_float, std::int32_t* out_integer, std::int32_t selector) {
  CSongContextGuard guard(handle);
  float f = 0.0f;
  std::int32_t i = 0;
  if (out_float != nullptr) *out_float = 0.0f;
  if (out_integer != nullptr) *out_integer = 0;
  Channel c;
  if (!Resolve(instance_id, c) || slot < 0 || slot >= kSendSlotCount) return kHostNoSuchObject;
  const SAUCONFSEND* send = SendOf(instance_id, slot);
  switch (selector) {
    case send_value::kBus: {
      const BusRange range = Buses();
      const std::int32_t bus = send != nullptr ? send->Destination() : 0;
      i = send != nullptr && bus > range.first && bus <= range.last ? bus - range.first - 1 : -1;
      f = static_cast<float>(i);
      break;
    }
    case send_value::kLevel:
      if (send != nullptr) ReadFine(send->S8(SAUCONFSEND::kLevel), send->U32(SAUCONFSEND::kWord24), &f, &i);
      break;
    case send_value::kPreFader:
    case send_value::kMute:
      if (send != nullptr) {
        i = send->U8(selector == send_value::kPreFader ? SAUCONFSEND::kPre : SAUCONFSEND::kOff) & 1;
        f = static_cast<float>(i);
      }
      break;
    default: return kHostNoSuchObject;
  }
  if (out_float != nullptr) *out_float = f;
  if (out_integer != nullptr) *out_integer = i;
  return kHostOK;
}

std::int32_t SetSendValue(VRDOCUMENT* handle, std::int32_t instance_id, std::int32_t slot,
                          std::int32_t bus, std::int32_t selector, float value) {
  CSongContextGuard guard(handle);
  Channel c;
  if (!Resolve(instance_id, c) || slot < 0 || slot >= kSendSlotCount) return kHostNoSuchObject;
  const std::uint32_t send_changed = audio_change::SendBit(slot) | audio_change::kRouting;
  switch (selector) {
    case send_value::kBus: {
      if (bus == -1) {
        if (SendOf(instance_id, slot) != nullptr) {
          RemoveSend(instance_id, slot);
          Reconfigure(c.record);
          MarkSendChanged(c, send_changed);
        }
        return kHostOK;
      }
      const BusRange range = Buses();
      const std::int32_t absolute = bus + range.first + 1;
      if (!(absolute > range.first && absolute <= range.last)) return kHostNoSuchObject;
      SAUCONFSEND* send = SendOf(instance_id, slot);
      const bool created = send == nullptr;
      if (created) {
        send = MakeSend(instance_id, slot);
        if (send == nullptr) return kHostEngineRefused;
        MarkSendChanged(c, send_changed);
      } else if (send->Destination() == absolute) {
        return kHostOK;
      }
      send->SetDestination(static_cast<std::int16_t>(absolute));
      SendLevelAgain(c, slot, send);
      // The record may have moved: look the channel up again.
      Channel again;
      if (!Resolve(instance_id, again) || !Reconfigure(again.record)) {
        if (created) RemoveSend(instance_id, slot);
        return kHostEngineRefused;
      }
      MarkSendChanged(again, send_changed);
      return kHostOK;
    }
    case send_value::kLevel:
      SendChannelControl(c.object, kSendLevelControl + slot, value);
      return kHostOK;
    case send_value::kPreFader: {
      SAUCONFSEND* send = SendOf(instance_id, slot);
      if (send == nullptr) return kHostNoSuchObject;
      const std::uint8_t old = send->U8(SAUCONFSEND::kPre);
      send->SetU8(SAUCONFSEND::kPre, value != 0.0f ? 1 : 0);
      if (!Reconfigure(c.record)) {
        send->SetU8(SAUCONFSEND::kPre, old);
        return kHostEngineRefused;
      }
      MarkSendChanged(c, audio_change::kRouting);
      return kHostOK;
    }
    case send_value::kMute: {
      SAUCONFSEND* send = SendOf(instance_id, slot);
      if (send == nullptr) return kHostNoSuchObject;
      send->SetU8(SAUCONFSEND::kOff, value != 0.0f ? 1 : 0);
      SendLevelAgain(c, slot, send);
      MarkSendChanged(c, audio_change::kRouting);
      return kHostOK;
    }
    default: return kHostNoSuchObject;
  }
}

}  // namespace pdx
