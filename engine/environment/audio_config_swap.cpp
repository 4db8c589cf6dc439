// Byte-order conversion of audio configurations, field by field.
#include <algorithm>
#include <cstring>

#include "base/engine_state.h"
#include "environment/audio_config_editing.h"
#include "environment/audio_config_reader.h"
#include "song/song.h"

namespace pdx {

namespace {

using namespace conf_kind;

// The song's word that keeps its empty configuration placeholder.
constexpr int kSongPlaceholderWord = 2024;
// Configuration entries the project loader converts.
constexpr std::int32_t kSwapFirstLow = 32;
constexpr std::int32_t kSwapLastLow = 68;
constexpr std::int32_t kSwapFirstHigh = 120;
constexpr std::int32_t kSwapLastHigh = 204;

void Turn(std::uint8_t* p, int width) {
  std::reverse(p, p + width);
}

// Turns the fields of one record whose bytes lie within `room` (the
// record's size, the memory's end); `from_other` says that values are read
// after turning (the record is in the other order).
class RecordSwapper {
 public:
  RecordSwapper(std::uint8_t* record, std::size_t room, bool from_other)
      : r_(record), room_(room), from_other_(from_other) {}

  bool Has(std::size_t offset, std::size_t width) const { return offset + width <= room_; }
  void Field16(std::size_t offset) {
    if (Has(offset, 2)) Turn(r_ + offset, 2);
  }
  void Field32(std::size_t offset) {
    if (Has(offset, 4)) Turn(r_ + offset, 4);
  }
  // Turns a 16- or 32-bit field and answers its value in this machine's
  // order (read before turning, or after when the record is in the other
  // order); 0 for a field outside the record.
  std::int16_t Value16(std::size_t offset) { return Value<std::int16_t>(offset); }
  std::int32_t Value32(std::size_t offset) { return Value<std::int32_t>(offset); }
  std::uint8_t* record() const { return r_; }

 private:
  template <typename T>
  T Value(std::size_t offset) {
    if (!Has(offset, sizeof(T))) return 0;
    std::uint8_t* p = r_ + offset;
    if (from_other_) Turn(p, sizeof(T));
    const T v = base::LoadBE<T>(p);
    if (!from_other_) Turn(p, sizeof(T));
    return v;
  }

