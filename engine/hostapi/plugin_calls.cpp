#include "hostapi/plugin_calls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/engine_state.h"
#include "environment/audio_config_editing.h"
#include "environment/audio_config_records.h"
#include "environment/driver_records.h"
#include "hostapi/host_state.h"
#include "realtime/cplugin.h"
#include "realtime/channel_control.h"

namespace pdx {
namespace {

namespace ps = plugin_selector;
using Plug = SAUCONFPLUGIN;

constexpr std::int32_t kCoreAudio = 1;
constexpr std::int32_t kSlotKind = conf_kind::kPlugin;
constexpr std::uint32_t kMakerTrzk = base::FourCC("TRZK");

std::int32_t ChannelsOfFormat(std::int32_t format) {
  switch (format) {
    case 1: return 1;
    case 2: return 2;
    case 3:
    case 4: return 4;
    case 5: return 6;
    case 6: return 7;
    case 7:
    case 8: return 8;
    default: return 0;
  }
}

// Copies a name of at most n - 1 bytes, cut before a split double-byte
// character (a lead byte of the two-byte sets at the end is dropped).
void CopyName(char* out, std::size_t n, const std::uint8_t* text, std::size_t available) {
  std::size_t len = 0;
  while (len < available && len + 1 < n && text[len] != 0) ++len;
  std::memcpy(out, text, len);
  out[len] = 0;
}

SAUCONFNODE* ChannelRecord(std::int32_t instance) {
  if (Engine().CurrentSong == nullptr) return nullptr;
  return reinterpret_cast<SAUCONFNODE*>(ChannelRecordOfInstance(instance));
}

Plug* SlotRecord(std::int32_t instance, std::int32_t slot) {
  SAUCONFNODE* channel = ChannelRecord(instance);
  return channel != nullptr ? GetConfigPluginSlot(channel, kSlotKind, slot) : nullptr;
}

const PluginCatalogEntry* CatalogueEntry(std::int32_t index) {
  const AudioDriverTypeInfo* rec = GetDriverEngineRec(kCoreAudio);
  if (rec == nullptr || rec->catalogue == nullptr || index < 0 || index >= rec->catalogue_count)
    return nullptr;
  return &rec->catalogue[index];
}

std::int32_t CatalogueCount() {
  const AudioDriverTypeInfo* rec = GetDriverEngineRec(kCoreAudio);
  return rec != nullptr && rec->catalogue != nullptr ? rec->catalogue_count : 0;
}

void Describe(const Plug* p, _VRPlugInInfo* info, bool with_display_name) {
  info->numInputs = ChannelsOfFormat(p->InputFormat());
  info->numOutputs = ChannelsOfFormat(p->OutputFormat());
  info->numOutBuses = p->OutputBusses();
  info->fInstrument = static_cast<std::int32_t>(p->PluginFlags() & Plug::kFlagInstrument);
  info->fIsCorloPlugIn =
      p->Manufacturer() == Plug::kMakerVrfx || p->Manufacturer() == kMakerTrzk ? 1 : 0;
  info->manufacturerID = static_cast<std::int32_t>(p->Manufacturer());
  info->productID = static_cast<std::int32_t>(p->Product());
  info->plugInID = static_cast<std::int32_t>(p->Identifier());
  info->plugInIndex = p->CatalogueIndex();
  CopyName(info->shortName, sizeof info->shortName, p->At(Plug::kShortName),
           Plug::kShortNameBytes);
  if (with_display_name) {
    CopyName(info->name, sizeof info->name, p->At(Plug::kName), Plug::kNameBytes);
  } else {
    CopyName(info->name, sizeof info->name, p->At(Plug::kShortName), Plug::kShortNameBytes);
  }
}

bool SamePlugin(const Plug* slot, const Plug* entry) {
  return slot->Manufacturer() == entry->Manufacturer() && slot->Product() == entry->Product() &&
         slot->Identifier() == entry->Identifier() &&
         slot->InputFormat() == entry->InputFormat() &&
         slot->OutputFormat() == entry->OutputFormat() &&
         slot->OutputBusses() <= entry->OutputBusses();
}

bool SlotsChanged(std::int32_t instance) {
  auto fn = HostGlobals().PluginHooks.SlotsChanged;
  return fn == nullptr || fn(instance);
}

// Removes a channel's slot record; true when there was one.
bool RemoveSlot(std::int32_t instance, std::int32_t slot) {
  SAUCONFNODE* channel = ChannelRecord(instance);
  SAUCONFNODE* top = GetDriverConfigObject(kCoreAudio);
  if (channel == nullptr || top == nullptr) return false;
  Plug* record = GetConfigPluginSlot(channel, kSlotKind, slot);
  if (record == nullptr) return false;
  RemoveConfigRecord(top, channel, record);
  return true;
}

// Puts a copy of a slot record (a catalogue entry's bytes or another
// slot's record) into a slot, replacing what was there.
bool PutSlot(std::int32_t instance, std::int32_t slot, const std::vector<std::uint8_t>& bytes) {
  RemoveSlot(instance, slot);
  SAUCONFNODE* channel = ChannelRecord(instance);
  SAUCONFNODE* top = GetDriverConfigObject(kCoreAudio);
  if (channel == nullptr || top == nullptr) return false;
  std::vector<std::uint8_t> record(std::max<std::size_t>(bytes.size(), ConfigRecordNewSize(kSlotKind)));
  InitConfigRecord(top, record.data(), kSlotKind, slot);
  auto* header = reinterpret_cast<SAUCONFHEADER*>(record.data());
  // The plug-in's fields after the header, from the source.
  if (bytes.size() > static_cast<std::size_t>(SAUCONFHEADER::kBytes))
    std::memcpy(record.data() + SAUCONFHEADER::kBytes, bytes.data() + SAUCONFHEADER::kBytes,
                bytes.size() - SAUCONFHEADER::kBytes);
  header->SetSize(static_cast<std::uint32_t>(record.size()));
  return PutConfigRecord(top, channel, header) != nullptr;
}

std::vector<std::uint8_t> BytesOf(const Plug* p) {
  const std::uint32_t size = std::max<std::uint32_t>(p->Size(), Plug::kBytes);
  return std::vector<std::uint8_t>(p->Bytes(), p->Bytes() + size);
}

CPLUGIN* SlotPlugin(std::int32_t instance, std::int32_t slot, EnginePluginInstance** node) {
  auto fn = HostGlobals().PluginHooks.FindSlotInstance;
  EnginePluginInstance* p = fn != nullptr ? fn(instance, slot) : GetChannelPluginSlot(instance, slot);
  if (node != nullptr) *node = p;
  return p != nullptr ? p->plugin : nullptr;
}

std::int32_t MoveOrCopy(VRDOCUMENT* handle, std::int32_t source, std::int32_t sourceSlot,
                        std::int32_t target, std::int32_t targetSlot, std::int32_t insert,
                        bool move) {
  CSongContextGuard guard(handle);
  if (insert != 0 && targetSlot > sourceSlot) ++targetSlot;
  if (targetSlot < 0 || targetSlot >= kPluginSlotCount + 1) return kHostNoSuchObject;
  Plug* from = SlotRecord(source, sourceSlot);
  if (from == nullptr || ChannelRecord(target) == nullptr) return kHostNoSuchObject;
  const std::vector<std::uint8_t> bytes = BytesOf(from);
  if (move) RemoveSlot(source, sourceSlot);
  if (!PutSlot(target, targetSlot, bytes)) return kHostNoSuchObject;
  if (!SlotsChanged(target) || (move && source != target && !SlotsChanged(source)))
    return kHostNoSuchObject;
  return kHostOK;
}

}  // namespace

PluginEngineHooks& PluginServices() { return HostGlobals().PluginHooks; }

std::int32_t GetNumPlugIns(VRDOCUMENT* handle, std::int32_t, std::int32_t) {
  CSongContextGuard guard(handle);
  return CatalogueCount();
}

std::int32_t GetNumSlots(VRDOCUMENT* handle, std::int32_t) {
  CSongContextGuard guard(handle);
  return kPluginSlotCount;
}

std::int32_t GetPlugInInfo(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                           std::int32_t index, _VRPlugInInfo* info) {
  return GetPlugInInfoEx(handle, instance, slot, index, info, 0);
}

std::int32_t GetPlugInInfoEx(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                             std::int32_t index, _VRPlugInInfo* info, std::int32_t) {
  CSongContextGuard guard(handle);
  if (info == nullptr || info->cbSize != static_cast<std::int32_t>(sizeof(_VRPlugInInfo)))
    return kHostNoSuchObject;
  const PluginCatalogEntry* entry = CatalogueEntry(index);
  if (entry == nullptr) return kHostNoSuchObject;
  Describe(entry->Slot(), info, true);
  info->fIsLoaded = 1;
  info->fCurrent = 0;
  info->reference = entry;
  if (const Plug* current = SlotRecord(instance, slot)) {
    if (SamePlugin(current, entry->Slot())) info->fCurrent = 1;
  }
  return kHostOK;
}

std::int32_t GetCurPlugInInfo(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                              _VRPlugInInfo* info) {
  return GetCurPlugInInfoEx(handle, instance, slot, info, 0);
}

std::int32_t GetCurPlugInInfoEx(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                _VRPlugInInfo* info, std::int32_t catalogue) {
  CSongContextGuard guard(handle);
  if (info == nullptr || info->cbSize != static_cast<std::int32_t>(sizeof(_VRPlugInInfo)))
    return kHostNoSuchObject;
  const std::int32_t n = CatalogueCount();
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t r = GetPlugInInfoEx(handle, instance, slot, i, info, catalogue);
    if (r != kHostOK || info->fCurrent != 0) return r;
  }
  const Plug* record = SlotRecord(instance, slot);
  if (record == nullptr) {
    const std::int32_t size = info->cbSize;
    *info = _VRPlugInInfo{};
    info->cbSize = size;
    info->manufacturerID = info->productID = info->plugInID = -1;
    info->plugInIndex = -1;
    return kHostNoSuchSlot;
  }
  Describe(record, info, false);
  info->fIsLoaded = 0;
  info->fCurrent = 0;
  info->reference = record;
  return kHostOK;
}

