#include "environment/inline_operations.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/cstring_copy.h"
#include "base/endian.h"
#include "base/engine_state.h"
#include "environment/audio_config_state.h"
#include "environment/audio_object_record.h"
#include "environment/audio_objects.h"
#include "environment/env_object.h"
#include "song/event.h"
#include "song/sequence.h"
#include "song/song.h"
#include "song/text_encoding.h"

namespace pdx {

namespace {

using namespace conf_kind;

void MarkNode(SAUCONFNODE* node) {
  if (node != nullptr) node->SetWorkMark(1);
}

}  // namespace

// --- environment objects and configuration nodes ---

void InitChannelStripRecord(std::uint8_t* record) {
  if (record == nullptr) return;
  // The common header: cleared, then size and type.
  std::memset(record, 0, env_offset::kTypeData);
  WriteBlockSize(record, audio_object::kBlockSize);
  record[env_offset::kType] = kEnvChannelStrip;
  // The display state runs to the end of the 954-byte block.
  std::memset(record + audio_object::kClearedStateStart, 0,
              audio_object::kBlockSize - audio_object::kClearedStateStart);
}

SAUCONFNODE* MarkObjectNodes(std::int32_t reference, std::int32_t kind) {
  SAUCONFNODE* config = nullptr;
  SAUCONFNODE* node = GetAudioObjectConfigRecord(reference, &config);
  if (node == nullptr) return nullptr;
  const std::int32_t k = node->Kind();
  if (kind >= 0 && k != kind && k != (kind ^ kStereo)) return node;
  MarkNode(node);
  if (IsConfStereoKind(k)) {
    SAUCONFNODE* last = node;
    for (std::int32_t half = 0; half < 2; ++half) {
      if (SAUCONFNODE* m = GetConfigChannel(config, k - kStereo, 2 * node->Index() + half)) {
        MarkNode(m);
        last = m;
      }
    }
    return last;
  }
  return node;
}

// --- events and records ---

std::uint8_t* GetAudioFileEntry(std::int32_t reference) {
  CSong* song = CurrentSong();
  if (song == nullptr || (reference & 3) != 0 || reference < 0 || reference > 0x7FFC)
    return nullptr;
  return song->GetAudioFile(reference);
}

void SetField22(std::uint8_t* word, std::uint32_t value) {
  if (word == nullptr) return;
  const std::uint32_t old = base::LoadBE32(word);
  base::StoreBE32(word, (old & ~0x3FFFFFu) | (value & 0x3FFFFFu));
}

void SetExtensionLow3(CEv* event, std::uint8_t value) {
  if (event == nullptr || event->CountParts() < 3) return;
  std::uint8_t& b = event[2].bytes[4];
  b = static_cast<std::uint8_t>((b & ~0x07) | (value & 0x07));
}

void InitAudioLaunchEvent(std::span<std::uint8_t> record) {
  // An audio launch is five parts.
  if (record.size() < 5 * sizeof(CEv)) return;
  reinterpret_cast<CEv*>(record.data())->InitAudioLaunch();
  if (record.size() >= 140) {
    base::StoreBE32(record.data() + 132, 0);
    base::StoreBE32(record.data() + 136, 0);
  }
}

void InitLaunchParts(CEv* event, std::int32_t clock_high, std::uint32_t clock_low) {
  if (event == nullptr) return;
  const std::int64_t clock = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(clock_high)) << 32) | clock_low);
  event->InitLaunch(clock, 36, 0xF0, 0, -1, -1, -1, -1, -1);
  event->InitAudioLaunchTail();
}

void InitSysExEvent(CEv* part) {
  if (part != nullptr) part->InitExtPart(0x88);
}

CSeq* LaunchTarget(const CEv* event) {
  if (event == nullptr || !event->IsLaunch() || event->GetLaunchKind() != 1) return nullptr;
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetSeqOrNull(event->GetLaunchSeq()) : nullptr;
}

void AddPositions(std::uint16_t (&out)[4], const std::uint16_t (&a)[4],
                  const std::uint16_t (&b)[4]) {
  auto join = [](const std::uint16_t(&h)[4]) {
    std::uint64_t v = 0;
    for (std::uint16_t x : h) v = (v << 16) | x;
    return v;
  };
  std::uint64_t sum = join(a) + join(b);
  for (int i = 3; i >= 0; --i) {
    out[i] = static_cast<std::uint16_t>(sum & 0xFFFF);
    sum >>= 16;
  }
}

void SetRecordName(std::uint8_t* record, const char* name) {
  if (record == nullptr) return;
  const char* text = name != nullptr ? name : "";
  auto* field = reinterpret_cast<char*>(record + kRecordNameField);
  CopyCStringPadded(field, text, kRecordNameBytes - 1);
  field[kRecordNameBytes - 1] = 0;
  record[kRecordNameFlag] = 0;
  std::u16string unicode;
  const std::size_t kept = Utf8PrefixLength(field, kRecordNameBytes - 1);
  const std::string cut(field, kept);
  if (!Utf8ToUtf16(cut.c_str(), &unicode)) unicode.clear();
  if (unicode.size() > 255) unicode.resize(255);
  std::uint8_t* u = record + kRecordUnicodeName;
  std::memset(u, 0, 512);
  base::StoreBE16(u, static_cast<std::uint16_t>(unicode.size()));
  for (std::size_t i = 0; i < unicode.size(); ++i)
    base::StoreBE16(u + 2 + 2 * i, static_cast<std::uint16_t>(unicode[i]));
}

// --- mixer strip lists ---

void InitMixerStripList(MixerStripList& list) {
  list.dirty = 1;
  list.first_word = 0;
  list.second_word = 0;
  list.strips.clear();
  list.widths.clear();
}

void FreeMixerStripList(MixerStripList& list) {
  std::vector<std::int32_t>().swap(list.strips);
  std::vector<std::int32_t>().swap(list.widths);
}

// --- drawing ---

DrawingServices& InlineDrawingServices() {
  return AudioConfigGlobals().Drawing;
}

void SaveColour(ColourRecord* record) {
  if (record == nullptr) return;
  *record = ColourRecord{0, 0, 0, 1.0f};
  if (auto& current = InlineDrawingServices().CurrentColour) current(record);
}

bool WithColours(ColourPair* saved, const ColourRecord& foreground,
                 const ColourRecord& background) {
  DrawingServices& d = InlineDrawingServices();
  const ColourPair before = d.WindowColours ? d.WindowColours() : ColourPair{};
  if (saved != nullptr) *saved = before;
  if (d.SetForeground && !d.SetForeground(foreground)) return false;
  if (d.SetBackground && !d.SetBackground(background)) {
    if (d.SetForeground) d.SetForeground(before.foreground);
    return false;
  }
  return true;
}

DrawingContextHolder::~DrawingContextHolder() {
  if (!Engine().AudioConfig) return;
  DrawingServices& d = InlineDrawingServices();
  if (context_ != 0 && d.ReleaseContext && (!d.ContextExists || d.ContextExists(context_)))
    d.ReleaseContext(context_);
  context_ = 0;
}

WindowDrawingContextHolder::~WindowDrawingContextHolder() {
  if (!Engine().AudioConfig) return;
  DrawingServices& d = InlineDrawingServices();
  if (d.SetContext) d.SetContext(0);
  if (d.RedrawCounters && d.RedrawWindowParts) {
    const auto [a, b] = d.RedrawCounters();
    if (a == b) d.RedrawWindowParts(1280);
  }
  // The base destructor releases the context.
}

}  // namespace pdx
