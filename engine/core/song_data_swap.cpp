#include "core/song_data_swap.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <vector>

#include "base/endian.h"
#include "core/engine_documents.h"
#include "core/project_lifecycle.h"
#include "song/block_header.h"
#include "song/persist_stream.h"
#include "song/sequence.h"
#include "song/song.h"
#include "song/song_objects.h"

namespace pdx {

namespace {

constexpr SongHeaderField kHeaderFields[] = {
    {0, 4},
    {4, 2},
    {6, 2},
    {8, 2},
    {10, 2},
    {12, 4},
    {16, 4},
    {22, 4},
    {26, 4},
    {30, 4},
    {34, 4},
    {60, 2},
    {62, 4},
    {122, 4},
    {142, 4},
    {166, 4},
    {170, 4},
    {222, 4},
    {282, 4},
    {290, 4},
    {294, 4},
    {298, 4},
    {302, 2},
    {312, 4},
    {316, 4},
    {374, 2},
    {384, 8},
    {392, 8},
    {400, 8},
    {408, 8},
    {464, 8},
    {472, 8},
    {512, 8},
    {814, 4},
    // The copy of bytes 230 to 783 that a load keeps at byte 1014.
    {1066, 4},
    {1074, 4},
    {1078, 4},
    {1082, 4},
    {1086, 2},
    {1096, 4},
    {1100, 4},
    {1158, 2},
    {1168, 8},
    {1176, 8},
    {1184, 8},
    {1192, 8},
    {1248, 8},
    {1256, 8},
    {1264, 8},
    {1272, 8},
    {1296, 8},
    {2680, 4},
    {2688, 4},
};

// Sequence-header fields (offsets inside the 814-byte header) besides the
// Unicode name and the event part of the 80-byte parameter block.
constexpr std::array<SongHeaderField, 19> kSeqHeaderFields{{
    {2, 2},   {4, 4},   {12, 4},  {544, 2}, {546, 2}, {548, 2}, {550, 2},
    {592, 8}, {600, 4}, {604, 2}, {610, 2}, {612, 2}, {644, 4}, {648, 4},
    {656, 2}, {736, 4}, {740, 4}, {752, 4}, {756, 8},
}};
constexpr int kSeqUnicodeUnits = 255;
constexpr int kSeqParamEventPart = 692;

constexpr std::int32_t kConfigEventRefs[] = {16, 76, 228};
constexpr std::int32_t kSongObjectsRef = 224;
constexpr std::int32_t kConfigRefSized32 = 248;

// Reads the data in big-endian terms whatever order it is in now.
class OrderedReader {
 public:
  OrderedReader(std::span<const std::uint8_t> data, bool swapped) : d_(data), swapped_(swapped) {}
  bool Has(std::uint64_t off, std::uint64_t n) const { return off + n <= d_.size(); }
  std::uint16_t U16(std::size_t off) const {
    const std::uint16_t v = base::LoadBE16(d_.data() + off);
    return swapped_ ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
  }
  std::uint32_t U32(std::size_t off) const {
    const std::uint32_t v = base::LoadBE32(d_.data() + off);
    return swapped_ ? __builtin_bswap32(v) : v;
  }
  std::uint8_t U8(std::size_t off) const { return d_[off]; }
  std::size_t size() const { return d_.size(); }

 private:
  std::span<const std::uint8_t> d_;
  bool swapped_;
};

struct Item {
  std::uint32_t offset;
  std::uint8_t width;
};

enum class BlockKind {
  kPlain,
  kSequence,
  kEventObject,
  kAudioFile,
  kTextRecord,
  kConfigBlob,
  kOpaque
};

class SwapPlan {
 public:
  explicit SwapPlan(const OrderedReader& r) : r_(r) {}

  void Add(std::uint64_t offset, std::uint8_t width) {
    if (r_.Has(offset, width)) items_.push_back({static_cast<std::uint32_t>(offset), width});
  }

  // The 16-bit size value with its 32-bit escape.
  std::uint32_t EscapedSize(std::size_t o16, std::size_t o32) const {
    if (!r_.Has(o16, 2)) return 0;
    const auto v = static_cast<std::int16_t>(r_.U16(o16));
    if (v == kSizeEscape) return r_.Has(o32, 4) ? r_.U32(o32) : 0;
    return v < 0 ? 0 : static_cast<std::uint32_t>(v);
  }

  // Event parts from p up to the end event, not beyond the limit.
  void AddEvents(std::uint64_t p, std::uint64_t limit) {
    for (; p + 16 <= limit && r_.Has(p, 16); p += 16) {
      for (int w = 0; w < 16; w += 4) Add(p + w, 4);
      if (static_cast<std::int32_t>(r_.U32(p)) > 0x3FFFFFFE) break;
    }
  }

