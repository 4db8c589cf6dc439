// Audio objects: binding to channel records, lookups, channel choice,
// creation, numbering, release and the change-flag chain.
#include "environment/audio_objects.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "environment/audio_config_editing.h"
#include "environment/audio_config_state.h"
#include "environment/audio_config_walk.h"
#include "environment/driver_neighbours.h"
#include "environment/driver_records.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "environment/message_posting.h"
#include "song/event.h"
#include "song/sequence.h"
#include "song/song.h"
#include "song/song_object_table.h"

namespace pdx {

namespace {

using namespace conf_kind;

// The song's option byte whose bit 0x20 lets channel strips be deleted
// with their objects.
constexpr int kSongStripOptions = 383;
constexpr std::uint8_t kDeleteStripsWithObjects = 0x20;

CInstCommon* ObjectAtRef(std::int32_t reference) {
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  if (reference < 0 || (reference & 3) != 0 || reference >= song->SlotCount(kEnvObjectTable) * 4)
    return nullptr;
  return song->GetEnvObject(reference);
}

// Marks an object's record when its kind is the requested one or its pair
// variant (any kind for a negative request); a pair marks its halves too.
void MarkObjectRecord(const CInstCommon* object, std::int32_t kind) {
  SAUCONFNODE* config = nullptr;
  SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, &config);
  if (record == nullptr) return;
  const std::int32_t k = record->Kind();
  if (kind >= 0 && k != kind && k != (kind ^ kStereo)) return;
  record->SetWorkMark(record->WorkMark() | 1);
  if (IsConfStereoKind(k) && k <= kBusPair) {
    for (std::int32_t half = 0; half < 2; ++half) {
      if (SAUCONFNODE* m = GetConfigChannel(config, k - kStereo, 2 * record->Index() + half))
        m->SetWorkMark(m->WorkMark() | 1);
    }
  }
}

void MarkRecord(SAUCONFNODE* config, SAUCONFNODE* record) {
  if (record == nullptr) return;
  record->SetWorkMark(record->WorkMark() | 1);
  const std::int32_t k = record->Kind();
  if (IsConfStereoKind(k) && k <= kBusPair) {
    for (std::int32_t half = 0; half < 2; ++half) {
      if (SAUCONFNODE* m = GetConfigChannel(config, k - kStereo, 2 * record->Index() + half))
        m->SetWorkMark(m->WorkMark() | 1);
    }
  }
}

bool Marked(const SAUCONFHEADER* r) {
  return r != nullptr && (r->WorkMark() & 1) != 0;
}

void ClearMarks(SAUCONFNODE* config) {
  if (config == nullptr) return;
  config->SetWorkMark(0);
  ForEachTableRecord(config, [](SAUCONFHEADER* r, std::int32_t) { r->SetWorkMark(0); });
}

// The folders of the arrangement: the song's top folder and every folder a
// region launches, each once.
void CollectFolders(CSong* song, std::int32_t seq_ref, std::vector<std::int32_t>& folders,
                    int depth) {
  if (depth > 64 || std::find(folders.begin(), folders.end(), seq_ref) != folders.end()) return;
  CSeq* seq = song->GetSeqOrNull(seq_ref);
  // The song's top folder counts whatever its flags say.
  if (seq == nullptr || (depth > 0 && !seq->IsFolder())) return;
  folders.push_back(seq_ref);
  CEv* end = song->FindEndEvent(GetSeqEvents(seq));
  if (end == nullptr) return;
  std::vector<std::int32_t> launched;
  for (CEv* ev = SkipExtParts(GetSeqEvents(seq)); ev < end; ev = ev->NextMain()) {
    if (ev->IsMidiLaunch()) launched.push_back(ev->GetLaunchSeq());
    if (ev->DistanceToNextMain() <= 0) break;
  }
  for (std::int32_t r : launched) CollectFolders(song, r, folders, depth + 1);
}

struct ObjectMatch {
  std::int32_t kind = 0;
  std::int32_t index = 0;
  std::int32_t driver_type = 0;
  const SAUCONFNODE* record = nullptr;
  std::int32_t found = 0;
  bool any = false;
};

std::int32_t MatchChannel(CInstCommon* object, void* context) {
  auto* m = static_cast<ObjectMatch*>(context);
  if (m->any) return 0;
  if (AudioObjectDriverType(object) != m->driver_type) return 0;
  const SAUCONFNODE* r = GetAudioObjectConfigRecordOf(object, nullptr);
  if (r == nullptr || r->Kind() != m->kind || r->Index() != m->index) return 0;
  m->found = object->S32(env_offset::kOwnRef);
  m->any = true;
  return 0;
}

std::int32_t MatchRecord(CInstCommon* object, void* context) {
  auto* m = static_cast<ObjectMatch*>(context);
  if (m->any) return 0;
  if (GetAudioObjectConfigRecordOf(object, nullptr) != m->record) return 0;
  m->found = object->S32(env_offset::kOwnRef);
  m->any = true;
  return 0;
}

std::int32_t MatchEngineAudioChannel(CInstCommon* object, void* context) {
  auto* m = static_cast<ObjectMatch*>(context);
  if (m->any || AudioObjectDriverType(object) != m->driver_type) return 0;
  const SAUCONFNODE* r = GetAudioObjectConfigRecordOf(object, nullptr);
  if (r == nullptr) return 0;
  const bool reaches = (r->Kind() == kAudio && r->Index() == m->index) ||
                       (r->Kind() == kAudioPair && 2 * r->Index() == m->index);
  if (!reaches) return 0;
  m->found = object->S32(env_offset::kOwnRef);
  m->any = true;
  return 0;
}

}  // namespace