std::int32_t SetPlugInWithIndex(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                std::int32_t index, const _VRPlugInInfo* info, std::int32_t open) {
  return SetPlugInWithIndexEx(handle, instance, slot, index, info, open, 0);
}

std::int32_t SetPlugInWithIndexEx(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                  std::int32_t index, const _VRPlugInInfo* info,
                                  std::int32_t open, std::int32_t) {
  CSongContextGuard guard(handle);
  if (ChannelRecord(instance) == nullptr) return kHostNoSuchObject;
  if (index == -1) {
    if (RemoveSlot(instance, slot)) SlotsChanged(instance);
    return kHostOK;
  }
  if (info == nullptr || info->cbSize != static_cast<std::int32_t>(sizeof(_VRPlugInInfo)))
    return kHostNoSuchObject;
  const PluginCatalogEntry* entry = CatalogueEntry(index);
  if (entry == nullptr || info->reference != entry) return kHostNoSuchObject;
  std::vector<std::uint8_t> bytes(entry->bytes, entry->bytes + sizeof entry->bytes);
  if (!PutSlot(instance, slot, bytes)) return kHostNoSuchObject;
  if (Plug* record = SlotRecord(instance, slot))
    record->SetS16(Plug::kCatalogueIndex, static_cast<std::int16_t>(index));
  SlotsChanged(instance);
  if (open != 0) {
    if (auto fn = HostGlobals().PluginHooks.PluginWindow) fn(instance, slot, 0);
  }
  return kHostOK;
}

