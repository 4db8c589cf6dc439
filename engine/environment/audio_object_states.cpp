// The channel states read and switched through an audio object: freeze,
// record enable, mute, solo and input monitoring.
#include <ctime>
#include <vector>

#include "base/alerts.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "environment/audio_config_editing.h"
#include "environment/audio_config_state.h"
#include "environment/audio_config_walk.h"
#include "environment/audio_objects.h"
#include "environment/driver_records.h"
#include "environment/env_objects.h"
#include "environment/message_posting.h"
#include "song/event.h"
#include "song/sequence.h"
#include "song/song.h"

namespace pdx {

namespace {

using namespace conf_kind;

// Seconds between 1904-01-01 and 1970-01-01.
constexpr std::uint32_t kEpoch1904 = 2082844800u;
constexpr std::uint32_t kFrozenBit = 0x80000000u;
// Modifier bit of the option key.
constexpr std::int32_t kOptionModifier = 8;

struct Bound {
  CInstCommon* object = nullptr;
  SAUCONFNODE* config = nullptr;
  SAUCONFNODE* record = nullptr;
  std::int32_t type = -1;
};

Bound BindingOf(std::int32_t reference) {
  Bound b;
  b.object = CurrentSongEnvObject(reference);
  if (!IsAudioObject(b.object)) {
    b.object = nullptr;
    return b;
  }
  b.record = GetAudioObjectConfigRecordOf(b.object, &b.config);
  b.type = AudioObjectDriverType(b.object);
  return b;
}

std::uint32_t DateTimeSeconds() {
  if (auto& h = AudioConfigGlobals().Services.CurrentDateTime) return h();
  return static_cast<std::uint32_t>(std::time(nullptr)) + kEpoch1904;
}

EngineChannelLarge* LargeOf(EngineChannel* c) {
  return c != nullptr ? c->Large() : nullptr;
}

// The channel (or its linked partner) that holds a channel's record state.
EngineChannelLarge* RecordHolder(AudioDriverTypeInfo* e, EngineChannel* c) {
  EngineChannelLarge* large = LargeOf(c);
  if (large == nullptr) return nullptr;
  if (c->pair_link >= 0 && (c->index & 1) != 0) {
    if (EngineChannelLarge* partner = LargeOf(GetDriverChannelOfRec(e, c->kind, c->pair_link)))
      return partner;
  }
  return large;
}

void PostRecordEnableNotice(std::int32_t reference) {
  AudioConfigServices& s = AudioConfigGlobals().Services;
  const UMsgWord window = s.RecordingWindow ? s.RecordingWindow() : UMsgWord{0};
  if (window != 0) {
    PostUMessageTo1(269, window, 2, static_cast<UMsgWord>(reference));
  } else {
    PostWindowUMessage1(269, 2, static_cast<UMsgWord>(reference));
  }
}

bool Busy() {
  return SettleAudioRecording() != 0;
}

}  // namespace

// --- freeze ---

SAUCONFNODE* IsFreezableChannel(SAUCONFNODE* record) {
  if (record == nullptr || record->DriverType() != kCoreAudioDriverType) return nullptr;
  const std::int32_t kind = record->Kind();
  const bool kind_ok = kind == kAudio || kind == kAudioPair ||
                       ((kind == kInst || kind == kInstPair) && record->InstrumentSubtype() == 2);
  if (!kind_ok) return nullptr;
  const SAUCONFPLUGIN* slot = GetConfigPluginSlot(record, kPlugin, 0);
  if (slot != nullptr && slot->OutputBusses() > 1) return nullptr;
  return record;
}

SAUCONFNODE* GetFreezableChannelOf(std::int32_t reference) {
  return IsFreezableChannel(GetAudioObjectConfigRecord(reference, nullptr));
}

std::int32_t IsChannelFrozen(SAUCONFNODE* record) {
  return IsFreezableChannel(record) != nullptr && record->S32(SAUCONFNODE::kFreezeStamp) < 0 ? 1
                                                                                             : 0;
}

std::int32_t AudioObjectFreezeState(std::int32_t reference) {
  const Bound b = BindingOf(reference);
  SAUCONFNODE* record = IsFreezableChannel(b.record);
  if (record == nullptr) return -1;
  if (auto& guard = AudioConfigGlobals().Services.FreezeGuard; guard && guard()) return -1;
  const std::int32_t stamp = record->S32(SAUCONFNODE::kFreezeStamp);
  if (stamp >= 0) return 0;
  EngineChannelLarge* channel = LargeOf(EngineChannelOfRecord(b.type, record));
  if (channel == nullptr) return 1;
  if (channel->freeze_data != 0) return 2;
  if (!AudioConfigGlobals().FreezeSetMark) return 1;
  return FreezeFileExists(channel, stamp) ? 2 : 1;
}

std::int32_t SetFreezeState(std::int32_t reference, std::int32_t on) {
  const Bound b = BindingOf(reference);
  SAUCONFNODE* record = IsFreezableChannel(b.record);
  if (record == nullptr) return -1;
  const std::int32_t old = record->S32(SAUCONFNODE::kFreezeStamp);
  AudioConfigState& s = AudioConfigGlobals();
  if (on != 0) {
    record->SetU32(SAUCONFNODE::kFreezeStamp, DateTimeSeconds() | kFrozenBit);
    s.FreezeSetMark = true;
  } else {
    record->SetS32(SAUCONFNODE::kFreezeStamp, 0);
  }
  if (s.Services.FreezeStampChanged)
    s.Services.FreezeStampChanged(EngineChannelOfRecord(b.type, record), old);
  return AudioObjectFreezeState(reference);
}

// --- record enable ---

std::int32_t GetAudioRecordEnable(std::int32_t reference) {
  const Bound b = BindingOf(reference);
  if (b.record == nullptr) return -2;
  AudioDriverTypeInfo* e = GetDriverEngineRec(b.type);
  EngineChannel* c = EngineChannelOfRecord(b.type, b.record);
  if (c == nullptr) return -1;
  if (c->kind == kInst) {
    const EnginePluginInstance* first =
        c->insert_lists[0] != nullptr ? c->insert_lists[0] : c->insert_lists[1];
    auto& query = AudioConfigGlobals().Services.InstrumentQuery;
    const std::int32_t answer = query ? query(c, 269) : 0;
    if (first != nullptr && first->slot == 0 && b.record->InstrumentSubtype() == 2 && answer == 0)
      return -3;
    return -2;
  }
  if ((c->flags & conf_cap::kRecordCapable) == 0) return -1;
  if (c->kind != kAudio) return 0;
  if (b.record->Kind() == kAudioPair) {
    const EngineChannelLarge* partner = LargeOf(GetDriverChannelOfRec(e, kAudio, c->index + 1));
    if (partner == nullptr || partner->active == 0) return 0;
  }
  const EngineChannelLarge* holder = RecordHolder(e, c);
  return holder != nullptr && holder->record_enable > 0 ? 1 : 0;
}

std::int32_t SetAudioRecordEnable(std::int32_t reference, std::int32_t alerts) {
  Bound b = BindingOf(reference);
  if (b.object == nullptr || b.record == nullptr) return 0;
  if ((b.record->Flags() & conf_cap::kRecordCapable) == 0) return 0;
  if (Busy() || IsChannelFrozen(b.record) != 0) return 0;
  AudioConfigServices& services = AudioConfigGlobals().Services;
  const bool available = services.IsAudioDriverAvailable ? services.IsAudioDriverAvailable(b.type)
                                                         : GetAudioDriverObject(b.type) != nullptr;
  if (!available) return 0;
  AudioDriverTypeInfo* e = GetDriverEngineRec(b.type);
  SAUCONFNODE* record = b.record;
  EngineChannel* c = EngineChannelOfRecord(b.type, record);
  if (c == nullptr) return 0;
  if (c->kind != kAudio) {
    char name[SAUCONFNODE::kNameBytes] = {};
    std::memcpy(name, record->At(SAUCONFNODE::kName + 1), SAUCONFNODE::kNameBytes - 1);
    if (services.SwitchChannelRecording) services.SwitchChannelRecording(c, nullptr, name, 0);
    return 0;
  }
  // The right half of a linked pair records through its pair.
  if (record->Kind() == kAudio && (record->Index() & 1) != 0 && record->InUse() < 0) {
    SAUCONFNODE* pair = GetConfigChannel(b.config, kAudioPair, record->Index() / 2);
    if (pair != nullptr) {
      record = pair;
      c = GetDriverChannelOfRec(e, kAudio, c->index - 1);
    }
  }
  EngineChannelLarge* channel = LargeOf(c);
  if (channel == nullptr) return 0;
  std::int32_t state = channel->record_enable > 0 ? 0 : 1;
  channel->owner_object = static_cast<std::uint32_t>(reference);
  EngineChannelLarge* partner = nullptr;
  if (record->Kind() == kAudioPair) {
    partner = LargeOf(GetDriverChannelOfRec(e, kAudio, c->index + 1));
    if (partner != nullptr) {
      partner->owner_object = static_cast<std::uint32_t>(reference);
      if (partner->record_enable <= 0 && state != 0) state |= 2;
    }
  }
  const bool all =
      (GetEngineModifiers() & kOptionModifier) != 0 && AudioConfigGlobals().MouseTrackingMode == 1;
  if (services.SetRecordEnable) {
    services.SetRecordEnable(e, c, partner, state, all ? 1 : 0, alerts);
  } else {
    channel->record_enable = static_cast<std::int8_t>(state != 0 ? 1 : 0);
    if (partner != nullptr) partner->record_enable = channel->record_enable;
  }
  PostRecordEnableNotice(reference);
  return channel->record_enable > 0 ? 1 : 0;
}

std::int32_t SetDriverChannelRecordEnable(std::int32_t driver_type, std::int32_t number) {
  if (driver_type < 0) driver_type = DriverRecords().first_active_type;
  const std::int32_t reference = FindObjectOfEngineChannel(driver_type, number);
  if (reference <= 0) return -1;
  return SetAudioRecordEnable(reference, 1);
}

namespace {

// Step 5 of the record button: a track must use the object.
bool TrackUsesObject(std::int32_t reference, const CInstCommon* object) {
  AudioConfigServices& s = AudioConfigGlobals().Services;
  if (s.CurrentTrackAudioChannel && s.CurrentTrackAudioChannel() >= 0) return true;
  if (s.FindTrackInSeqs && s.FindTrackInSeqs(reference) >= 0) return true;
  return FindOtherObjectOnChannel(object) >= 0;
}

void AlertInsertFirst(const CInstCommon* object) {
  char name[32] = {};
  std::memcpy(name, object->NameText(), 31);
  DoAlert(1, kInsertInArrangeFirstAlert, name);
}

}  // namespace

void ToggleRecordEnable(std::int32_t reference) {
  Bound b = BindingOf(reference);
  if (b.object == nullptr || b.record == nullptr || Busy()) return;
  AudioConfigServices& services = AudioConfigGlobals().Services;
  AudioDriverTypeInfo* e = GetDriverEngineRec(b.type);
  if (e == nullptr || e->driver == nullptr) {
    if (services.InvalidateStripWindow) services.InvalidateStripWindow();
    if (services.IsAudioDriverAvailable) services.IsAudioDriverAvailable(b.type);
    return;
  }
  EngineChannel* c = GetDriverChannelOfRec(e, b.record->Kind(), b.record->Index());
  if (c == nullptr) return;
  EngineChannelLarge* channel = LargeOf(c);
  const bool enabled = channel != nullptr && channel->record_enable > 0;
  if (!enabled && IsChannelFrozen(b.record) != 0) return;
  if (c->kind != kAudio) {
    char name[SAUCONFNODE::kNameBytes] = {};
    std::memcpy(name, b.record->At(SAUCONFNODE::kName + 1), 15);
    if (services.SwitchChannelRecording) services.SwitchChannelRecording(c, nullptr, name, 0);
    if (services.InvalidateStripWindow) services.InvalidateStripWindow();
    return;
  }
  std::int32_t state = enabled ? 0 : 1;
  channel->owner_object = static_cast<std::uint32_t>(reference);
  EngineChannelLarge* partner = nullptr;
  if (b.record->Kind() == kAudioPair) {
    partner = LargeOf(GetDriverChannelOfRec(e, kAudio, c->index + 1));
    if (partner == nullptr) return;
    partner->owner_object = static_cast<std::uint32_t>(reference);
    if (partner->record_enable <= 0 && state != 0) state |= 2;
  }
  if (state != 0 && !TrackUsesObject(reference, b.object)) {
    AlertInsertFirst(b.object);
    return;
  }
  // The other selected strips of the layer follow.
  const bool global = services.CurrentWindowIsGlobal && services.CurrentWindowIsGlobal();
  if (b.object->State() > 0 && !global) {
    struct Others {
      std::int32_t self;
      std::int16_t layer;
      std::int32_t channel_number;
      std::vector<std::int32_t> list;
    } others{reference, b.object->Layer(), AudioObjectChannelNumber(b.object), {}};
    ForEachEnvObject(
        [](CInstCommon* o, void* context) -> std::int32_t {
          auto* x = static_cast<Others*>(context);
          const std::int32_t r = o->S32(env_offset::kOwnRef);
          if (r != x->self && o->State() > 0 && o->Layer() == x->layer &&
              AudioObjectChannelNumber(o) != x->channel_number)
            x->list.push_back(r);
          return 0;
        },
        &others);
    for (std::int32_t r : others.list) {
      Bound ob = BindingOf(r);
      if (ob.record == nullptr) continue;
      EngineChannel* oc =
          GetDriverChannelOfRec(GetDriverEngineRec(ob.type), ob.record->Kind(), ob.record->Index());
      EngineChannelLarge* ol = LargeOf(oc);
      if (ol == nullptr || oc->kind != kAudio || IsChannelFrozen(ob.record) != 0) continue;
      if ((ol->record_enable > 0) == (state != 0)) continue;
      if (state != 0 && !TrackUsesObject(r, ob.object)) {
        AlertInsertFirst(ob.object);
        continue;
      }
      ol->owner_object = static_cast<std::uint32_t>(r);
      EngineChannelLarge* op = nullptr;
      if (ob.record->Kind() == kAudioPair) {
        op = LargeOf(GetDriverChannelOfRec(GetDriverEngineRec(ob.type), kAudio, oc->index + 1));
        if (op != nullptr) op->record_enable = static_cast<std::int8_t>(state | 2);
      }
      if (services.SetRecordEnable) {
        services.SetRecordEnable(GetDriverEngineRec(ob.type), oc, op, state, 0, 1);
      } else {
        ol->record_enable = static_cast<std::int8_t>(state != 0 ? 1 : 0);
      }
    }
  }
  const bool all = (GetEngineModifiers() & kOptionModifier) != 0;
  if (services.SetRecordEnable) {
    services.SetRecordEnable(e, c, partner, state, all ? 1 : 0, 1);
  } else {
    channel->record_enable = static_cast<std::int8_t>(state != 0 ? 1 : 0);
    if (partner != nullptr) partner->record_enable = channel->record_enable;
  }
  const std::uint32_t groups = b.object->U32(audio_object::kGroupBits);
  if (groups != 0 && services.SetLinkedObjectsAttribute) {
    b.object->SetU32(audio_object::kGroupBits, 0);
    services.SetLinkedObjectsAttribute(reference, 0x100000, state);
    if (CInstCommon* o = CurrentSongEnvObject(reference))
      o->SetU32(audio_object::kGroupBits, groups);
  }
  if (services.InvalidateStripWindow) services.InvalidateStripWindow();
  if (auto& refresh = services.RequestStripRefresh) refresh(0x4);
  PostRecordEnableNotice(reference);
}

std::int16_t DisableAllRecordChannels() {
  std::int32_t sum = 0;
  AudioConfigServices& services = AudioConfigGlobals().Services;
  ForEachActiveDriver([&](AudioDriverTypeInfo* rec) {
    if (services.SetRecordEnable) {
      sum += services.SetRecordEnable(rec, nullptr, nullptr, 0, 1, 1);
    } else {
      ForEachChannelOfKind(rec, kAudio, [&](EngineChannel* c) {
        EngineChannelLarge* l = LargeOf(c);
        if (l != nullptr && l->record_enable > 0) {
          l->record_enable = 0;
          ++sum;
        }
      });
    }
  });
  return static_cast<std::int16_t>(sum);
}

// --- mute, solo, input monitoring ---

std::int32_t GetMuteState(std::int32_t reference) {
  const Bound b = BindingOf(reference);
  if (b.record == nullptr) return -1;
  const std::uint8_t mute = b.record->U8(SAUCONFNODE::kMute);
  return (mute & 0x01) != 0 ? 1 : (mute & 0x02) != 0 ? 2 : 0;
}

std::int32_t SetMuteState(std::int32_t reference, std::int32_t on) {
  const Bound b = BindingOf(reference);
  if (b.record == nullptr) return -1;
  const std::uint8_t mute = b.record->U8(SAUCONFNODE::kMute);
  const bool want = on != 0;
  if (((mute & 0x01) != 0) != want) {
    b.record->SetU8(SAUCONFNODE::kMute, static_cast<std::uint8_t>(mute ^ 0x01));
    AddPendingChangeFlags(b.object, audio_change::kMute);
    if (auto& send = AudioConfigGlobals().Services.SendStripController)
      send(reference, 9, want ? 1 : 0, audio_change::kMute);
  }
  return GetMuteState(reference);
}

std::int32_t UnmuteAll(std::int32_t options) {
  struct Context {
    std::int32_t options;
    std::int32_t count;
  } context{options, 0};
  ForEachEnvObject(
      [](CInstCommon* o, void* p) -> std::int32_t {
        auto* x = static_cast<Context*>(p);
        SAUCONFNODE* r = GetAudioObjectConfigRecordOf(o, nullptr);
        if (r == nullptr || (r->U8(SAUCONFNODE::kMute) & 0x01) == 0) return 0;
        ++x->count;
        if ((x->options & 0x200) == 0) {
          r->SetU8(SAUCONFNODE::kMute, r->U8(SAUCONFNODE::kMute) & ~0x01);
          if (auto& send = AudioConfigGlobals().Services.SendStripController)
            send(o->S32(env_offset::kOwnRef), 9, 0, audio_change::kMute);
        }
        return 0;
      },
      &context);
  return context.count > 0 ? 1 : 0;
}

std::int32_t GetSoloState(std::int32_t reference) {
  const Bound b = BindingOf(reference);
  if (b.record == nullptr) return -1;
  return (b.record->U8(SAUCONFNODE::kSolo) & 0x01) != 0 ? 1 : 0;
}

void RebuildDriverSolo(std::int32_t driver_type) {
  RebuildSoloState(GetDriverConfigObject(driver_type), nullptr, 1);
  UpdateEngineChannels(driver_type, 0);
  if (auto& refresh = AudioConfigGlobals().Services.RequestStripRefresh) refresh(0x6000);
}

std::int32_t SetSoloState(std::int32_t reference, std::int32_t on) {
  const Bound b = BindingOf(reference);
  if (b.record == nullptr) return -1;
  const std::uint8_t solo = b.record->U8(SAUCONFNODE::kSolo);
  if (((solo & 0x01) != 0) != (on != 0)) {
    b.record->SetU8(SAUCONFNODE::kSolo, static_cast<std::uint8_t>(solo ^ 0x01));
    const bool exclusive = (GetEngineModifiers() & kOptionModifier) != 0;
    RebuildSoloState(b.config, exclusive ? b.record : nullptr, 1);
    UpdateEngineChannels(b.type, 0);
    if (auto& refresh = AudioConfigGlobals().Services.RequestStripRefresh) refresh(0x6000);
  }
  return GetSoloState(reference);
}

void ClearAllSolos() {
  std::uint32_t mask = 0;
  for (std::int32_t t = 0; t < kConfDriverTypes; ++t) {
    ForEachTableRecord(GetDriverConfigObject(t), [&](SAUCONFHEADER* h, std::int32_t) {
      if (!IsConfChannelKind(h->Kind())) return;
      if ((h->U8(SAUCONFNODE::kSolo) & 0x01) != 0) {
        h->SetU8(SAUCONFNODE::kSolo, h->U8(SAUCONFNODE::kSolo) & ~0x01);
        mask |= 1u << t;
      }
    });
  }
  for (std::int32_t t = 0; t < kConfDriverTypes; ++t) {
    if ((mask & (1u << t)) != 0) RebuildDriverSolo(t);
  }
}

std::int32_t GetInputMonitor(std::int32_t reference) {
  const Bound b = BindingOf(reference);
  if (b.record == nullptr || b.record->Kind() != kAudio || b.type != kCoreAudioDriverType)
    return -1;
  return (b.record->U8(SAUCONFNODE::kOptions) & SAUCONFNODE::kOptInputMonitor) != 0 ? 1 : 0;
}

std::int32_t SetInputMonitor(std::int32_t reference, std::int32_t on) {
  const Bound b = BindingOf(reference);
  if (GetInputMonitor(reference) < 0) return -1;
  const std::uint8_t options = b.record->U8(SAUCONFNODE::kOptions);
  const std::uint8_t next =
      on != 0 ? options | SAUCONFNODE::kOptInputMonitor : options & ~SAUCONFNODE::kOptInputMonitor;
  if (next != options) {
    b.record->SetU8(SAUCONFNODE::kOptions, next);
    MarkConfigChanged(1);
  }
  return GetInputMonitor(reference);
}

std::int32_t ClearInputMonitor(CInstCommon* object) {
  SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, nullptr);
  if (record != nullptr &&
      (record->U8(SAUCONFNODE::kOptions) & SAUCONFNODE::kOptInputMonitor) != 0) {
    record->SetU8(SAUCONFNODE::kOptions,
                  record->U8(SAUCONFNODE::kOptions) & ~SAUCONFNODE::kOptInputMonitor);
    AddPendingChangeFlags(object, audio_change::kLayout);
  }
  return 1;
}