// --- binding and lookup ---

EngineChannel* EngineChannelOfRecord(std::int32_t driver_type, const SAUCONFNODE* record) {
  if (record == nullptr) return nullptr;
  return GetDriverChannel(driver_type, record->Kind(), record->Index());
}

std::int32_t FindObjectOfChannel(std::int32_t kind, std::int32_t index, std::int32_t driver_type) {
  ObjectMatch m;
  m.kind = kind;
  m.index = index;
  m.driver_type = driver_type;
  ForEachEnvObject(&MatchChannel, &m);
  return m.found;
}

std::int32_t FindObjectOfRecord(const SAUCONFNODE* record) {
  if (record == nullptr) return -1;
  ObjectMatch m;
  m.record = record;
  ForEachEnvObject(&MatchRecord, &m);
  return m.any ? m.found : -1;
}

std::int32_t FindObjectOfEngineChannel(std::int32_t driver_type, std::int32_t number) {
  ObjectMatch m;
  m.driver_type = driver_type;
  m.index = number;
  ForEachEnvObject(&MatchEngineAudioChannel, &m);
  return m.found;
}

std::int32_t FindOtherObjectOnChannel(const CInstCommon* object) {
  if (!IsAudioObject(object)) return -1;
  struct Probe {
    const CInstCommon* self;
    std::int32_t found;
  } probe{object, 0};
  ForEachEnvObject(
      [](CInstCommon* o, void* context) -> std::int32_t {
        auto* p = static_cast<Probe*>(context);
        if (p->found != 0 || o == p->self) return 0;
        if (AudioObjectChannelNumber(o) == AudioObjectChannelNumber(p->self) &&
            AudioObjectDriverType(o) == AudioObjectDriverType(p->self))
          p->found = o->S32(env_offset::kOwnRef);
        return 0;
      },
      &probe);
  if (probe.found == 0) return -1;
  if (auto& h = AudioConfigGlobals().Services.TrackOfObject) return h(probe.found);
  return -1;
}

// --- channels in use ---