std::int32_t MovePlugInWithIndex(VRDOCUMENT* handle, std::int32_t source, std::int32_t sourceSlot,
                                 std::int32_t target, std::int32_t targetSlot,
                                 std::int32_t insert) {
  return MoveOrCopy(handle, source, sourceSlot, target, targetSlot, insert, true);
}

std::int32_t CopyPlugInWithIndex(VRDOCUMENT* handle, std::int32_t source, std::int32_t sourceSlot,
                                 std::int32_t target, std::int32_t targetSlot,
                                 std::int32_t insert) {
  return MoveOrCopy(handle, source, sourceSlot, target, targetSlot, insert, false);
}

std::int32_t GetPlugInParameter(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                std::int32_t parameter, _VRPluginParameter* record) {
  CSongContextGuard guard(handle);
  if (record == nullptr || record->size != static_cast<std::int32_t>(sizeof(_VRPluginParameter)))
    return kHostNoSuchObject;
  if (ChannelRecord(instance) == nullptr) return kHostNoSuchObject;
  if (record->selector == ps::kSlotWord136) {
    const Plug* r = SlotRecord(instance, slot);
    if (r == nullptr) return kHostNoSuchObject;
    record->longValue = static_cast<std::int32_t>(r->U32(136));
    return kHostOK;
  }
  EnginePluginInstance* node = nullptr;
  CPLUGIN* p = SlotPlugin(instance, slot, &node);
  if (p == nullptr) return kHostNoSuchObject;
  const std::int32_t i = parameter + 1;
  const std::uint32_t flags = p->GetParameterFlags(i);
  switch (record->selector) {
    case ps::kValue: record->longValue = p->GetParameterStep(i); return kHostOK;
    case ps::kMaximum:
    case ps::kValueLimit: record->longValue = p->GetParameterStepCount(i); return kHostOK;
    case ps::kMinimum: record->longValue = 0; return kHostOK;
    case ps::kNormalized: {
      const std::int32_t max = p->GetParameterStepCount(i);
      record->floatValue =
          max > 0 ? static_cast<float>(p->GetParameterStep(i)) / static_cast<float>(max) : 0.0f;
      return kHostOK;
    }
    case ps::kValueText:
      p->GetParameterValueText(i, sizeof record->text, record->text, record->longValue);
      record->text[sizeof record->text - 1] = 0;
      return kHostOK;
    case ps::kFlags: record->longValue = static_cast<std::int32_t>(flags); return kHostOK;
    case ps::kAutomatable: record->longValue = (flags & 16) == 0 ? 1 : 0; return kHostOK;
    case ps::kReadOnly: record->longValue = static_cast<std::int32_t>(flags & 8); return kHostOK;
    case ps::kHidden: record->longValue = (flags & 0x208) != 0 ? 1 : 0; return kHostOK;
    case ps::kFlags81: record->longValue = (flags & 0x81) != 0 ? 1 : 0; return kHostOK;
    case ps::kParameterCount:
      record->longValue = std::max(0, p->GetProperty(515) - 1);
      return kHostOK;
    case ps::kBypass: record->longValue = node != nullptr ? node->bypass : 0; return kHostOK;
    case ps::kOwnEditor: record->longValue = p->GetProperty(517) > 0 ? 1 : 0; return kHostOK;
    case ps::kProcessDelay: record->longValue = p->GetProperty(524); return kHostOK;
    case ps::kPresetCount: record->longValue = p->GetProperty(516); return kHostOK;
    case ps::kCurrentPreset: record->longValue = p->GetProgram(); return kHostOK;
    default: return kHostNoSuchObject;
  }
}