  // A block at o; the next block (or the data's end) at limit.
  void AddBlock(std::size_t o, BlockKind kind, std::int32_t ref, std::uint64_t limit) {
    if (!r_.Has(o, 2)) return;
    Add(o, 2);
    const auto s16 = static_cast<std::int16_t>(r_.U16(o));
    if (s16 == kSizeEscape) Add(o + 4, 4);
    const std::uint32_t size = EscapedSize(o, o + 4);
    switch (kind) {
      case BlockKind::kSequence:
        AddSequence(o, size, limit);
        break;
      case BlockKind::kEventObject:
        if (r_.Has(o + 154, 1) && (r_.U8(o + 154) & 0x40) != 0) AddEvents(o + size, limit);
        break;
      case BlockKind::kAudioFile:
        AddAudioFile(o, limit);
        break;
      case BlockKind::kTextRecord:
        if (size >= 24) {
          Add(o + 16, 4);
          Add(o + 20, 4);
        }
        break;
      case BlockKind::kConfigBlob:
        if (s16 >= 0 && s16 < 4) {
          if (r_.Has(o + 10, 2) && r_.U16(o + 10) == 4660) {
            Add(o + 10, 2);
            Add(o + 16, 4);
          } else if (ref == kConfigRefSized32) {
            Add(o + 32, 4);
          }
        }
        break;
      case BlockKind::kPlain:
      case BlockKind::kOpaque:
        break;
    }
  }

  std::vector<Item>& items() { return items_; }

 private:
  void AddSequence(std::size_t o, std::uint32_t header_size, std::uint64_t limit) {
    if (!r_.Has(o, CSeq::kFirstTrack)) return;
    for (const SongHeaderField& f : kSeqHeaderFields) {
      if (f.width == 8) {
        Add(o + f.offset, 4);
        Add(o + f.offset + 4, 4);
      } else {
        Add(o + f.offset, f.width);
      }
    }
    Add(o + CSeq::kUnicodeName, 2);
    for (int i = 0; i < kSeqUnicodeUnits; ++i) Add(o + CSeq::kUnicodeName + 2 + 2 * i, 2);
    for (int w = 0; w < 16; w += 4) Add(o + kSeqParamEventPart + w, 4);
    // Track entries: their name and object words.
    const std::uint32_t tracks = EscapedSize(o + CSeq::kTrackBytes16, o + CSeq::kTrackBytes32);
    const std::uint64_t header_end = std::min<std::uint64_t>(o + std::uint64_t{header_size}, limit);
    for (std::uint64_t e = o + CSeq::kFirstTrack;
         e + CSeq::kTrackEntrySize <= header_end &&
         e + CSeq::kTrackEntrySize <= o + CSeq::kFirstTrack + std::uint64_t{tracks};
         e += CSeq::kTrackEntrySize) {
      Add(e + CTrackEntry::kNameRef, 4);
      Add(e + CTrackEntry::kObjectRef, 4);
    }
    if (header_size >= CSeq::kFirstTrack) AddEvents(o + header_size, limit);
  }

  void AddAudioFile(std::size_t o, std::uint64_t limit) {
    if (!r_.Has(o + kAudioFileFirstRegion, 0) || o + kAudioFileFirstRegion > limit) return;
    Add(o + kAudioFileRegionCount, 4);
    Add(o + 1068, 4);
    const std::uint32_t count = r_.U32(o + kAudioFileRegionCount);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t word = o + kAudioFileFirstRegion + i * kAudioRegionSize + 688;
      if (!r_.Has(word, 4) || word + 4 > limit) break;
      Add(word, 4);
    }
  }

  const OrderedReader& r_;
  std::vector<Item> items_;
};

BlockKind KindOfTable(std::int32_t table, std::int32_t ref) {
  if (IsSequenceTable(table)) return BlockKind::kSequence;
  switch (table) {
    case kTableEnvObjects:
      return BlockKind::kEventObject;
    case kTableAudioFiles:
      return BlockKind::kAudioFile;
    case kTableTextRecords:
      return BlockKind::kTextRecord;
    case kTableConfig:
      if (ref == kSongObjectsRef) return BlockKind::kOpaque;
      for (std::int32_t r : kConfigEventRefs) {
        if (r == ref) return BlockKind::kSequence;
      }
      return BlockKind::kConfigBlob;
    case kTableUndoSteps:
      return BlockKind::kOpaque;
    default:
      return BlockKind::kPlain;
  }
}

void TurnBytes(std::uint8_t* p, int n) {
  std::reverse(p, p + n);
}

}  // namespace

bool IsSequenceTable(std::int32_t table) noexcept {
  switch (table) {
    case kTableSignatures:
    case kTableTempo:
    case kTableEvents16:
    case kTableEvents17:
    case kTableMarkers:
    case kTableSequences:
    case kTableEvents25:
      return true;
    default:
      return false;
  }
}