void MarkUsedChannels(std::int32_t driver_type, std::int32_t kind, bool with_signal_flow) {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  // 1. The objects of the arrangement's tracks.
  std::vector<std::int32_t> folders;
  CollectFolders(song, song->RootFolderRef(), folders, 0);
  std::vector<std::int32_t> objects;
  for (std::int32_t f : folders) {
    CSeq* seq = song->GetSeqOrNull(f);
    if (seq == nullptr) continue;
    for (std::int32_t n = 0; n < seq->CountTracks(0); ++n) {
      const CTrackEntry* t = seq->GetTrackEntry(n);
      if (t != nullptr && t->GetEnvObject() > 0) objects.push_back(t->GetEnvObject());
    }
  }
  // 2. The objects that cables lead to.
  const std::int32_t slots = song->SlotCount(kEnvObjectTable);
  for (std::int32_t i = 0; i < slots; ++i) {
    CInstCommon* o = song->GetEnvObject(4 * i);
    if (o == nullptr || (i > 0 && o == song->GetEnvObject(0))) continue;
    const std::int32_t cables = o->CableCount();
    for (std::int32_t c = 0; c < cables; ++c) {
      const std::int32_t d = CableDestination(o->Cable(c));
      if (d > 0) objects.push_back(d);
    }
  }
  for (std::int32_t r : objects) MarkObjectRecord(ObjectAtRef(r), kind);
  // 3. The last Audio channels are never offered.
  for (std::int32_t t = 0; t < kConfDriverTypes; ++t) {
    if (driver_type >= 0 && t != driver_type) continue;
    SAUCONFNODE* config = GetDriverConfigObject(t);
    if (config == nullptr) continue;
    const std::int32_t audio = config->Count(kAudio);
    MarkRecord(config, GetConfigChannel(config, kAudio, audio - 1));
    const std::int32_t pairs = config->Count(kAudioPair);
    if (pairs > 0) {
      MarkRecord(config, GetConfigChannel(config, kAudioPair, pairs - 1));
      MarkRecord(config, GetConfigChannel(config, kAudio, audio - 2));
    }
    if (!with_signal_flow) continue;
    // 4. Downstream of what is in use.
    std::vector<std::pair<std::int32_t, std::int32_t>> marked;
    ForEachTableRecord(config, [&](SAUCONFHEADER* r, std::int32_t) {
      const std::int32_t k = r->Kind();
      const std::int32_t mono = IsConfStereoKind(k) ? k - kStereo : k;
      if (IsConfChannelKind(k) && (mono <= kInst || mono == kBus) && Marked(r))
        marked.emplace_back(k, r->Index());
    });
    for (auto [k, i] : marked) PropagateChannelMarks(config, GetConfigChannel(config, k, i), 10);
    MarkRecord(config, GetConfigChannel(config, kMaster, 0));
  }
}

void PropagateChannelMarks(SAUCONFNODE* config, SAUCONFNODE* record, std::int32_t depth) {
  while (record != nullptr && depth > 1) {
    MarkRecord(config, record);
    if ((record->Flags() & conf_cap::kHasOutput) != 0)
      PropagateChannelMarks(config, ResolveOutput(config, record), depth - 1);
    if ((record->Flags() & conf_cap::kHasSends) != 0) {
      const std::int32_t rows = config->U8(SAUCONFNODE::kPositionCounts + kSend);
      for (std::int32_t n = 0; n < rows; ++n) {
        const SAUCONFSEND* send = GetConfigSend(record, n);
        if (send != nullptr)
          PropagateChannelMarks(config, ResolveSendDestination(config, record, send), depth - 1);
      }
    }
    if (record->Kind() == kBus || record->Kind() == kBusPair) {
      record = FindBusReturn(config, record);
      --depth;
    } else {
      return;
    }
  }
}

void MarkSignalFlow(std::int32_t driver_type) {
  SAUCONFNODE* config = GetDriverConfigObject(driver_type);
  if (config == nullptr) return;
  ClearMarks(config);
  ForEachTableRecord(config, [config](SAUCONFHEADER* h, std::int32_t) {
    if (!IsConfChannelKind(h->Kind())) return;
    auto* r = static_cast<SAUCONFNODE*>(h);
    if (r->InUse() < 1) return;
    MarkRecord(config, r);
    if ((r->Flags() & conf_cap::kHasInput) != 0) MarkRecord(config, ResolveInput(config, r));
    if ((r->Flags() & conf_cap::kHasOutput) != 0) MarkRecord(config, ResolveOutput(config, r));
    for (std::int32_t n = 0; n < r->Count(kSend); ++n) {
      if (const SAUCONFSEND* send = GetConfigSend(r, n))
        MarkRecord(config, ResolveSendDestination(config, r, send));
    }
  });
}

