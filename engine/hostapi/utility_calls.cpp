#include "hostapi/utility_calls.h"

#include <algorithm>
#include <cstdio>

#include "base/engine_state.h"
#include "environment/env_objects.h"
#include "foundation/property_list.h"
#include "hostapi/host_state.h"
#include "song/song.h"
#include "song/song_object_table.h"
#include "base/endian.h"

namespace pdx {
namespace {

// The object of the current song, or null.
CInstCommon* ObjectOf(std::int32_t object) {
  CSong* song = Engine().CurrentSong;
  if (song == nullptr || object <= 0 || (object & 3) != 0) return nullptr;
  const std::uint8_t* slot = song->SlotAt(kEnvObjectTable, object);
  if (slot == nullptr || song->SlotIsEmpty(slot)) return nullptr;
  return song->GetEnvObject(object);
}

HostInterfaceState::ObjectData* DataOf(std::int32_t object, bool make) {
  CSong* song = Engine().CurrentSong;
  if (ObjectOf(object) == nullptr) return nullptr;
  auto& blocks = HostGlobals().ObjectDataBlocks;
  for (auto& b : blocks)
    if (b.song == song && b.object == object) return &b;
  if (!make) return nullptr;
  blocks.push_back({song, object, {}});
  return &blocks.back();
}

}  // namespace

const std::uint8_t* GetObjectDataPointer(VRDOCUMENT* handle, std::int32_t object) {
  CSongContextGuard guard(handle);
  const auto* d = DataOf(object, false);
  return d != nullptr && !d->bytes.empty() ? d->bytes.data() : nullptr;
}

std::int32_t GetObjectDataLength(VRDOCUMENT* handle, std::int32_t object) {
  CSongContextGuard guard(handle);
  const auto* d = DataOf(object, false);
  return d != nullptr ? static_cast<std::int32_t>(d->bytes.size()) : 0;
}

std::int32_t SetObjectData(VRDOCUMENT* handle, std::int32_t object, const void* bytes,
                           std::int32_t length) {
  CSongContextGuard guard(handle);
  auto* d = DataOf(object, true);
  if (d == nullptr) return 0;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (p == nullptr || length <= 0) {
    d->bytes.clear();
  } else {
    d->bytes.assign(p, p + length);
  }
  return 1;
}

bool CopyObjectPropertyList(VRDOCUMENT* handle, std::int32_t object, foundation::Value* out) {
  CSongContextGuard guard(handle);
  const auto* d = DataOf(object, false);
  if (d == nullptr || d->bytes.empty()) return false;
  auto result = foundation::ReadPropertyList(std::span<const std::uint8_t>(d->bytes));
  if (!result.ok()) return false;
  if (out != nullptr) *out = std::move(result).value();
  return true;
}

std::int32_t SetObjectPropertyList(VRDOCUMENT* handle, std::int32_t object,
                                   const foundation::Value* list) {
  CSongContextGuard guard(handle);
  if (list == nullptr) return -1;
  auto xml = foundation::WritePropertyListXml(*list);
  if (!xml.ok()) return -1;
  auto* d = DataOf(object, true);
  if (d == nullptr) return 0;
  const std::string& text = xml.value();
  d->bytes.assign(text.begin(), text.end());
  return 0;
}

double GetValueRangeLow() { return 20.0; }
double GetValueRangeHigh() { return 55.0; }

std::string FormatInt64(std::int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return text;
}

void DeleteSequenceByNumber(VRDOCUMENT* handle, std::int32_t sequence) {
  CSongContextGuard guard(handle);
  if (Engine().CurrentSong != nullptr && sequence >= 1) seqdelete(kTableSequences, sequence);
}

std::int32_t HasForeignTopFolder(const _VrTrack* track) {
  if (track == nullptr || track->song == nullptr) return 0;
  return track->folder != track->song->RootFolderRef() ? 1 : 0;
}

std::int32_t GetRecordWord9(const std::uint8_t* record) {
  return record != nullptr ? static_cast<std::int32_t>(base::LoadBE32(record + 36)) : 0;
}

void RefreshSongWindows(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  HostGlobals().RedrawFlag = 1;
}

std::int32_t SetControllerMessage(CEv* event, std::int32_t value) {
  if (event == nullptr || value < 1 || value > 127) return 0;
  event->SetStatus(static_cast<std::uint8_t>(0xB0 | (event->GetStatus() & 0x0F)));
  event->bytes[11] = static_cast<std::uint8_t>(value);
  return 1;
}

}  // namespace pdx