void ToggleInputMonitor(std::int32_t reference) {
  const Bound b = BindingOf(reference);
  if (b.object == nullptr || GetInputMonitor(reference) < 0) return;
  AddPendingChangeFlags(b.object, audio_change::kLayout);
  PostWindowCmd(269);
  const bool lit = GetInputMonitor(reference) == 1;
  if ((GetEngineModifiers() & kOptionModifier) != 0) {
    if (lit) {
      SetInputMonitor(reference, 0);
    } else {
      ForEachEnvObject(
          [](CInstCommon* o, void* self) -> std::int32_t {
            if (o != self) ClearInputMonitor(o);
            return 0;
          },
          b.object);
      SetInputMonitor(reference, 1);
    }
  } else {
    SetInputMonitor(reference, lit ? 0 : 1);
  }
  if (auto& h = AudioConfigGlobals().Services.InvalidateStripWindow) h();
  MarkConfigChanged(1);
}

// --- frozen channels in playback ---

void UpdateFrozenChannelUse() {
  std::vector<EngineChannelLarge*> channels;
  std::int32_t frozen = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* rec) {
    for (std::int32_t kind : {kAudio, kInst}) {
      ForEachChannelOfKind(rec, kind, [&](EngineChannel* c) {
        EngineChannelLarge* l = LargeOf(c);
        if (l == nullptr) return;
        channels.push_back(l);
        if (l->freeze_data != 0) {
          l->use_state = 0;
          ++frozen;
        } else {
          l->use_state = 3;
          l->previous_use_state = 3;
        }
      });
    }
  });
  CSong* song = CurrentSong();
  if (frozen > 0 && song != nullptr) {
    std::vector<std::int32_t> visited;
    std::vector<std::int32_t> folders{song->RootFolderRef()};
    while (!folders.empty()) {
      const std::int32_t f = folders.back();
      folders.pop_back();
      if (std::find(visited.begin(), visited.end(), f) != visited.end() || visited.size() > 4096)
        continue;
      visited.push_back(f);
      CSeq* seq = song->GetSeqOrNull(f);
      if (seq == nullptr) continue;
      CEv* end = song->FindEndEvent(GetSeqEvents(seq));
      if (end == nullptr) continue;
      for (CEv* ev = SkipExtParts(GetSeqEvents(seq)); ev < end; ev = ev->NextMain()) {
        if (ev->IsLaunch()) {
          CSeq* launched = song->GetSeqOrNull(ev->GetLaunchSeq());
          if (launched != nullptr && launched->IsFolder()) {
            folders.push_back(ev->GetLaunchSeq());
          } else if (ev->bytes[11] == 0) {
            const CTrackEntry* t = seq->GetTrackEntry(ev->GetTrackIndex());
            const Bound b = t != nullptr ? BindingOf(t->GetEnvObject()) : Bound{};
            if (IsFreezableChannel(b.record) != nullptr) {
              if (EngineChannelLarge* l = LargeOf(EngineChannelOfRecord(b.type, b.record)))
                l->use_state |= 2;
            }
          }
        }
        if (ev->DistanceToNextMain() <= 0) break;
      }
    }
  }
  for (EngineChannelLarge* l : channels) {
    if (l->use_state != l->previous_use_state) {
      l->previous_use_state = l->use_state;
      l->streaming_words[0] = 0xFFFFFFFFu;
    }
  }
}

}  // namespace pdx