std::int32_t PickFreeChannel(std::int32_t kind, std::int32_t driver_type,
                             std::int32_t subtype_filter, UsedChannelList used_list,
                             std::int32_t list_arg1, std::int32_t list_arg2,
                             std::int32_t* first_index) {
  if (first_index != nullptr) *first_index = -1;
  SAUCONFNODE* config = GetDriverConfigObject(driver_type);
  if (config == nullptr) return 0;
  ClearMarks(config);
  if (used_list != nullptr) {
    for (std::int32_t i = 0; i < 1 << 16; ++i) {
      const std::int32_t r = used_list(list_arg1, list_arg2, i);
      if (r < 0) break;
      MarkObjectRecord(ObjectAtRef(r), kind);
    }
  } else {
    MarkUsedChannels(driver_type, kind, false);
    if (kind == kAux) {
      for (std::int32_t i = 0; i < config->Count(kAux); ++i) {
        SAUCONFNODE* aux = GetConfigChannel(config, kAux, i);
        if (aux == nullptr || Marked(aux)) continue;
        const SAUCONFNODE* pair = GetConfigChannel(config, kAuxPair, i / 2);
        if ((aux->InUse() > 0 && aux->Input() != -1) || (pair != nullptr && pair->InUse() > 0))
          MarkRecord(config, aux);
      }
    } else if (kind == kAuxPair) {
      for (std::int32_t i = 0; i < config->Count(kAuxPair); ++i) {
        SAUCONFNODE* pair = GetConfigChannel(config, kAuxPair, i);
        if (pair == nullptr || Marked(pair)) continue;
        const SAUCONFNODE* left = GetConfigChannel(config, kAux, 2 * i);
        const SAUCONFNODE* right = GetConfigChannel(config, kAux, 2 * i + 1);
        if ((pair->InUse() > 0 && pair->Input() != -1) || (left != nullptr && left->InUse() > 0) ||
            (right != nullptr && right->InUse() > 0))
          pair->SetWorkMark(pair->WorkMark() | 1);
      }
    }
  }
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < config->Count(kind); ++i) {
    const SAUCONFNODE* r = GetConfigChannel(config, kind, i);
    if (r == nullptr || Marked(r)) continue;
    if (subtype_filter != 0 && r->InstrumentSubtype() != 1) continue;
    if (count == 0 && first_index != nullptr) *first_index = i;
    ++count;
  }
  return count;
}

std::int32_t CountFreeChannels(std::int32_t kind, std::int32_t driver_type,
                               std::int32_t subtype_filter, UsedChannelList used_list,
                               std::int32_t list_arg1, std::int32_t list_arg2) {
  if (kind == kAux || kind == kAuxPair) {
    const AudioDriverTypeInfo* e = GetDriverEngineRec(driver_type);
    return e != nullptr ? e->CountOf(kind) : 0;
  }
  return PickFreeChannel(kind, driver_type, subtype_filter, used_list, list_arg1, list_arg2,
                         nullptr);
}

// The least form of the creator of an audio object for a channel: a new
// channel strip object bound to the record.
std::int32_t CreateObjectForChannel(std::int32_t driver_type, std::int32_t kind,
                                    std::int32_t index) {
  CSong* song = CurrentSong();
  SAUCONFNODE* config = GetDriverConfigObject(driver_type);
  SAUCONFNODE* record = GetConfigChannel(config, kind, index);
  if (song == nullptr || record == nullptr) return 0;
  const std::int32_t number = GetConfigRecordPosition(config, record) + 1;
  std::uint8_t* slot = CreateEnvObject(kEnvChannelStrip, -1, -1, -1);
  if (slot == nullptr) return 0;
  const std::int32_t reference =
      static_cast<std::int32_t>(song->ToAreaAddress(slot) - song->BoundaryWord(kEnvObjectTable));
  CInstCommon* object = song->GetEnvObject(reference);
  SetAudioObjectDriverType(object, driver_type);
  object->SetS8(audio_object::kSavedDriverType, static_cast<std::int8_t>(driver_type));
  SetAudioObjectChannelNumber(object, number);
  return reference;
}

