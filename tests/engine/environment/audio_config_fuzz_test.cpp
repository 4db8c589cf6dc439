// Damaged configurations: seeded mutations and truncations of sound
// configuration blocks, in both byte orders and outside a song, are read,
// converted, checked, looked up and edited without reading or writing
// outside their memory (run under AddressSanitizer and UBSan in CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "audio_config_fixture.h"
#include "base/system_log.h"

namespace pdx::testing {
namespace {

using namespace conf_kind;

// Answers every alert with its default button, quietly.
class QuietResponder : public AlertResponder {
 public:
  int RunModal(AlertPanel&) override {
    ++shown;
    return kAlertFirstButtonResponse;
  }
  int shown = 0;
};

class AudioConfigFuzzTest : public AudioConfigFixture {
 protected:
  void SetUp() override {
    AudioConfigFixture::SetUp();
    quiet_scope_.emplace(quiet_);
    catalogue_.resize(3);
    for (std::size_t i = 0; i < catalogue_.size(); ++i) {
      InitConfigRecord(nullptr, catalogue_[i].bytes, kPlugin, 0);
      catalogue_[i].Slot()->SetU32(SAUCONFPLUGIN::kManufacturer, base::FourCC("VRFX"));
      catalogue_[i].Slot()->SetU32(SAUCONFPLUGIN::kIdentifier, static_cast<std::uint32_t>(i));
    }
    AudioDriverTypeInfo* e = InstallDriver({}, 0x2000000 | 0x8000000 | 0x4000000 | 0x1000000);
    e->catalogue = catalogue_.data();
    e->catalogue_count = static_cast<std::int16_t>(catalogue_.size());
    ASSERT_EQ(ReadAllAudioConfigurations(), 0);
    // Sub-records of every kind.
    ASSERT_NE(Put(Channel(64, 0), kSend, 1), nullptr);
    SAUCONFHEADER* slot = Put(Channel(64, 0), kPlugin, 0, 2 * 12 + 30);
    ASSERT_NE(slot, nullptr);
    slot->SetS16(SAUCONFPLUGIN::kControlCount, 2);
    slot->SetS32(SAUCONFPLUGIN::kDataSize, 30);
    slot->SetS8(SAUCONFPLUGIN::kOutputFormat, 16);
    slot->SetU32(SAUCONFPLUGIN::kIdentifier, 238);
    slot->SetU32(SAUCONFPLUGIN::kManufacturer, base::FourCC("VRFX"));
    ASSERT_NE(Put(Channel(67, 0), kPlugin, 0), nullptr);
    SAUCONFHEADER* link = Put(Channel(66, 1), kOutLink, 0);
    ASSERT_NE(link, nullptr);
    link->SetU16(SAUCONFOUTLINK::kLinkFlag, 1);
    link->SetS16(SAUCONFOUTLINK::kInstKind, 67);
    ASSERT_NE(Put(Channel(66, 1), kRecPath, 0), nullptr);
    ASSERT_NE(Put(Channel(65, 0), kTexts, 0), nullptr);
    ASSERT_NE(Put(Channel(65, 0), kSmall, 0, 2), nullptr);
    ASSERT_NE(Put(Channel(68, 1), kPlugin2, 0), nullptr);
    native_ = ConfigBytes();
    other_ = native_;
    WriteAudioConfigurationInOtherOrder(other_);
    // Offsets of the records, where mutations aim.
    std::uint32_t at = 0;
    while (at + 14 <= native_.size()) {
      records_.push_back(at);
      const std::uint32_t size = base::LoadBE32(native_.data() + at);
      if (size < 14 || base::LoadBES16(native_.data() + at + 4) < 0) break;
      at += size;
    }
    for (int n = 1; n <= 12; ++n) objects_.push_back(MakeAudioObject(1, n));
    objects_.push_back(MakeAudioObject(1, 300));
  }
  void TearDown() override {
    GetDriverEngineRec(1)->catalogue = nullptr;
    GetDriverEngineRec(1)->catalogue_count = 0;
    quiet_scope_.reset();
    AudioConfigFixture::TearDown();
  }

  std::vector<std::uint8_t> Mutate(std::mt19937& rng, const std::vector<std::uint8_t>& base) {
    std::vector<std::uint8_t> b = base;
    auto pick = [&](std::uint32_t n) {
      return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng);
    };
    const std::uint32_t edits = 1 + pick(6);
    for (std::uint32_t e = 0; e < edits; ++e) {
      const std::uint32_t record = records_[pick(static_cast<std::uint32_t>(records_.size()))];
      switch (pick(5)) {
        case 0:  // a random byte anywhere
          b[pick(static_cast<std::uint32_t>(b.size()))] ^= static_cast<std::uint8_t>(1 + pick(255));
          break;
        case 1: {  // a header field of a record: size, kind or index
          static constexpr int kFields[] = {0, 2, 4, 6, 10};
          const std::uint32_t at = record + static_cast<std::uint32_t>(kFields[pick(5)]);
          if (at + 2 <= b.size()) {
            static constexpr std::uint16_t kValues[] = {
                0, 1, 13, 14, 0x7FFF, 0x8000, 0xFFFF, 0x00C0, 0xC000, 64, 72, 192, 300};
            base::StoreBE16(b.data() + at, kValues[pick(13)]);
          }
          break;
        }
        case 2: {  // a count or an offset-table entry of a container
          const std::uint32_t at = record + 26 + 2 * pick(70);
          if (at + 2 <= b.size()) base::StoreBE16(b.data() + at, static_cast<std::uint16_t>(rng()));
          break;
        }
        case 3: {  // plug-in counts and lengths
          static constexpr int kFields[] = {16, 114, 152, 83, 116};
          const std::uint32_t at = record + static_cast<std::uint32_t>(kFields[pick(5)]);
          if (at + 4 <= b.size()) base::StoreBE32(b.data() + at, static_cast<std::uint32_t>(rng()));
          break;
        }
        default:  // truncation
          b.resize(std::max<std::size_t>(14, pick(static_cast<std::uint32_t>(b.size())) + 1));
          break;
      }
    }
    return b;
  }