  std::uint8_t* r_;
  std::size_t room_;
  bool from_other_;
};

// The fields below the header of a record of the new format.
void SwapRecordBody(RecordSwapper& s, std::int32_t kind, bool from_other) {
  if (IsConfContainerKind(kind)) {
    s.Field16(14);
    s.Field16(20);
    s.Field16(22);
    const std::int16_t total = s.Value16(SAUCONFNODE::kTotalCount);
    for (int k = 0; k < 16; ++k) s.Field16(SAUCONFNODE::kCounts + 2 * k);
    s.Field32(16);
    s.Field32(76);
    s.Field32(80);
    for (std::int32_t i = 0; i < total; ++i)
      s.Field32(SAUCONFNODE::kOffsetTable + 4 * std::size_t(i));
    if (IsConfChannelKind(kind)) {
      s.Field32(112);
      s.Field32(116);
      s.Field32(128);
      if ((kind >= 64 && kind <= 67) || (kind >= 72 && kind <= 75)) {
        s.Field16(92);
        s.Field16(94);
        s.Field16(98);
        s.Field32(100);
      } else if (kind == 68 || kind == 69 || kind == 70 || kind == 76 || kind == 77) {
        s.Field16(92);
        s.Field16(94);
      }
    } else if (kind == kTop) {
      for (int k = 0; k < 16; ++k) s.Field16(SAUCONFNODE::kDriverCounts + 2 * k);
    }
    return;
  }
  switch (kind) {
    case kPlugin:
    case kPlugin2: {
      s.Field16(112);
      std::int16_t controls = s.Value16(SAUCONFPLUGIN::kControlCount);
      s.Field16(116);
      s.Field16(146);
      s.Field32(132);
      s.Field32(136);
      s.Field32(140);
      s.Field32(148);
      std::int32_t data = s.Value32(SAUCONFPLUGIN::kDataSize);
      if (from_other) {
        // Counts are made safe on the way in: what the record cannot hold
        // is not a control.
        const std::uint32_t size = base::LoadBE32(s.record());
        if (data < 0) data = 0;
        if (controls < 0) controls = 0;
        const std::int64_t room = static_cast<std::int64_t>(size) - data - SAUCONFPLUGIN::kControls;
        const std::int64_t fit = room > 0 ? room / SAUPLUGCONTROL::kBytes : 0;
        if (controls > fit) controls = static_cast<std::int16_t>(fit);
        if (s.Has(SAUCONFPLUGIN::kDataSize, 4))
          base::StoreBES32(s.record() + SAUCONFPLUGIN::kDataSize, data);
        if (s.Has(SAUCONFPLUGIN::kControlCount, 2))
          base::StoreBES16(s.record() + SAUCONFPLUGIN::kControlCount, controls);
      }
      for (std::int32_t c = 0; c < controls; ++c) {
        const std::size_t at = SAUCONFPLUGIN::kControls + std::size_t(c) * SAUPLUGCONTROL::kBytes;
        if (!s.Has(at, SAUPLUGCONTROL::kBytes)) break;
        s.Field32(at + SAUPLUGCONTROL::kValue);
        s.Field32(at + SAUPLUGCONTROL::kMaximum);
        s.Field16(at + SAUPLUGCONTROL::kDefault);
        s.Field16(at + SAUPLUGCONTROL::kMark);
      }
      break;
    }
    case kSend:
      s.Field16(14);
      s.Field16(20);
      s.Field16(22);
      s.Field32(24);
      break;
    case kSmall:
      s.Field16(14);
      break;
    case kOutLink:
      s.Field16(16);
      s.Field16(18);
      s.Field16(20);
      s.Field16(22);
      s.Field32(24);
      s.Field32(28);
      s.Field32(32);
      break;
    default:
      break;
  }
}

// Walks the records from `block`, turning each; `skip_top_magic` leaves the
// top node's magic and total length (already turned by the stream's own
// conversion).
void SwapWalk(std::uint8_t* block, const std::uint8_t* limit, bool from_other,
              bool skip_top_magic) {
  std::uint8_t* p = block;
  bool first = true;
  while (ConfigFits(p, SAUCONFHEADER::kBytes, limit)) {
    const std::size_t available = static_cast<std::size_t>(limit - p);
    std::uint32_t size;
    std::int16_t kind;
    std::int16_t index;
    if (from_other) {
      Turn(p, 4);
      Turn(p + 4, 2);
      Turn(p + 6, 2);
      size = base::LoadBE32(p);
      kind = base::LoadBES16(p + 4);
      index = base::LoadBES16(p + 6);
    } else {
      size = base::LoadBE32(p);
      kind = base::LoadBES16(p + 4);
      index = base::LoadBES16(p + 6);
      Turn(p, 4);
      Turn(p + 4, 2);
      Turn(p + 6, 2);
    }
    Turn(p + 8, 2);
    const bool keep = first && skip_top_magic;
    if (!keep) Turn(p + 10, 2);
    Turn(p + 12, 2);
    if (kind < 0 || size <= 13 || index < 0) return;
    RecordSwapper s(p, std::min<std::size_t>(size, available), from_other);
    if (keep) {
      // The length at 16 keeps its converted value: turn it twice.
      if (s.Has(16, 4)) Turn(p + 16, 4);
    }
    SwapRecordBody(s, kind, from_other);
    if (size > available) return;
    p += size;
    first = false;
  }
}

// The other-order forms of a first record: a container with the magic
// reversed, or a top node with version 3 (magic not tested).
enum class OtherOrderForm { kNone, kContainer, kTopNode };

OtherOrderForm DetectOtherOrder(const std::uint8_t* block, const std::uint8_t* limit) {
  if (!ConfigFits(block, SAUCONFHEADER::kBytes, limit)) return OtherOrderForm::kNone;
  const std::uint16_t kind = base::LoadBE16(block + 4);
  const std::uint16_t index = base::LoadBE16(block + 6);
  const std::uint16_t magic = base::LoadBE16(block + 10);
  if (kind == 0xC000 && index == 0 && ConfigFits(block, 22, limit) &&
      base::LoadBE16(block + 20) == 0x0300)
    return OtherOrderForm::kTopNode;
  if ((kind & 0x4000) != 0 && magic == kConfMagicSwapped) return OtherOrderForm::kContainer;
  return OtherOrderForm::kNone;
}

}  // namespace

void SwapAudioConfiguration(std::uint8_t* block, std::int32_t placeholder_choice) {
  if (block == nullptr) return;
  CSong* song = CurrentSong();
  if (song != nullptr) {
    if (placeholder_choice == 0 && block == song->Sentinel()) return;
    if (placeholder_choice == 1) {
      const std::uint32_t placeholder = song->Word(kSongPlaceholderWord);
      if (placeholder != 0 && song->FromAreaAddress(placeholder) == block) return;
    }
  }
  const std::uint8_t* limit = ConfigLimit(block);
  const OtherOrderForm form = DetectOtherOrder(block, limit);
  if (form == OtherOrderForm::kNone) return;
  bool skip_top_magic = false;
  if (form == OtherOrderForm::kTopNode) {
    // The stream's conversion turns every block's first 16-bit word; it is
    // turned back when that makes the top node's size agree with its
    // offset table (132 + 4 x its total count), so a block that was not
    // touched keeps it.
    if (ConfigFits(block, SAUCONFNODE::kBytes, limit)) {
      const auto total = static_cast<std::int16_t>(base::ByteSwap16(base::LoadBE16(block + 26)));
      const std::uint32_t expected = SAUCONFNODE::kBytes + 4u * static_cast<std::uint16_t>(total);
      std::uint8_t as_stored[4];
      std::memcpy(as_stored, block, 4);
      std::uint8_t exchanged[4] = {as_stored[1], as_stored[0], as_stored[2], as_stored[3]};
      std::reverse(as_stored, as_stored + 4);
      std::reverse(exchanged, exchanged + 4);
      if (base::LoadBE32(exchanged) == expected && base::LoadBE32(as_stored) != expected)
        Turn(block, 2);
    }
    // A magic that already reads right was turned by the stream's
    // conversion together with the length behind it.
    skip_top_magic = base::LoadBE16(block + 10) == kConfMagic;
  }
  SwapWalk(block, limit, true, skip_top_magic);
  auto* root = reinterpret_cast<SAUCONFNODE*>(block);
  if (root->IsContainer() && ConfigFits(block, SAUCONFNODE::kBytes, ConfigLimit(block))) {
    RebuildConfigOffsets(root, root);
    if (root->Kind() == kTop) CheckAudioConfiguration(root);
  }
}

void WriteAudioConfigurationInOtherOrder(std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  SwapWalk(bytes.data(), bytes.data() + bytes.size(), false, false);
}

void SwapSongAudioConfigurations() {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  auto convert = [song](std::int32_t offset) {
    std::uint8_t* block = song->GetEntryRaw(kTableConfig, offset);
    if (block != nullptr) SwapAudioConfiguration(block, 0);
  };
  for (std::int32_t o = kSwapFirstLow; o <= kSwapLastLow; o += 4) convert(o);
  for (std::int32_t o = kSwapFirstHigh; o <= kSwapLastHigh; o += 4) convert(o);
}

void SwapOldAudioConfiguration(std::uint8_t* block) {
  if (block == nullptr) return;
  const std::uint8_t* limit = ConfigLimit(block);
  if (!ConfigFits(block, 14, limit)) return;
  if (base::LoadBE16(block) <= 123 || base::LoadBE16(block + 2) != 0xC000 ||
      base::LoadBE16(block + 4) != 0 || base::LoadBE16(block + 12) != 0x0300)
    return;
  // The block's first word was turned with the stream; turned here and by
  // the walk, the top node's size stays as it is.
  Turn(block, 2);
  std::uint8_t* p = block;
  while (ConfigFits(p, 6, limit)) {
    const std::size_t available = static_cast<std::size_t>(limit - p);
    Turn(p, 2);
    Turn(p + 2, 2);
    Turn(p + 4, 2);
    const std::int16_t size = base::LoadBES16(p);
    const std::int16_t kind = base::LoadBES16(p + 2);
    const std::int16_t index = base::LoadBES16(p + 4);
    if (kind < 0 || size <= 5 || index < 0) return;
    RecordSwapper s(p, std::min<std::size_t>(static_cast<std::size_t>(size), available), true);
    if (IsConfContainerKind(kind)) {
      s.Field16(6);
      s.Field16(12);
      s.Field16(14);
      const std::int16_t total = s.Value16(18);
      for (int k = 0; k < 16; ++k) s.Field16(20 + 2 * k);
      s.Field32(8);
      s.Field32(68);
      s.Field32(72);
      for (std::int32_t i = 0; i < total; ++i) s.Field32(124 + 4 * std::size_t(i));
      if ((kind >= 64 && kind <= 70) || (kind >= 72 && kind <= 77)) {
        s.Field16(84);
        s.Field16(86);
      } else if (kind == kTop) {
        for (int k = 0; k < 16; ++k) s.Field16(84 + 2 * k);
      }
    } else if (kind == kPlugin) {
      s.Field16(8);
      std::int16_t controls = s.Value16(10);
      s.Field16(12);
      s.Field16(42);
      s.Field32(28);
      s.Field32(32);
      s.Field32(36);
      s.Field32(44);
      s.Field32(48);
      if (controls < 0) {
        controls = 0;
        base::StoreBES16(p + 10, 0);
      }
      for (std::int32_t c = 0; c < controls; ++c) {
        const std::size_t at = 68 + std::size_t(c) * SAUPLUGCONTROL::kBytes;
        if (!s.Has(at, SAUPLUGCONTROL::kBytes)) break;
        s.Field32(at);
        s.Field32(at + 4);
        s.Field16(at + 8);
        s.Field16(at + 10);
      }
    } else if (kind == kSend) {
      s.Field16(6);
      s.Field16(12);
      s.Field16(14);
    } else if (kind == kSmall) {
      s.Field16(6);
    }
    if (static_cast<std::size_t>(size) > available) return;
    p += size;
  }
}

}  // namespace pdx