std::int32_t GetOrCreateAudioChannelObject(std::int32_t kind, std::int32_t driver_type,
                                           std::int32_t* created, std::int32_t subtype_filter,
                                           UsedChannelList used_list, std::int32_t list_arg1,
                                           std::int32_t list_arg2) {
  if (created != nullptr) *created = 0;
  AudioConfigServices& services = AudioConfigGlobals().Services;
  if (services.UpdateMixerStripList) services.UpdateMixerStripList();
  std::int32_t index = -1;
  if (PickFreeChannel(kind, driver_type, subtype_filter, used_list, list_arg1, list_arg2, &index) <=
          0 ||
      index < 0)
    return 0;
  if (kind == kAux || kind == kAuxPair) {
    if (SAUCONFNODE* r = GetConfigChannel(GetDriverConfigObject(driver_type), kind, index))
      r->SetU8(SAUCONFNODE::kOptions,
               r->U8(SAUCONFNODE::kOptions) & ~SAUCONFNODE::kOptInputMonitor);
  }
  const std::int32_t found = FindObjectOfChannel(kind, index, driver_type);
  if (found != 0) return found;
  if (created != nullptr) *created = 1;
  if (services.CreateAudioObject) return services.CreateAudioObject(driver_type, kind, index);
  return CreateObjectForChannel(driver_type, kind, index);
}

void InitAudioObject(CInstCommon* object) {
  if (!IsAudioObject(object) || object->BlockSize() < audio_object::kBlockSize) return;
  CEv part;
  part.InitExtPart(Type_RealsExtEv);
  reinterpret_cast<CEv*>(object->At(audio_object::kEventPart))->AssignRealsExt(part);
  object->SetU8(audio_object::kLevelA, 127);
  object->SetU8(audio_object::kLevelB, 127);
  object->SetU8(audio_object::kDisplayByte, 1);
  SetAudioObjectDriverType(object, -1);

  CSong* song = CurrentSong();
  if (song == nullptr) return;
  const std::int16_t layer = object->Layer();
  std::int32_t type = -1;
  const std::int32_t slots = song->SlotCount(kEnvObjectTable);
  auto others = [&](auto&& fn) {
    for (std::int32_t i = 0; i < slots; ++i) {
      CInstCommon* o = song->GetEnvObject(4 * i);
      if (o == nullptr || o == object || (i > 0 && o == song->GetEnvObject(0))) continue;
      if (IsAudioObject(o) && o->Layer() == layer) fn(o);
    }
  };
  others([&](CInstCommon* o) {
    if (type < 0 && AudioObjectDriverType(o) >= 0) type = AudioObjectDriverType(o);
  });
  if (type < 0) type = DriverRecords().first_active_type;
  SetAudioObjectDriverType(object, type);
  object->SetS8(audio_object::kSavedDriverType, static_cast<std::int8_t>(type));
  std::int32_t highest = 0;
  others([&](CInstCommon* o) {
    if (AudioObjectDriverType(o) == type)
      highest = std::max<std::int32_t>(highest, AudioObjectChannelNumber(o));
  });
  SetAudioObjectChannelNumber(object, highest + 1);
  const SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, nullptr);
  if (record == nullptr || record->Kind() != kAudio) {
    SetAudioObjectChannelNumber(object, 0);
    return;
  }
  object->SetS8(audio_object::kMidiChannel, static_cast<std::int8_t>(record->Index() % 16));
  AudioCompileJob(type, 1, nullptr, 0);
}