  void Exercise(std::mt19937& rng) {
    SAUCONFNODE* top = ReadAudioConfiguration(1, 1);
    CheckAudioConfiguration(Top());
    for (std::int32_t p = -1; Top() != nullptr && p <= Top()->TotalCount() && p < 64; ++p) {
      SAUCONFHEADER* r = GetConfigRecordByIndex(Top(), p);
      if (r != nullptr && r->IsContainer()) {
        for (std::int32_t k = 0; k < 8; ++k) GetConfigSubRecord(static_cast<SAUCONFNODE*>(r), k, 0);
      }
    }
    for (std::int32_t ref : objects_) {
      std::int32_t mono = 0;
      GetAudioObjectChannelIndex(Obj(ref), &mono);
      GetAudioChannelId(Obj(ref));
      AudioObjectFreezeState(ref);
      GetMuteState(ref);
      IsLastChannelOfKind(ref);
    }
    if (top == nullptr || Top() == nullptr) return;
    std::int32_t first = 0;
    PickFreeChannel(64 + static_cast<std::int32_t>(rng() % 14), 1, 0, nullptr, 0, 0, &first);
    const std::int32_t count = Top()->TotalCount();
    if (count > 0) {
      auto* victim = GetConfigRecordByIndex(Top(), static_cast<std::int32_t>(rng() % count));
      if (victim != nullptr && (rng() & 1) != 0) RemoveConfigRecord(Top(), Top(), victim);
    }
    if (SAUCONFNODE* c = Channel(64, 0)) Put(c, kSend, static_cast<std::int32_t>(rng() % 3));
    CollectAudioObjectChanges();
  }

  // Makes the song's configuration block of type 1 exactly these bytes
  // (the block is resized in place: the damaged block's own length is
  // not to be trusted by a delete).
  std::uint8_t* InstallBlock(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t* block = song().GetEntryRaw(kTableConfig, 36);
    if (block == nullptr) return nullptr;
    const auto span = static_cast<std::int64_t>(song().BlockSpan(block));
    const auto size = static_cast<std::int64_t>(bytes.size());
    {
      SongEditScope edit;
      if (size > span && SongMemInsert(block + span, static_cast<std::int32_t>(size - span)) != 0)
        return nullptr;
      if (size < span && SongMemInsert(block + size, static_cast<std::int32_t>(size - span)) != 0)
        return nullptr;
    }
    block = song().GetEntryRaw(kTableConfig, 36);
    if (block == nullptr || song().BlockSpan(block) != bytes.size()) return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
  }

  QuietResponder quiet_;
  std::optional<ScopedAlertResponder> quiet_scope_;
  std::vector<PluginCatalogEntry> catalogue_;
  std::vector<std::uint8_t> native_;
  std::vector<std::uint8_t> other_;
  std::vector<std::uint32_t> records_;
  std::vector<std::int32_t> objects_;
};

TEST_F(AudioConfigFuzzTest, DamagedConfigurationsInTheSong) {
  base::SystemLogCapture log;
  std::mt19937 rng(0x5A0C0F16);
  constexpr int kVariants = 2000;
  for (int v = 0; v < kVariants; ++v) {
    const bool swapped = (v % 3) == 1;
    std::vector<std::uint8_t> bytes = Mutate(rng, swapped ? other_ : native_);
    std::uint8_t* block = InstallBlock(bytes);
    ASSERT_NE(block, nullptr) << v << " room " << Room();
    if (swapped) SwapAudioConfiguration(block, 0);
    Exercise(rng);
    if (v % 100 == 0) ReadAllAudioConfigurations();
  }
  // The sound configuration reads cleanly again afterwards.
  ASSERT_NE(InstallBlock(native_), nullptr);
  const int before = quiet_.shown;
  ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  EXPECT_EQ(quiet_.shown, before);
}

TEST_F(AudioConfigFuzzTest, DamagedRecordsOutsideTheSong) {
  std::mt19937 rng(0xC0FFEE);
  for (int v = 0; v < 1500; ++v) {
    std::vector<std::uint8_t> bytes = Mutate(rng, (v & 1) != 0 ? other_ : native_);
    ScopedConfigBuffer scope(bytes);
    SwapAudioConfiguration(bytes.data(), 0);
    auto* top = reinterpret_cast<SAUCONFNODE*>(bytes.data());
    if (bytes.size() >= 132) {
      CheckAudioConfiguration(top);
      for (std::int32_t p = 0; p < 40; ++p) {
        SAUCONFHEADER* r = GetConfigRecordByIndex(top, p);
        if (r != nullptr && r->IsContainer()) {
          GetConfigSubRecord(static_cast<SAUCONFNODE*>(r), kPlugin, 0);
          GetConfigSubRecord(static_cast<SAUCONFNODE*>(r), kSend, 1);
        }
        if (r != nullptr && r->Kind() == kPlugin)
          UpgradePluginSlotBusses(static_cast<SAUCONFPLUGIN*>(r));
      }
    }
    SwapOldAudioConfiguration(bytes.data());
    WriteAudioConfigurationInOtherOrder(bytes);
  }
}

}  // namespace
}  // namespace pdx::testing