std::int32_t SetPlugInParameter(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                                std::int32_t parameter, _VRPluginParameter* record) {
  CSongContextGuard guard(handle);
  if (record == nullptr || record->size != static_cast<std::int32_t>(sizeof(_VRPluginParameter)))
    return kHostNoSuchObject;
  if (ChannelRecord(instance) == nullptr) return kHostNoSuchObject;
  if (record->selector == ps::kSlotWord136)
    return SlotRecord(instance, slot) != nullptr ? kHostOK : kHostNoSuchObject;
  EnginePluginInstance* node = nullptr;
  CPLUGIN* p = SlotPlugin(instance, slot, &node);
  if (p == nullptr) return kHostNoSuchObject;
  const std::int32_t i = parameter + 1;
  switch (record->selector) {
    case ps::kValue: p->SetParameterStep(i, record->longValue); return kHostOK;
    case ps::kNormalized: {
      const std::int32_t max = p->GetParameterStepCount(i);
      if (max > 0)
        p->SetParameterStep(i, static_cast<std::int32_t>(static_cast<float>(max) * record->floatValue));
      return kHostOK;
    }
    case ps::kBypass:
      if (node != nullptr) node->bypass = static_cast<std::int16_t>(record->longValue);
      p->SetParameterStep(0, record->longValue);
      if (Plug* r = SlotRecord(instance, slot))
        r->SetS16(Plug::kBypass, static_cast<std::int16_t>(record->longValue));
      SlotsChanged(instance);
      return kHostOK;
    case ps::kSelectPreset: p->SetProgram(record->longValue); return kHostOK;
    default: return kHostNoSuchObject;
  }
}

namespace {
std::int32_t Window(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot,
                    std::int32_t mode) {
  CSongContextGuard guard(handle);
  if (ChannelRecord(instance) == nullptr) return kHostNoSuchObject;
  if (mode == 1 && SlotPlugin(instance, slot, nullptr) == nullptr) return kHostNoSuchObject;
  if (auto fn = HostGlobals().PluginHooks.PluginWindow) fn(instance, slot, mode);
  return kHostOK;
}
}  // namespace

std::int32_t OpenPlugIn(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot) {
  return Window(handle, instance, slot, 0);
}
std::int32_t TogglePlugIn(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot) {
  return Window(handle, instance, slot, 2);
}
std::int32_t ClosePlugIn(VRDOCUMENT* handle, std::int32_t instance, std::int32_t slot) {
  return Window(handle, instance, slot, 1);
}

}  // namespace pdx