std::int32_t ReleaseAudioChannel(std::int32_t reference) {
  CSong* song = CurrentSong();
  CInstCommon* object = ObjectAtRef(reference);
  if (song == nullptr || !IsAudioObject(object)) return 0;
  SAUCONFNODE* config = nullptr;
  SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, &config);
  if (record == nullptr) return 0;
  const std::int32_t kind = record->Kind();
  const std::int32_t index = record->Index();
  const std::int32_t type = AudioObjectDriverType(object);
  const bool aux = kind == kAux || kind == kAuxPair;
  const SAUCONFOUTLINK* source =
      aux ? static_cast<SAUCONFOUTLINK*>(GetConfigSubRecord(record, kOutLink, 0)) : nullptr;
  const bool assigned = source != nullptr && source->U16(SAUCONFOUTLINK::kLinkFlag) != 0;
  if (!(kind == kAudio || kind == kAudioPair || kind == kInst || kind == kInstPair ||
        (aux && assigned)))
    return 0;
  if ((song->Byte(kSongStripOptions) & kDeleteStripsWithObjects) == 0) return 0;
  ClearConfigWorkMarks();
  MarkUsedChannels(type, kind, false);
  record = GetConfigChannel(GetDriverConfigObject(type), kind, index);
  if (record == nullptr || Marked(record)) return 0;

  record->SetU8(SAUCONFNODE::kVolume, 90);
  record->SetU8(SAUCONFNODE::kPan, 64);
  record->SetU8(SAUCONFNODE::kLevel3, 90);
  if (aux) {
    record->SetS16(SAUCONFNODE::kInput, -1);
    config = GetDriverConfigObject(type);
    if (SAUCONFHEADER* link = GetConfigSubRecord(record, kOutLink, 0))
      RemoveConfigRecord(config, record, link);
  } else if (kind == kInst || kind == kInstPair) {
    // The Aux channels fed by this instrument's further outputs go first.
    std::vector<std::int32_t> fed;
    config = GetDriverConfigObject(type);
    ForEachTableRecord(config, [&](SAUCONFHEADER* h, std::int32_t) {
      if (h->Kind() != kAux && h->Kind() != kAuxPair) return;
      auto* a = static_cast<SAUCONFNODE*>(h);
      const SAUCONFHEADER* link = GetConfigSubRecord(a, kOutLink, 0);
      if (link != nullptr && link->U16(SAUCONFOUTLINK::kLinkFlag) != 0 &&
          link->S16(SAUCONFOUTLINK::kInstKind) == kind &&
          link->S16(SAUCONFOUTLINK::kInstIndex) == index) {
        const std::int32_t r = FindObjectOfRecord(a);
        if (r > 0 && r != reference) fed.push_back(r);
      }
    });
    for (std::int32_t r : fed) ReleaseAudioChannel(r);
  }
  AudioConfigServices& services = AudioConfigGlobals().Services;
  if (services.ClearChannelStrip) services.ClearChannelStrip(reference);
  if (services.DetachObjectFromTracks) services.DetachObjectFromTracks(reference);
  if (services.CloseStripGap) services.CloseStripGap(reference);
  if (services.RemoveObject) {
    services.RemoveObject(reference);
  } else {
    seqdelete(kEnvObjectTable, reference);
  }
  PostWindowCmd(518);
  MarkConfigChanged(1);
  return 1;
}

void ClearInstrumentMidiChannels() {
  ForEachEnvObject(
      [](CInstCommon* o, void*) -> std::int32_t {
        const SAUCONFNODE* r = GetAudioObjectConfigRecordOf(o, nullptr);
        if (r != nullptr && r->Kind() == kInst && o->S8(audio_object::kMidiChannel) >= 0)
          o->SetS8(audio_object::kMidiChannel, -1);
        return 0;
      },
      nullptr);
}

std::int32_t HasKind2Records() {
  for (std::int32_t t = 0; t < kConfDriverTypes; ++t) {
    SAUCONFNODE* config = GetDriverConfigObject(t);
    if (config == nullptr) continue;
    bool found = false;
    WalkConfigRecords(config, [&found](SAUCONFHEADER* r) {
      if (r->Kind() == kSmall) found = true;
      return !found;
    });
    if (found) return 1;
  }
  return 0;
}

// --- change flags ---

void AddPendingChangeFlags(CInstCommon* object, std::uint32_t flags) {
  if (object == nullptr || object->BlockSize() < audio_object::kBlockSize) return;
  object->SetU32(audio_object::kPendingFlags, object->U32(audio_object::kPendingFlags) | flags);
}