std::span<const SongHeaderField> SongHeaderSwapFields() {
  return kHeaderFields;
}

std::int32_t SwapSongData(std::span<std::uint8_t> data, SongDataOrder order) {
  const OrderedReader r(data, order == SongDataOrder::kFromOtherOrder);
  if (data.size() < kFirstSlotOffset) return -1;
  if (static_cast<std::int16_t>(r.U16(song_header::kBoundaryCountField)) != kBoundaryCount)
    return -1;

  // The structure, read in the stream's own order before anything turns.
  const std::uint32_t base = r.U32(song_header::kRelocationBase);
  std::array<std::uint64_t, kBoundaryCount> bound{};
  for (int k = 0; k < kBoundaryCount; ++k) {
    bound[static_cast<std::size_t>(k)] =
        static_cast<std::uint32_t>(r.U32(kFirstBoundaryOffset + 4 * k) - base);
    if (bound[static_cast<std::size_t>(k)] < kFirstSlotOffset ||
        bound[static_cast<std::size_t>(k)] >= data.size()) {
      return -1;
    }
  }
  const std::uint64_t slots_end = bound[34];

  SwapPlan plan(r);
  for (const SongHeaderField& f : kHeaderFields) {
    if (f.width == 8) {
      plan.Add(f.offset, 4);
      plan.Add(f.offset + 4u, 4);
    } else {
      plan.Add(f.offset, f.width);
    }
  }
  for (int k = 0; k < kBoundaryCount; ++k) plan.Add(kFirstBoundaryOffset + 4 * k, 4);

  // Blocks by their start, each walked once (empty slots name the
  // sentinel, empty environment slots the object of entry 0).
  std::map<std::uint64_t, std::pair<BlockKind, std::int32_t>> blocks;
  blocks.emplace(bound[34], std::make_pair(BlockKind::kSequence, -1));
  blocks.emplace(bound[35], std::make_pair(BlockKind::kSequence, -1));
  for (std::uint64_t s = kFirstSlotOffset; s + 4 <= slots_end; s += 4) {
    plan.Add(s, 4);
    const std::uint64_t o = static_cast<std::uint32_t>(r.U32(s) - base);
    if (o < slots_end || o >= data.size()) continue;
    std::int32_t table = kNoTable;
    for (int k = 0; k < kTableCount; ++k) {
      if (s >= bound[static_cast<std::size_t>(k)] && s < bound[static_cast<std::size_t>(k) + 1]) {
        table = k;
        break;
      }
    }
    const auto ref = table == kNoTable
                         ? -1
                         : static_cast<std::int32_t>(s - bound[static_cast<std::size_t>(table)]);
    blocks.emplace(o, std::make_pair(KindOfTable(table, ref), ref));
  }
  for (auto it = blocks.begin(); it != blocks.end(); ++it) {
    const auto next = std::next(it);
    const std::uint64_t limit = next != blocks.end() ? next->first : data.size();
    plan.AddBlock(it->first, it->second.first, it->second.second, limit);
  }

  // Every byte is turned at most once; a structure that makes two fields
  // overlap is not a song this engine can convert.
  std::vector<Item>& items = plan.items();
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.offset < b.offset; });
  items.erase(std::unique(items.begin(), items.end(),
                          [](const Item& a, const Item& b) {
                            return a.offset == b.offset && a.width == b.width;
                          }),
              items.end());
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (items[i].offset < items[i - 1].offset + items[i - 1].width) return -1;
  }
  for (const Item& item : items) TurnBytes(data.data() + item.offset, item.width);
  return 0;
}

std::int32_t SwapProjectData(CSong* area, std::size_t data_size, std::int32_t flag) {
  if (area == nullptr) return -1;
  const std::size_t size = std::min(data_size, area->AllocationSize());
  return SwapSongData(std::span<std::uint8_t>(area->Area(), size),
                      flag == 0 ? SongDataOrder::kFromOtherOrder : SongDataOrder::kToOtherOrder);
}

std::vector<std::uint8_t> CopySongDataInOtherOrder(DocStruct* document) {
  if (document == nullptr || document->songMemory == nullptr) return {};
  CSong* song = document->songMemory->get();
  if (song == nullptr || GetEngineDocumentData(document, 0, nullptr) <= 0) return {};
  CurrentSongScope scope(song);
  if (CSongObjects* objects = song->SongObjects()) {
    CPersistStream stream(ePS_Write, false, song);
    objects->Serialize(stream);
  }
  const std::int32_t size = GetSongSaveSize();
  std::vector<std::uint8_t> data(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (!data.empty()) GetEngineDocumentData(document, size, data.data());
  song->WriteSongObjects();
  if (data.empty() || SwapSongData(data, SongDataOrder::kToOtherOrder) != 0) return {};
  return data;
}

}  // namespace pdx
