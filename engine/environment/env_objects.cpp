#include "environment/env_objects.h"

#include <cstring>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/project_services.h"
#include "base/quiet_alerts.h"
#include "base/system_log.h"
#include "base/window_context.h"
#include "environment/env_state.h"
#include "environment/message_posting.h"
#include "song/clock.h"
#include "song/event.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"

namespace pdx {

namespace {

using base::LoadBE32;
using base::StoreBE32;

constexpr std::int32_t kTable = kEnvObjectTable;
// The song byte whose bit 0x20 turns on the automatic management of audio
// channel strips.
constexpr int kSongChannelStripOptions = 383;
constexpr std::uint8_t kAutoChannelStrips = 0x20;
// The icon and state the null object gets.
constexpr std::int16_t kNullObjectIcon = 307;

std::int32_t SlotCount(const CSong* song) {
  return song->SlotCount(kTable);
}

std::uint32_t EntryWord(const CSong* song, std::int32_t ref) {
  const std::uint8_t* slot = song->SlotAt(kTable, ref);
  return slot != nullptr ? LoadBE32(slot) : 0;
}

// The word every free slot holds (entry 0's pointer).
std::uint32_t FreeWord(const CSong* song) {
  return SlotCount(song) > 0 ? EntryWord(song, 0) : song->SentinelWord();
}

bool IsFreeWord(const CSong* song, std::uint32_t word) {
  return word == FreeWord(song) || word == song->SentinelWord() || word == 0;
}

CInstCommon* ObjectAt(const CSong* song, std::int32_t ref) {
  const std::uint8_t* slot = song->SlotAt(kTable, ref);
  if (slot == nullptr) return nullptr;
  const std::uint32_t word = LoadBE32(slot);
  if (!song->IsBlockAddress(word)) return nullptr;
  return reinterpret_cast<CInstCommon*>(song->FromAreaAddress(word));
}

bool Fits(const CInstCommon* o, int offset, int width) {
  return static_cast<std::uint32_t>(offset + width) <= o->BlockSize();
}

// Copies a C string into n bytes, stopping before a UTF-8 character that
// would be cut, and zero-fills the rest.
void CopyNameText(char* destination, const char* source, std::size_t n) {
  std::size_t len = source != nullptr ? ::strnlen(source, n + 4) : 0;
  if (len > n) {
    len = n;
    // Step back over continuation bytes so no character is split.
    while (len > 0 && (static_cast<unsigned char>(source[len]) & 0xC0) == 0x80) --len;
  }
  if (len > 0) std::memcpy(destination, source, len);
  std::memset(destination + len, 0, n - len);
}

// Gives a slot of the table a zero-filled block; on failure the slot is
// free again.
bool AllocObjectBlock(CSong* song, std::int32_t ref, std::int32_t size) {
  std::uint8_t* slot = song->SlotAt(kTable, ref);
  if (slot == nullptr) return false;
  const std::uint32_t free_word = FreeWord(song);
  StoreBE32(slot, song->SentinelWord());
  std::int32_t result;
  {
    QuietAlertScope quiet;
    SongEditScope edit;
    result = song->CreateSeq(slot, size, kCreateSeqNoDefault);
  }
  slot = song->SlotAt(kTable, ref);
  if (result != 1 || slot == nullptr) {
    if (slot != nullptr) StoreBE32(slot, ref == 0 ? song->SentinelWord() : free_word);
    return false;
  }
  return true;
}

// Appends one slot with a block; its reference or -1.
std::int32_t AppendObjectSlot(CSong* song, std::int32_t size) {
  std::uint8_t* slot;
  {
    QuietAlertScope quiet;
    slot = song->AppendTableSlots(kTable, 0, true);
  }
  if (slot == nullptr) return -1;
  const auto ref =
      static_cast<std::int32_t>(song->ToAreaAddress(slot) - song->BoundaryWord(kTable));
  if (!AllocObjectBlock(song, ref, size)) {
    if (std::uint8_t* s = song->SlotAt(kTable, ref)) StoreBE32(s, FreeWord(song));
    return -1;
  }
  return ref;
}

void FailCreation() {
  Env().OutOfMemoryMark = -1;
  AlertUnlessQuiet(1, kNoMemoryForInstrumentAlert);
}

// The null object in entry 0 of an empty table. False when memory ran out.
bool EnsureNullObject(CSong* song) {
  if (SlotCount(song) > 0) return true;
  if (AppendObjectSlot(song, kEnvObjectMinSize) != 0) return false;
  CInstCommon* o = ObjectAt(song, 0);
  EnvironmentState& env = Env();
  const auto saved = env.CreationPosition;
  env.CreationPosition[0] = kCreationPositionUnset;
  InitEnvObject(o, kEnvNoOutput, env.DefaultLayer, env.Types[kEnvNoOutput].default_name);
  env.CreationPosition = saved;
  o->SetS8(env_offset::kState, kEnvStateFolderObject);
  o->SetS16(env_offset::kIcon, kNullObjectIcon);
  return true;
}

std::int16_t CurrentLayer() {
  if (EnvWindowView* w = EnvironmentWindow()) return w->layer;
  return Env().DefaultLayer;
}

// Walks the objects of the table after the null object, in order, up to the
// table's end word, skipping free slots. A visit that returns true ends the
// walk: the result is that object's reference, or -1 when none did.
template <typename Visit>
std::int32_t WalkObjects(const CSong* song, Visit visit) {
  const std::int32_t count = SlotCount(song);
  const std::uint32_t free_word = FreeWord(song);
  for (std::int32_t i = 1; i < count; ++i) {
    const std::uint32_t word = EntryWord(song, 4 * i);
    if (word == 0) break;
    if (word == free_word) continue;
    CInstCommon* o = ObjectAt(song, 4 * i);
    if (o != nullptr && visit(o)) return 4 * i;
  }
  return -1;
}

// Whether an object of the current layer intersects the rectangle.
bool LayerObjectIntersects(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) {
  CSong* song = CurrentSong();
  if (song == nullptr) return false;
  const std::int16_t layer = CurrentLayer();
  return WalkObjects(song, [&](const CInstCommon* o) {
           if (o->IsHidden() || !ShownInLayer(o, layer)) return false;
           const std::int32_t ol = o->S16(env_offset::kFrameLeft);
           const std::int32_t ot = o->S16(env_offset::kFrameTop);
           const std::int32_t ow = o->S16(env_offset::kFrameWidth);
           const std::int32_t oh = o->S16(env_offset::kFrameHeight);
           return ol < left + width && left < ol + ow && ot < top + height && top < ot + oh;
         }) >= 0;
}

// The first selected object (its reference), -1 when none.
std::int32_t FirstSelectedObject(CSong* song) {
  return WalkObjects(song, [](const CInstCommon* o) { return o->State() > 0; });
}

void DeselectAllObjects(CSong* song) {
  WalkObjects(song, [](CInstCommon* o) {
    if (o->State() > 0) o->SetS8(env_offset::kState, 0);
    return false;
  });
}

// --- type initialisers ---

void InitFaderObject(CInstCommon* o) {
  using namespace env_data;
  if (!Fits(o, kFaderValue, 2)) return;
  EnvironmentState& env = Env();
  auto* output = reinterpret_cast<CEv*>(o->At(kFaderOutput));
  auto* input = reinterpret_cast<CEv*>(o->At(kFaderInput));
  output->MakeShortEvent(std::int64_t{0}, 0xB0, 7, 0, 1);
  input->MakeShortEvent(std::int64_t{0}, 0xB0, 7, 0, 1);
  o->SetU8(kFaderMaximum, 127);
  o->SetS16(kFaderValue, 127);
  o->SetU8(kFaderStyle, 0);
  o->SetU8(env_offset::kNameLead, ' ');

  struct Meta {
    std::uint8_t style, number;
    const char* name;
  };
  static constexpr Meta kMeta[] = {
      {90, 46, "Alias Assigner"},   {91, 99, "Bang 2nd Fader"}, {92, 124, "Transform Cond2"},
      {93, 125, "Transform Cond1"}, {94, 49, "goto Screenset"}, {95, 51, "goto Marker"},
      {96, 126, "Transform Op2"},   {97, 127, "Transform Op1"}, {98, 100, "Tempo"},
      {99, 48, "Cable Switcher"},
  };
  const std::uint8_t style = env.FaderStyleNext;
  if (style == 8 || style == 14) {
    o->SetS16(kFaderValue, 0);
    o->SetU8(kFaderStyle, style);
    return;
  }
  const Meta* meta = nullptr;
  for (const Meta& m : kMeta) {
    if (m.style == style) meta = &m;
  }
  if (meta == nullptr) {
    o->SetU8(kFaderStyle, style);
    return;
  }
  output->MakeShortEvent(std::int64_t{0}, 0x70, meta->number, 0, 1);
  CopyNameText(o->NameField() + 1, LocalizedCString(meta->name).c_str(), kEnvNameTextMax);
  switch (style) {
    case 90:
    case 99:
      o->SetS16(kFaderValue, 0);
      break;
    case 91:
      o->SetS8(kFaderMinimum, 0);
      o->SetS16(kFaderValue, 0);
      o->SetU8(kFaderStyle, 8);
      o->SetU8(kFaderMaximum, 0);
      break;
    case 94:
    case 95:
      o->SetS8(kFaderMinimum, 1);
      o->SetS16(kFaderValue, 1);
      o->SetU8(kFaderMaximum, 20);
      break;
    case 98: {
      const CSong* song = CurrentSong();
      const std::int32_t tempo =
          song != nullptr ? static_cast<std::int32_t>(song->Word(song_header::kFixedTempo)) : 0;
      auto value = static_cast<std::int8_t>(tempo / 10000 - 50);
      if (value < 0) value = 70;
      o->SetS16(kFaderValue, value);
      input->MakeShortEvent(std::int64_t{0}, 0xE0, 0, 0, 1);
      o->SetU8(kFaderDisplayFormat, 6);
      DoAlert(1, kTempoFaderAlert);
      break;
    }
    default:
      break;
  }
}

void InitMidiClickObject(CInstCommon* o) {
  using namespace env_data;
  if (!Fits(o, kClickDefinition3 + 32, 0)) return;
  o->SetU8(kClickFlags, 0x01 | 0x08);
  struct Def {
    int offset;
    std::uint8_t velocity;
    std::int32_t ticks;
  };
  static constexpr Def kDefs[] = {
      {kClickDefinition1, 112, 480}, {kClickDefinition2, 88, 240}, {kClickDefinition3, 52, 80}};
  for (const Def& d : kDefs) {
    auto* note = reinterpret_cast<CEv*>(o->At(d.offset));
    note->MakeShortEvent(std::int64_t{0}, 0x99, 37, d.velocity, 1);
    note->Next()->InitLengthExt(MakeClock(d.ticks, 0), 0, 0);
  }
  // The third click is switched off.
  reinterpret_cast<CEv*>(o->At(kClickDefinition3))->SetExt(true);
}

void InitAliasObject(CInstCommon* a) {
  using namespace env_data;
  if (EnvironmentWindow() == nullptr || !Fits(a, kAliasByte677, 1)) return;
  CSong* song = CurrentSong();
  std::int32_t target = FirstSelectedObject(song);
  for (int steps = 0; target >= 1; ++steps) {
    CInstCommon* t = song->GetEnvObject(target);
    if (t == nullptr || t->Type() != kEnvAlias) break;
    if (steps == 20) {
      target = 0;
      break;
    }
    target = t->S16(kAliasTarget);
  }
  a->SetS8(kAliasByte677, -1);
  a->SetU8(kAliasOptions, 1);
  if (target < 1) return;
  a->SetS16(kAliasTarget, static_cast<std::int16_t>(target));
  a->SetS16(kAliasDrawnTarget, static_cast<std::int16_t>(target));
  CopyNameText(a->NameField() + 1, LocalizedCString("Alias").c_str(), kEnvNameTextMax);
  a->SetS16(env_offset::kIcon, song->GetEnvObject(target)->S16(env_offset::kIcon));
}

std::int32_t RunTypeInitialiser(CInstCommon* o, std::int32_t type) {
  EnvironmentState& env = Env();
  switch (type) {
    case kEnvInstrument:
      InitInstrumentDefaults(o);
      break;
    case kEnvMappedInstrument:
    case kEnvTouchTracks:
      InitMappedInstrument(o, -1);
      break;
    case kEnvFader:
      InitFaderObject(o);
      break;
    case kEnvMidiClick:
      InitMidiClickObject(o);
      break;
    case kEnvDelayLine:
      if (Fits(o, env_data::kDelayTicks, 4)) {
        o->SetU8(env_data::kDelayRepeat, 1);
        o->SetS32(env_data::kDelayTicks, 480);
      }
      break;
    case kEnvPhysicalInput:
      o->SetU8(env_data::kPhysicalInputPort, 32);
      break;
    case kEnvMonitor:
      ClearMonitor(o);
      break;
    case kEnvGMMixer:
      InitGMMixerObject(o);
      break;
    case kEnvAlias:
      InitAliasObject(o);
      break;
    default:
      break;
  }
  // Kinds whose set-up belongs to other parts of the engine.
  if (type >= 0 && type < kEnvTypeCount && env.TypeInitialisers[static_cast<std::size_t>(type)])
    return env.TypeInitialisers[static_cast<std::size_t>(type)](o);
  return 0;
}

// The channel text of a channel byte: a blank and the number (channel + 1)
// written with at least two characters.
std::string ChannelText(std::int8_t channel) {
  const int n = channel + 1;
  std::string text = " ";
  if (n < 10) text += ' ';
  text += std::to_string(n);
  return text;
}

}  // namespace

CInstCommon* CurrentSongEnvObject(std::int32_t reference) noexcept {
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetEnvObject(reference) : nullptr;
}

std::uint8_t* EnvObjectSlot(std::int32_t reference) noexcept {
  CSong* song = CurrentSong();
  return song != nullptr ? song->SlotAt(kTable, reference) : nullptr;
}

// --- type data ---

void InitInstrumentDefaults(CInstCommon* o) {
  using namespace env_data;
  if (!Fits(o, kVelocityLimitHigh, 1)) return;
  o->SetS8(kChannel, 0);
  o->SetU8(kPort, 0);
  CEv parameters;
  parameters.InitExtPart(Type_RealsExtEv);
  reinterpret_cast<CEv*>(o->At(kParameterPart))->AssignRealsExt(parameters);
  o->SetS8(kKeyLimitLow, 0);
  o->SetS8(kKeyLimitHigh, 127);
  o->SetU8(kVolume, 228);
  o->SetU8(kPan, 192);
  o->SetS8(kVelocityLimitLow, 0);
  o->SetS8(kVelocityLimitHigh, 127);
  if (!o->HasExtendedLayout() || !Fits(o, kChangeFlags, 4)) return;
  o->SetU16(kProgram, 0x8000);
  o->SetU8(kBankMsb, 0);
  o->SetU8(kBankLsb, 0);
  o->SetU8(kLastStatus, 0);
  o->SetS8(kBankSelectMode, 0);
  static constexpr std::uint16_t kSlots[7] = {100 * 256, 64 * 256, 0, 0, 64 * 256, 0, 0};
  for (int i = 0; i < 7; ++i) o->SetU16(kControllerSlots + 2 * i, kSlots[i]);
  o->SetU32(kChangeFlags, 0);
}

void InitMappedInstrument(CInstCommon* o, std::int32_t selector) {
  constexpr int kEntries = 698;
  constexpr int kEntrySize = 72;
  if (!Fits(o, kEntries + 128 * kEntrySize, 0)) return;
  const bool touch = o->Type() == kEnvTouchTracks;
  std::uint32_t mask = 0xFFFFFFFFu;
  if (selector == -1) {
    o->SetU8(env_data::kVolume, 255);
    o->SetU16(env_data::kProgram, 0x8000);
    o->SetU8(env_data::kPan, 192);
    if (o->CableListOffset() > 9963 && Fits(o, 9940, 0)) {
      o->SetU16(9930, 25600);
      o->SetU16(9932, 16384);
      o->SetU16(9938, 16384);
    }
  } else if (selector >= 0 && selector < 32) {
    mask = 1u << selector;
  } else {
    return;
  }
  for (int n = 0; n < 128; ++n) {
    std::uint8_t* e = o->At(kEntries + n * kEntrySize);
    if (selector != -1 && (e[4] & 0x02) == 0) continue;
    if (touch) {
      e[1] = 2;
      e[2] = 2;
      e[4] |= 0x01;
      e[6] = e[7] = e[8] = 0;
      e[9] = 255;
      continue;
    }
    if ((mask & 0x04) != 0) e[0] = static_cast<std::uint8_t>(n);
    if ((mask & 0x40) != 0) {
      e[6] = e[7] = e[8] = 0;
      e[9] = 255;
    }
    if ((mask & 0x08) != 0) e[1] = 0;
    if ((mask & 0x20) != 0) e[3] = 0;
    if ((mask & 0x10) != 0) e[2] = 255;
  }
}

void InitGMMixerObject(CInstCommon* o) {
  using namespace env_data;
  if (!Fits(o, kGMControllerRow4, 1)) return;
  o->SetS16(env_offset::kIcon, 304);
  o->SetU8(kGMOptions, 253);
  for (int ch = 0; ch < 16; ++ch) {
    o->SetU8(kGMVolume + ch, 100);
    o->SetU8(kGMKnobRow4 + ch, 64);
    o->SetU8(kGMKnobRow3 + ch, 64);
  }
  o->SetU8(kGMMode, 1);
  o->SetU8(kGMControllerRow3, 74);
  o->SetU8(kGMControllerRow2, 93);
  o->SetU8(kGMControllerRow1, 91);
  o->SetU8(kGMControllerRow4, 10);
}

void ClearMonitor(CInstCommon* o) {
  using namespace env_data;
  if (!Fits(o, kMonitorSlots + 16 * kMonitorSlotCount, 0)) return;
  for (int i = 0; i < kMonitorSlotCount; ++i)
    reinterpret_cast<CEv*>(o->At(kMonitorSlots + 16 * i))
        ->MakeShortEvent(std::int64_t{0}, 0, 0, 0, 1);
}

// --- creation ---

std::int32_t EnsureObjectTableRoom(std::int32_t slot) {
  if (slot < 0) return 0;
  CSong* song = CurrentSong();
  EnvironmentState& env = Env();
  if (song == nullptr) return 1;
  if (!EnsureNullObject(song)) {
    env.OutOfMemoryMark = 1;
    return 1;
  }
  const std::int32_t before = SlotCount(song);
  if (static_cast<std::int64_t>(slot) + 4 <= static_cast<std::int64_t>(before) * 4) return 0;
  std::uint8_t* first_new;
  {
    QuietAlertScope quiet;
    first_new = song->GrowTableTo(kTable, slot);
  }
  if (first_new == nullptr || SlotCount(song) * 4 < slot + 4) {
    env.OutOfMemoryMark = 1;
    return 1;
  }
  const std::uint32_t free_word = FreeWord(song);
  for (std::int32_t i = before; i < SlotCount(song); ++i)
    StoreBE32(song->SlotAt(kTable, 4 * i), free_word);
  return 0;
}

std::uint8_t* CreateEnvObject(std::int32_t type, std::int32_t destination, std::int32_t slot,
                              std::int32_t size) {
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  EnvironmentState& env = Env();
  env.EnvironmentChanged = 1;
  const std::int16_t layer = CurrentLayer();
  env.CreationPosition[0] = kCreationPositionUnset;
  env.LastReplacedSlot = -1;
  if (type < 0 || type >= kEnvTypeCount) {
    DoAlert(1, kUnknownInstrumentTypeAlert);
    type = kEnvInstrument;
  }
  const bool explicit_size = size > 0;

  // An empty table: the first object is the null object in entry 0.
  if (SlotCount(song) == 0 && type == kEnvNoOutput && slot < 0) {
    if (!EnsureNullObject(song)) {
      FailCreation();
      return nullptr;
    }
    return song->SlotAt(kTable, 0);
  }
  if (!EnsureNullObject(song)) {
    FailCreation();
    return nullptr;
  }

  // Fixed slots.
  auto free_or_past = [](std::int32_t ref) { return GetObjectSlotState(ref) != 0; };
  switch (type) {
    case kEnvInterface:
      if (free_or_past(kEnvRefInterface)) slot = kEnvRefInterface;
      break;
    case kEnvPrinterPort:
      if (free_or_past(kEnvRefPrinterPort)) slot = kEnvRefPrinterPort;
      break;
    case kEnvMidiClick:
      slot = kEnvRefMidiClick;
      break;
    case kEnvPhysicalInput:
      slot = kEnvRefPhysicalInput;
      destination = kEnvRefSequencerInput;
      break;
    case kEnvSequencerInput:
      slot = kEnvRefSequencerInput;
      break;
    case kEnvSampleCell:
      if (slot < 0 && free_or_past(kEnvRefSampleCell)) slot = kEnvRefSampleCell;
      break;
    case kEnvType21:
      slot = kEnvRefType21;
      break;
    default:
      break;
  }

  // The destination of the first cable.
  const EnvObjectDescriptor& desc = env.Types[static_cast<std::size_t>(type)];
  if (desc.outlets == 0) {
    destination = -1;
  } else if (destination >= 0 && !env.KeepDestination) {
    if ((destination & 3) != 0 || GetObjectSlotState(destination) != 0) destination = -4;
  }

  if (size <= 0) {
    size = type == kEnvChannelSplitter ? desc.base_size + 68
                                       : desc.base_size + (destination >= 0 ? 4 : 0);
  }

  if (EnsureObjectTableRoom(slot) != 0) {
    FailCreation();
    return nullptr;
  }

  std::int32_t ref = -1;
  if (slot < 0) {
    // Ordinary objects go from slot 16 upward.
    if (EnsureObjectTableRoom(kEnvFirstFreeRef - 4) != 0) {
      FailCreation();
      return nullptr;
    }
    const std::int32_t count = SlotCount(song);
    for (std::int32_t i = kEnvFirstFreeRef / 4; i < count; ++i) {
      const std::uint32_t word = EntryWord(song, 4 * i);
      if (word == 0) break;
      if (!IsFreeWord(song, word)) continue;
      if (AllocObjectBlock(song, 4 * i, size)) ref = 4 * i;
      break;
    }
  } else if (slot >= SlotCount(song) * 4) {
    DoAlert(1, kCouldNotCreateObjectNumberAlert);
  } else {
    if (GetObjectSlotState(slot) == 0) {
      CInstCommon* old = ObjectAt(song, slot);
      if (old != nullptr) {
        for (int k = 0; k < 4; ++k)
          env.CreationPosition[static_cast<std::size_t>(k)] =
              old->S16(env_offset::kFrameLeft + 2 * k);
      }
      seqdelete(kTable, slot);
      env.LastReplacedSlot = static_cast<std::int16_t>(slot);
    }
    if (AllocObjectBlock(song, slot, size)) {
      if (explicit_size) return song->SlotAt(kTable, slot);
      ref = slot;
    }
  }
  if (ref < 0) {
    ref = AppendObjectSlot(song, size);
    if (ref < 0) {
      FailCreation();
      return nullptr;
    }
  }

  CInstCommon* o = ObjectAt(song, ref);
  const std::string name = LocalizedCString(desc.default_name);
  if (o == nullptr || InitEnvObject(o, type, layer, name.c_str()) != 0) {
    seqdelete(kTable, ref);
    return nullptr;
  }
  if (destination >= 0) {
    o = ObjectAt(song, ref);
    if (std::uint8_t* cable = o->Cable(0)) SetCableDestination(cable, destination);
  }
  return song->SlotAt(kTable, ref);
}

std::int32_t InitEnvObject(CInstCommon* o, std::int32_t type, std::int32_t layer,
                           const char* name) {
  if (o == nullptr || type < 0 || type >= kEnvTypeCount) return 1;
  EnvironmentState& env = Env();
  const EnvObjectDescriptor& d = env.Types[static_cast<std::size_t>(type)];
  o->SetU8(env_offset::kType, static_cast<std::uint8_t>(type));
  o->SetCableListOffset(static_cast<std::uint32_t>(d.base_size));
  if (env.CreationPosition[0] != kCreationPositionUnset) {
    for (int k = 0; k < 4; ++k)
      o->SetS16(env_offset::kFrameLeft + 2 * k, env.CreationPosition[static_cast<std::size_t>(k)]);
  } else {
    o->SetS16(env_offset::kFrameLeft, d.frame_x);
    o->SetS16(env_offset::kFrameTop, d.frame_y);
    o->SetS16(env_offset::kFrameWidth, d.frame_width);
    o->SetS16(env_offset::kFrameHeight, d.frame_height);
  }
  o->SetU8(env_offset::kKindByte, d.kind);
  o->SetS16(env_offset::kLayer, static_cast<std::int16_t>(layer));
  if (d.icon < 0) {
    o->SetU8(env_offset::kFlags, static_cast<std::uint8_t>(o->Flags() | kEnvFlagUnlisted));
    o->SetS16(env_offset::kIcon, static_cast<std::int16_t>(-d.icon));
  } else {
    o->SetS16(env_offset::kIcon, d.icon);
  }
  o->SetS16(env_offset::kWord96, -1);
  o->SetU8(env_offset::kNameLead, ' ');
  CopyNameText(o->NameField() + 1, name, kEnvNameTextMax);
  if (o->BlockSize() < static_cast<std::uint32_t>(d.base_size)) return 0;
  return RunTypeInitialiser(o, type);
}

std::uint8_t* CreateEnvObjectAndRefresh(std::int32_t type, std::int32_t destination,
                                        std::int32_t slot, std::int32_t size) {
  std::uint8_t* result = CreateEnvObject(type, destination, slot, size);
  if (Env().Interaction.redraw_window) Env().Interaction.redraw_window();
  return result;
}

std::int32_t CreateEnvObjectAt(std::int32_t x, std::int32_t y, std::int32_t type) {
  std::uint8_t* slot = CreateEnvObjectAndRefresh(type, -1, -1, -1);
  CSong* song = CurrentSong();
  if (slot == nullptr || song == nullptr) return -1;
  const auto ref =
      static_cast<std::int32_t>(song->ToAreaAddress(slot) - song->BoundaryWord(kTable));
  EnvironmentState& env = Env();
  CInstCommon* o = ObjectAt(song, ref);
  if (o == nullptr) return -1;
  if (env.CreationPosition[0] == kCreationPositionUnset) {
    o->SetS16(env_offset::kFrameLeft, static_cast<std::int16_t>(x - 2));
    o->SetS16(env_offset::kFrameTop, static_cast<std::int16_t>(y - 2));
  }
  switch (o->Type()) {
    case kEnvInstrument:
    case kEnvMappedInstrument:
    case kEnvMidiClick:
    case kEnvMultiInstrument:
    case kEnvGMMixer:
      o->SetU8(env_data::kPort, 64);
      break;
    default:
      break;
  }
  if (!env.QuietCreation) {
    if (env.LastReplacedSlot >= 0) PostUMessageTo(518, 4, env.LastReplacedSlot);
    if (env.Interaction.show_object) env.Interaction.show_object(ObjectAt(song, ref));
    PostWindowUMessageNone(260);
    PostWindowCmd1(178, 0);
  }
  return ref;
}

std::int32_t NewEnvObjectCommand(std::int32_t command, std::string* reason) {
  CSong* song = CurrentSong();
  const std::int32_t type = command & 0xFF;
  const bool available = type != kEnvChannelStrip || song == nullptr ||
                         (song->Byte(kSongChannelStripOptions) & kAutoChannelStrips) == 0;
  if ((command & 0x100) != 0) return available ? 1 : 0;
  if ((command & 0x1000) != 0) {
    if (!available && reason != nullptr) *reason = LocalizedCString(kChannelStripUnavailableText);
    return 0;
  }
  if (song == nullptr || !available) return -1;
  EnvironmentState& env = Env();
  std::int32_t x = 10;
  std::int32_t y = 81;
  FindFreePlace(type, &x, &y);
  env.ObjectPlaced = true;
  if (type != kEnvMacro && type != kEnvAlias && FirstSelectedObject(song) >= 0) {
    DeselectAllObjects(song);
    if (!env.QuietCreation) PostWindowCmd(266);
  }
  MakeUndoStep(11, 0);
  const std::int32_t ref = CreateEnvObjectAt(x, y, type);
  if (ref < 0) return ref;
  if (type == kEnvChannelStrip && env.ChannelStripSetUp) env.ChannelStripSetUp(ref);
  if ((type == kEnvMappedInstrument || type == kEnvTouchTracks) && !env.NoEditor &&
      env.OpenKeyMapEditor)
    env.OpenKeyMapEditor(ref);
  RedrawCurrentWindowParts(5);
  return ref;
}

std::int32_t NewChannelStripCommand(std::int32_t command, std::string* reason) {
  CSong* song = CurrentSong();
  const std::int32_t kind = command & 0xFF;
  const bool automatic =
      song != nullptr && (song->Byte(kSongChannelStripOptions) & kAutoChannelStrips) != 0;
  const bool available = !automatic || kind == 64 || kind == 67;
  if ((command & 0x100) != 0) return available ? 1 : 0;
  if ((command & 0x1000) != 0) {
    if (!available && reason != nullptr) *reason = LocalizedCString(kChannelStripUnavailableText);
    return 0;
  }
  EnvironmentState& env = Env();
  const std::int32_t ref = env.FindAudioObjectOfKind ? env.FindAudioObjectOfKind(kind) : -1;
  if (ref < 0) return NewEnvObjectCommand(kEnvChannelStrip);
  if (env.Interaction.show_object) env.Interaction.show_object(CurrentSongEnvObject(ref));
  RedrawCurrentWindowParts(5);
  return ref;
}

void SetFaderStyleSize(std::int32_t style) {
  static constexpr std::int16_t kWidth[26] = {32, 26, 26, 70, 70, 40, 40, 32, 32, 60, 26, 70, 40,
                                              32, 32, 26, 70, 40, 90, 30, 40, 40, 40, 0,  0,  11};
  static constexpr std::int16_t kHeight[26] = {82, 70, 70, 26, 26, 40, 40, 26, 26, 26, 70, 26, 40,
                                               26, 26, 70, 26, 40, 90, 80, 40, 40, 40, 0,  32, 26};
  std::int16_t w;
  std::int16_t h;
  if (style == 99) {
    w = h = 46;
  } else {
    const std::int32_t s = (style < 0 || style > 25) ? 0 : style;
    w = kWidth[s];
    h = kHeight[s];
  }
  EnvObjectDescriptor& d = Env().Types[kEnvFader];
  d.frame_width = w;
  d.frame_height = h;
  d.size_h = w;
  d.size_v = h;
}

std::int32_t NewFaderOfStyle(std::uint8_t style) {
  EnvironmentState& env = Env();
  env.FaderStyleNext = style;
  SetFaderStyleSize(style);
  NewEnvObjectCommand(kEnvFader);
  env.FaderStyleNext = 0;
  SetFaderStyleSize(0);
  return 0;
}

namespace {

// The candidate search shared by FindFreePlace and FindFreePlaceForFrame.
std::int32_t SearchFreePlace(std::int32_t start_x, std::int32_t start_y, std::int32_t width,
                             std::int32_t height, std::int32_t* x, std::int32_t* y) {
  for (std::int32_t row = start_y; row <= 10000; row += 36) {
    for (std::int32_t px = start_x; px < start_x + 896; px += 56) {
      if (!LayerObjectIntersects(px - 6, row - 6, width + 12, height + 12)) {
        *x = px;
        *y = row;
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

std::int32_t FindFreePlace(std::int32_t type, std::int32_t* x, std::int32_t* y) {
  if (type < 0 || type >= kEnvTypeCount) type = kEnvInstrument;
  std::int32_t sx = *x;
  std::int32_t sy = *y;
  if (EnvWindowView* w = EnvironmentWindow()) {
    sx += w->x_offset;
    sy += w->y_offset;
  }
  const EnvObjectDescriptor& d = Env().Types[static_cast<std::size_t>(type)];
  return SearchFreePlace(sx, sy, d.frame_width, d.frame_height, x, y);
}

std::int32_t FindFreePlaceForFrame(std::int16_t* frame, std::int32_t /*job_argument*/) {
  std::int32_t x = frame[0];
  std::int32_t y = frame[1];
  if (SearchFreePlace(frame[0], frame[1], frame[2], frame[3], &x, &y) == 0) return 0;
  frame[0] = static_cast<std::int16_t>(x);
  frame[1] = static_cast<std::int16_t>(y);
  return 1;
}

// --- lookup, naming, walking ---

std::int32_t GetObjectSlotState(std::int32_t reference) {
  CSong* song = CurrentSong();
  if (song == nullptr || reference < 0) return 3;
  if (static_cast<std::int64_t>(reference) + 4 > static_cast<std::int64_t>(SlotCount(song)) * 4)
    return 3;
  return IsFreeWord(song, EntryWord(song, reference)) ? 2 : 0;
}

void SetEnvObjectIterationCache(std::int32_t reference, CInstCommon* object) {
  EnvironmentState& env = Env();
  env.IterationCacheRef = reference;
  env.IterationCacheObject = object;
}

std::int32_t GetEnvObjectRef(const CInstCommon* object) {
  CSong* song = CurrentSong();
  if (song == nullptr || object == nullptr) return -1;
  EnvironmentState& env = Env();
  if (env.IterationCacheRef >= 0 && song->GetEnvObject(env.IterationCacheRef) == object)
    return env.IterationCacheRef;
  return FindTableEntry(song, kTable, object->Bytes());
}

const char* GetEnvObjectName(CInstCommon* o) {
  EnvironmentState& env = Env();
  CSong* song = CurrentSong();
  if (o == nullptr) return "";
  CInstCommon* source = nullptr;
  if (o->NameText()[0] == '@' && o->BlockSize() > o->CableListOffset() && o->CableCount() > 0 &&
      song != nullptr) {
    source = song->GetEnvObject(CableDestination(o->Cable(0)));
  } else if (o->Type() == kEnvAlias && (o->U8(env_data::kAliasOptions) & 0x01) != 0 &&
             song != nullptr) {
    CInstCommon* target = song->GetEnvObject(o->S16(env_data::kAliasTarget));
    if (target != nullptr && target->Type() != kEnvNoOutput) source = target;
  }
  if (source == nullptr) {
    env.LastNamedObject = o;
    return o->NameField();
  }
  std::array<char, 36>& buffer = env.NameBuffers[static_cast<std::size_t>(env.NameBufferNext)];
  env.NameBufferNext ^= 1;
  buffer.fill(0);
  std::memcpy(buffer.data(), source->NameField(), kEnvNameFieldSize);
  const std::int8_t channel = o->S8(env_data::kChannel);
  if (o->Type() == kEnvInstrument && channel >= 0) {
    // Text length inside the 32-byte field (the lead byte is not text).
    std::size_t len = 1 + ::strnlen(buffer.data() + 1, kEnvNameTextMax);
    // A run of trailing blanks is cut to one.
    while (len > 2 && buffer[len - 1] == ' ' && buffer[len - 2] == ' ') buffer[--len] = 0;
    std::size_t at = len;
    for (std::size_t i = 0; i < len; ++i) {
      if (buffer[i] == '*') {
        at = i;
        break;
      }
    }
    const std::string text = ChannelText(channel);
    std::size_t k = 0;
    for (; k < text.size() && at + k < static_cast<std::size_t>(kEnvNameFieldSize); ++k)
      buffer[at + k] = text[k];
    for (std::size_t i = at + k; i < buffer.size(); ++i) buffer[i] = 0;
  }
  env.LastNamedObject = source;
  return buffer.data();
}

std::int32_t ForEachEnvObject(std::int32_t (*callback)(CInstCommon* object, void* context),
                              void* context) {
  CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  EnvironmentState& env = Env();
  const auto saved_callback = env.EachCallback;
  void* const saved_context = env.EachContext;
  const std::int32_t saved_sum = env.EachSum;
  env.EachCallback = callback;
  env.EachContext = context;
  env.EachSum = 0;
  const std::int32_t count = SlotCount(song);
  for (std::int32_t i = 0; i < count; ++i) {
    if (EntryWord(song, 4 * i) == 0) break;
    CInstCommon* o = ObjectAt(song, 4 * i);
    if (o == nullptr || o->Type() == kEnvNoOutput) continue;
    o->SetS32(env_offset::kOwnRef, 4 * i);
    if (o->Type() == kEnvChannelStrip && env.EachCallback != nullptr)
      env.EachSum += env.EachCallback(o, env.EachContext);
  }
  const std::int32_t sum = env.EachSum;
  env.EachCallback = saved_callback;
  env.EachContext = saved_context;
  env.EachSum = saved_sum;
  return sum;
}

namespace {

constexpr std::int32_t kSortLinkLimit = 20000;
constexpr std::uint16_t kSortEnd = 0xFFFF;

void SortInto(std::int32_t table, const SortCompare& compare, std::int32_t k, bool with_first,
              std::int32_t first) {
  EnvironmentState& env = Env();
  env.SortHead = -1;
  env.SortTail = -1;
  env.SortCount = 0;
  CSong* song = CurrentSong();
  if (song == nullptr || k < 0) return;
  const std::uint8_t* sentinel = song->Sentinel();
  // References past 0x7FFC are not reachable through the sentinel rule.
  const std::int32_t size = std::min<std::int32_t>(song->TableByteSize(table), 0x8000);
  const std::uint8_t* first_block = song->GetEntryOrSentinel(table, 0);
  auto block_of = [&](std::int32_t r) { return song->GetEntryOrSentinel(table, r); };
  auto link_of = [&](std::uint8_t* b) { return base::LoadBE16(b + k); };
  auto set_link = [&](std::uint8_t* b, std::uint16_t next) { base::StoreBE16(b + k, next); };

  for (std::int32_t r = 0; r < size; r += 4) {
    std::uint8_t* block = block_of(r);
    if (block == sentinel) continue;
    if (table == kTable) {
      const auto* o = reinterpret_cast<const CInstCommon*>(block);
      if (block == first_block && r != 0) continue;
      if (r == 0) continue;
      if ((o->Flags() & kEnvFlagUnlisted) != 0) continue;
      if (env.MarkedOnlyList && (o->Flags() & kEnvFlagMarkedForList) == 0) continue;
    } else if (table == kTableSequences) {
      if ((block[544] & 0x04) == 0) continue;
    } else if (table == kTableTextStyles) {
      if (r != 0 && block == first_block) continue;
      if ((block[92] & 0x02) != 0) continue;
    } else if (table == kTableScoreStyles) {
      if (r == 0 && env.WindowListOption) continue;
    }
    if (static_cast<std::uint32_t>(k) + 2 > song->GetBlockSizeValue(table, block)) continue;

    const bool is_first = with_first && r == first;
    set_link(block, kSortEnd);
    if (env.SortHead < 0) {
      env.SortHead = r;
      env.SortTail = r;
    } else if (is_first) {
      set_link(block, static_cast<std::uint16_t>(env.SortHead));
      env.SortHead = r;
    } else {
      std::int32_t previous = -1;
      std::int32_t current = env.SortHead;
      std::int32_t steps = 0;
      bool inserted = false;
      while (current >= 0) {
        if (++steps > kSortLinkLimit) {
          base::SystemLog(kSortGruppeTooManyLog);
          return;
        }
        std::uint8_t* cb = block_of(current);
        const bool skip_compare = with_first && current == first;
        if (!skip_compare && compare(block, cb) < 0) {
          set_link(block, static_cast<std::uint16_t>(current));
          if (previous < 0) {
            env.SortHead = r;
          } else {
            set_link(block_of(previous), static_cast<std::uint16_t>(r));
          }
          inserted = true;
          break;
        }
        const std::uint16_t next = link_of(cb);
        previous = current;
        current = next == kSortEnd ? -1 : next;
      }
      if (!inserted) {
        set_link(block_of(env.SortTail), static_cast<std::uint16_t>(r));
        env.SortTail = r;
      }
    }
    ++env.SortCount;
  }
}

}  // namespace

void SortGruppe(std::int32_t table, const SortCompare& compare, std::int32_t link_offset) {
  SortInto(table, compare, link_offset, false, -1);
}

void SortGruppeWithFirst(std::int32_t table, const SortCompare& compare, std::int32_t link_offset,
                         std::int32_t first) {
  SortInto(table, compare, link_offset, true, first);
}

}  // namespace pdx