namespace {

// Links every audio object in table order; the head.
std::int32_t RebuildAudioObjectChain(CSong* song) {
  const std::int32_t slots = song->SlotCount(kEnvObjectTable);
  CInstCommon* previous = nullptr;
  std::int32_t head = -2;
  for (std::int32_t i = 0; i < slots && 4 * i <= 0x7FFC; ++i) {
    CInstCommon* o = song->GetEnvObject(4 * i);
    if (o == nullptr || (i > 0 && o == song->GetEnvObject(0))) continue;
    if (!IsAudioObject(o) || o->BlockSize() < audio_object::kBlockSize) continue;
    o->SetS32(env_offset::kOwnRef, 4 * i);
    if (previous == nullptr) {
      head = 4 * i;
    } else {
      previous->SetS16(audio_object::kNextObject, static_cast<std::int16_t>(4 * i));
    }
    previous = o;
  }
  if (previous != nullptr) previous->SetS16(audio_object::kNextObject, -1);
  return head;
}

// The chain's objects in order; empty (and the head set to -1) when an
// entry is no audio object any more.
std::vector<std::pair<std::int32_t, CInstCommon*>> ChainObjects(CSong* song, AudioConfigState& s) {
  std::vector<std::pair<std::int32_t, CInstCommon*>> list;
  const std::int32_t slots = song->SlotCount(kEnvObjectTable);
  std::int32_t r = s.ChainHead;
  while (r >= 0) {
    CInstCommon* o = nullptr;
    if ((r & 3) == 0 && r < slots * 4) o = song->GetEnvObject(r);
    if (!IsAudioObject(o) || o->BlockSize() < audio_object::kBlockSize ||
        static_cast<std::int32_t>(list.size()) > slots) {
      s.ChainHead = -1;
      return {};
    }
    o->SetS32(env_offset::kOwnRef, r);
    list.emplace_back(r, o);
    r = o->S16(audio_object::kNextObject);
  }
  return list;
}

}  // namespace

void CollectAudioObjectChanges() {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  AudioConfigState& s = AudioConfigGlobals();
  if (s.ChainHead < 0) {
    // -2 (no audio object) is looked at again, so objects made later join.
    s.ChainHead = RebuildAudioObjectChain(song);
    return;
  }
  auto list = ChainObjects(song, s);
  if (list.empty()) return;
  std::uint32_t summary = 0;
  for (auto& [ref, o] : list) {
    std::uint32_t taken = o->U32(audio_object::kPendingFlags);
    o->SetU32(audio_object::kPendingFlags, 0);
    summary |= taken;
    if ((taken & audio_change::kPropagate) != 0) {
      taken &= ~audio_change::kPropagate;
      for (auto& [other_ref, other] : list) {
        if (other == o) continue;
        if (AudioObjectChannelNumber(other) == AudioObjectChannelNumber(o) &&
            AudioObjectDriverType(other) == AudioObjectDriverType(o))
          other->SetU32(audio_object::kPendingFlags,
                        other->U32(audio_object::kPendingFlags) | taken);
      }
    }
    o->SetU32(audio_object::kCurrentFlags, taken);
  }
  s.ChangeSummary = summary;
}

std::int32_t ForEachAudioObject(std::int32_t (*callback)(CInstCommon* object)) {
  CSong* song = CurrentSong();
  if (song == nullptr || callback == nullptr) return 0;
  AudioConfigState& s = AudioConfigGlobals();
  if (s.ChainHead < 0) s.ChainHead = RebuildAudioObjectChain(song);
  std::int32_t sum = 0;
  for (auto& [ref, o] : ChainObjects(song, s)) sum += callback(o);
  return sum;
}

// --- hooks ---

void InstallAudioObjectHooks() {
  EnvironmentState& env = Env();
  env.TypeInitialisers[kEnvChannelStrip] = [](CInstCommon* object) -> std::int32_t {
    if (object->BlockSize() >= audio_object::kBlockSize) {
      std::fill(object->At(audio_object::kClearedStateStart), object->At(audio_object::kBlockSize),
                0);
      InitAudioObject(object);
    }
    return 0;
  };
  env.FindAudioObjectOfKind = [](std::int32_t kind) -> std::int32_t {
    const std::int32_t type = DriverRecords().first_active_type;
    const std::int32_t r = FindObjectOfChannel(kind, 0, type >= 0 ? type : kCoreAudioDriverType);
    return r != 0 ? r : -1;
  };
  DriverNeighbourHooks& driver = DriverHooks();
  driver.DisableAllRecordChannels = [] {
    return static_cast<std::int32_t>(DisableAllRecordChannels());
  };
  driver.CollectAudioObjectChanges = [] { CollectAudioObjectChanges(); };
  driver.RebuildDriverSolo = [](std::int32_t type) { RebuildDriverSolo(type); };
}

}  // namespace pdx
