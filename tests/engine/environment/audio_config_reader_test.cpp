// Reading a song's audio configurations: completion from the driver,
// versions, byte order, stereo conversion, the integrity check and the
// plug-in slot check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_config_fixture.h"
#include "core/engine_documents.h"
#include "core/project_lifecycle.h"
#include "core/song_data_swap.h"

namespace pdx::testing {
namespace {

using namespace conf_kind;

class AudioConfigReaderTest : public AudioConfigFixture {
 protected:
  // A configuration of type 1 with channels from a driver.
  void ReadWithDriver(const DriverCounts& counts = {}) {
    InstallDriver(counts);
    ASSERT_EQ(ReadAllAudioConfigurations(), 0);
    ASSERT_NE(Top(), nullptr);
  }
  // The configuration's block as the stream of a little-endian machine.
  std::vector<std::uint8_t> OtherOrder(std::int32_t type = 1) {
    std::vector<std::uint8_t> bytes = ConfigBytes(type);
    WriteAudioConfigurationInOtherOrder(bytes);
    return bytes;
  }
};

TEST_F(AudioConfigReaderTest, ReadingCompletesEveryDriverTypesConfiguration) {
  DriverCounts counts;
  counts.aux = 8;  // the configuration keeps two Aux channels
  ReadWithDriver(counts);
  SAUCONFNODE* top = Top();
  const std::pair<std::int32_t, std::int16_t> expected[] = {
      {64, 4}, {65, 2}, {66, 2}, {67, 2}, {68, 2}, {69, 2}, {70, 1},
      {72, 0}, {73, 1}, {74, 0}, {75, 0}, {76, 1}, {77, 0}};
  for (auto [kind, count] : expected) EXPECT_EQ(top->Count(kind), count) << kind;
  EXPECT_EQ(top->S8(SAUCONFNODE::kComplete), 1);
  EXPECT_EQ(top->DriverCount(64), 4);
  EXPECT_EQ(top->DriverCount(66), 8);
  EXPECT_EQ(top->S8(SAUCONFNODE::kMaxSubRecords), 2);
  EXPECT_EQ(top->S8(SAUCONFNODE::kMaxSubRecords + 1), 4);
  EXPECT_EQ(top->Flags(), GetDriverEngineRec(1)->capability);
  // Engine channels give their flag words; stereo kinds add 0x48000.
  EXPECT_EQ(Channel(64, 0)->Flags() & 0x48000, 0u);
  EXPECT_EQ(Channel(73, 0)->Flags() & 0x48000, 0x48000u);
  EXPECT_STREQ(Channel(67, 1)->Name(), " Inst 2");
  // Types without a driver get an empty version-3 configuration.
  for (std::int32_t t : {0, 2, 12}) {
    ASSERT_NE(Top(t), nullptr) << t;
    EXPECT_EQ(Top(t)->TotalCount(), 0);
    EXPECT_EQ(Top(t)->Flags(), kConfNoDriverFlags);
  }
  EXPECT_EQ(AlertCount(), 0u) << AlertMessages().front();
}

TEST_F(AudioConfigReaderTest, ReadingAgainChangesNothing) {
  ReadWithDriver();
  ASSERT_NE(Put(Channel(64, 1), kSend, 1), nullptr);
  ASSERT_NE(Put(Channel(64, 1), kPlugin, 0, 24), nullptr);
  ASSERT_EQ(ReadAllAudioConfigurations(), 0);
  std::vector<std::vector<std::uint8_t>> before;
  for (std::int32_t t = 0; t < 13; ++t) before.push_back(ConfigBytes(t));
  ASSERT_EQ(ReadAllAudioConfigurations(), 0);
  for (std::int32_t t = 0; t < 13; ++t) EXPECT_EQ(ConfigBytes(t), before[std::size_t(t)]) << t;
  EXPECT_EQ(AlertCount(), 0u);
}

// A song whose channel strips all use another driver type's configuration
// offers to copy it to the active driver; the objects follow.
TEST_F(AudioConfigReaderTest, ForeignConfigurationIsCopiedAndObjectsFollow) {
  ASSERT_NE(ReadAudioConfiguration(0, 1), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_NE(Put(Top(0), 64, i), nullptr);
  Channel(64, 1, 0)->SetU8(SAUCONFNODE::kVolume, 40);
  Channel(64, 1, 0)->SetFlags(conf_cap::kCopyLevels);
  const std::int32_t object = MakeAudioObject(0, Position(64, 1, 0) + 1);
  InstallDriver({}, 0x2000000 | 0x8000000 | conf_cap::kCopyLevels);
  responder_.Queue(ScriptedAlertResponder::Answer::Press("Convert"));
  ReadAllAudioConfigurations();
  ASSERT_EQ(AlertCount(), 1u);
  EXPECT_NE(responder_.panels().back().message_text.find("created using"), std::string::npos);
  EXPECT_EQ(AudioObjectDriverType(Obj(object)), 1);
  EXPECT_EQ(NumberOf(object), Position(64, 1) + 1);
  EXPECT_EQ(GetAudioObjectConfigRecord(object, nullptr), Channel(64, 1));
  EXPECT_EQ(Channel(64, 1)->U8(SAUCONFNODE::kVolume), 40) << "the levels came along";
  // Answered with Cancel, nothing moves.
  SetAudioObjectDriverType(Obj(object), 0);
  Obj(object)->SetS8(audio_object::kSavedDriverType, 0);
  SetAudioObjectChannelNumber(Obj(object), Position(64, 1, 0) + 1);
  ReadAllAudioConfigurations();
  EXPECT_EQ(AudioObjectDriverType(Obj(object)), 0);
}

TEST_F(AudioConfigReaderTest, OtherByteOrderConvertsSilentlyAndExactly) {
  ReadWithDriver();
  ASSERT_NE(Put(Channel(64, 0), kSend, 0), nullptr);
  SAUCONFHEADER* slot = Put(Channel(64, 0), kPlugin, 0, 3 * 12 + 10);
  ASSERT_NE(slot, nullptr);
  base::StoreBES16(slot->At(SAUCONFPLUGIN::kControlCount), 3);
  base::StoreBES32(slot->At(SAUCONFPLUGIN::kDataSize), 10);
  base::StoreBES32(slot->At(172 + 12), -5);
  ASSERT_NE(Put(Channel(66, 1), kOutLink, 0), nullptr);
  ASSERT_NE(Put(Channel(66, 1), kRecPath, 0), nullptr);
  const std::vector<std::uint8_t> native = ConfigBytes();
  const std::vector<std::uint8_t> other = OtherOrder();
  ASSERT_NE(other, native);
  // The bytes of the song's block are replaced by their other-order form.
  std::memcpy(Top()->Bytes(), other.data(), other.size());
  const std::size_t alerts = AlertCount();
  SwapAudioConfiguration(song().GetEntryRaw(kTableConfig, 36), 0);
  EXPECT_EQ(ConfigBytes(), native);
  EXPECT_EQ(AlertCount(), alerts);
  // A block in this machine's order is left alone.
  SwapAudioConfiguration(Top()->Bytes(), 0);
  EXPECT_EQ(ConfigBytes(), native);
  // So is the song's empty placeholder.
  SwapAudioConfiguration(song().Sentinel(), 0);
  SwapAudioConfiguration(nullptr, 0);
}

// The loader converts the song stream first (every block's first 16-bit
// word is turned), then each configuration block.
TEST_F(AudioConfigReaderTest, SongStreamFromALittleEndianMachine) {
  ReadWithDriver();
  ASSERT_NE(Put(Channel(65, 1), kSend, 1), nullptr);
  const std::vector<std::uint8_t> original(song().Area(), song().UsedEnd());
  std::vector<std::uint8_t> stream = original;
  ASSERT_EQ(SwapSongData(stream, SongDataOrder::kToOtherOrder), 0);
  for (std::int32_t t = 0; t < 13; ++t) {
    const std::size_t at = static_cast<std::size_t>(Top(t)->Bytes() - song().Area());
    const std::vector<std::uint8_t> other = OtherOrder(t);
    std::memcpy(stream.data() + at, other.data(), other.size());
  }
  ASSERT_EQ(SwapSongData(stream, SongDataOrder::kFromOtherOrder), 0);
  std::memcpy(song().Area(), stream.data(), stream.size());
  SwapSongAudioConfigurations();
  EXPECT_TRUE(std::equal(original.begin(), original.end(), song().Area()));
  EXPECT_EQ(AlertCount(), 0u);
}

// The whole load: a song saved on a little-endian machine opens with its
// configurations converted (after the stream) and read (after the load),
// keeping every channel, setting and sub-record.
TEST_F(AudioConfigReaderTest, ASongFromALittleEndianMachineLoadsWithItsConfigurations) {
  ReadWithDriver();
  ASSERT_NE(Put(Channel(65, 1), kSend, 1), nullptr);
  Channel(64, 2)->SetU8(SAUCONFNODE::kVolume, 77);
  std::vector<std::vector<std::uint8_t>> native;
  for (std::int32_t t = 0; t < 13; ++t) native.push_back(ConfigBytes(t));
  const std::int32_t size = GetSongSaveSize();
  ASSERT_GT(size, 0);
  std::vector<std::uint8_t> stream(song().Area(), song().Area() + size);
  ASSERT_EQ(SwapSongData(stream, SongDataOrder::kToOtherOrder), 0);
  for (std::int32_t t = 0; t < 13; ++t) {
    const std::size_t at = static_cast<std::size_t>(Top(t)->Bytes() - song().Area());
    const std::vector<std::uint8_t> other = OtherOrder(t);
    std::memcpy(stream.data() + at, other.data(), other.size());
  }

  DocStruct* document = nullptr;
  ASSERT_EQ(OpenEngineDocumentWithData(MakeDocFileSpec("Stage"), stream, nullptr, &document), 0);
  CSong* loaded = document->songMemory->get();
  ASSERT_TRUE(loaded->HasValidIdent());
  for (std::int32_t t = 0; t < 13; ++t) {
    SCOPED_TRACE(t);
    const SAUCONFNODE* top = GetDriverConfigObjectInSong(loaded, t);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(top->Bytes(), top->Bytes() + top->TotalLength() + 14),
              native[static_cast<std::size_t>(t)]);
  }
  SAUCONFNODE* audio = GetConfigChannel(GetDriverConfigObjectInSong(loaded, 1), 64, 2);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->U8(SAUCONFNODE::kVolume), 77);
  // (The bare test song draws the loader's tempo and root-folder notices.)
  for (const std::string& text : AlertMessages())
    EXPECT_EQ(text.find("configuration"), std::string::npos) << text;
  DestroyAllEngineDocuments();
}

TEST_F(AudioConfigReaderTest, ChannelStripRecordInTheOtherOrder) {
  ReadWithDriver();
  ASSERT_NE(Put(Channel(66, 0), kSend, 1), nullptr);
  ASSERT_NE(Put(Channel(66, 0), kTexts, 0), nullptr);
  SAUCONFNODE* aux = Channel(66, 0);
  std::vector<std::uint8_t> record(aux->Bytes(), aux->Bytes() + aux->Extent());
  const std::vector<std::uint8_t> native = record;
  WriteAudioConfigurationInOtherOrder(record);
  ScopedConfigBuffer scope(record);
  SwapAudioConfiguration(record.data(), 0);
  EXPECT_EQ(record, native);
}

TEST_F(AudioConfigReaderTest, OldFormatBlock) {
  // Top node (124-byte header, one table entry), a send, the end record;
  // every field but the first word as a little-endian machine wrote it.
  std::vector<std::uint8_t> b(128 + 16 + 6, 0);
  base::StoreBE16(b.data(), 128);
  base::StoreLE16(b.data() + 2, 192);
  base::StoreLE16(b.data() + 12, 3);
  base::StoreLE16(b.data() + 18, 1);
  base::StoreLE32(b.data() + 8, 0x01020304);
  base::StoreLE32(b.data() + 124, 128);
  std::uint8_t* send = b.data() + 128;
  base::StoreLE16(send, 16);
  base::StoreLE16(send + 4, 0);
  base::StoreLE16(send + 12, 7);
  base::StoreLE16(send + 14, 0x1234);
  std::uint8_t* end = send + 16;
  base::StoreLE16(end, 6);
  base::StoreLE16(end + 2, 0xFFFF);
  ScopedConfigBuffer scope(b);
  SwapOldAudioConfiguration(b.data());
  EXPECT_EQ(base::LoadBE16(b.data()), 128) << "the top node's size stays as stored";
  EXPECT_EQ(base::LoadBE16(b.data() + 2), 192);
  EXPECT_EQ(base::LoadBE16(b.data() + 12), 3);
  EXPECT_EQ(base::LoadBE32(b.data() + 8), 0x01020304u);
  EXPECT_EQ(base::LoadBE32(b.data() + 124), 128u);
  EXPECT_EQ(base::LoadBE16(send), 16);
  EXPECT_EQ(base::LoadBE16(send + 12), 7);
  EXPECT_EQ(base::LoadBE16(send + 14), 0x1234);
  EXPECT_EQ(base::LoadBES16(end + 2), -1);
  // A block that does not look old is left alone.
  const std::vector<std::uint8_t> again = b;
  SwapOldAudioConfiguration(b.data());
  EXPECT_EQ(b, again);
}

TEST_F(AudioConfigReaderTest, VersionsOtherThanThreeAreReset) {
  struct Case {
    std::int16_t version;
    std::int32_t length_delta;  // added to the stored length before reading
    bool newer_alert;
  };
  const Case cases[] = {{0, 0, false}, {2, 14, false}, {1, 14, false},
                        {7, 0, true},  {-3, 0, false}, {0x0300, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_NE(ReadAudioConfiguration(2, 0), nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_NE(Put(Top(2), 65, i), nullptr);
    SAUCONFNODE* top = Top(2);
    // Versions 1 and 2 counted the end record in the length.
    std::uint32_t length = top->TotalLength() + static_cast<std::uint32_t>(c.length_delta);
    if (c.version > 255) length = base::ByteSwap32(length);
    top->SetU32(SAUCONFNODE::kTotalLength, length);
    top->SetS16(SAUCONFNODE::kVersion, c.version);
    const std::size_t alerts = AlertCount();
    top = ReadAudioConfiguration(2, 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Version(), 3);
    EXPECT_EQ(top->DriverType(), 2);
    EXPECT_EQ(top->TotalLength(), 132u);
    EXPECT_EQ(top->TotalCount(), 0);
    EXPECT_EQ(reinterpret_cast<SAUCONFHEADER*>(top->At(132))->Kind(), -1);
    EXPECT_EQ(ConfigLimit(top) - top->Bytes(), 146);
    EXPECT_EQ(AlertCount() - alerts, c.newer_alert ? 1u : 0u);
    if (c.newer_alert) {
      EXPECT_EQ(AlertMessages().back(),
                "Audio configuration was created with a newer Pendralux version.");
    }
  }
}

TEST_F(AudioConfigReaderTest, IntegrityCheckReportsDamageAndUnknownItems) {
  ReadWithDriver();
  CheckAudioConfiguration(Top());
  EXPECT_EQ(AlertCount(), 0u);
  // A channel whose extent is wrong.
  Channel(65, 0)->SetU32(SAUCONFNODE::kExtent, Channel(65, 0)->Extent() + 4);
  CheckAudioConfiguration(Top());
  ASSERT_EQ(AlertCount(), 1u);
  EXPECT_EQ(AlertMessages().back(), "Audio configuration is damaged.");
  NormalizeAudioConfiguration(Top());
  const std::size_t after_repair = AlertCount();
  // An unknown item (kind 9) under a channel: still sound, but unknown.
  SAUCONFHEADER* item = Put(Channel(64, 0), 9, 0, 2);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(AlertCount() - after_repair, 1u);
  EXPECT_EQ(AlertMessages().back(), "Audio configuration contains unknown items.");
}

TEST_F(AudioConfigReaderTest, StereoRecordsBecomeMonoPairsForSuchDrivers) {
  // A configuration made without a driver: four Audio channels, two pairs
  // and a pair without mono channels behind it.
  ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  for (int i = 0; i < 4; ++i) ASSERT_NE(Put(Top(), 64, i), nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_NE(Put(Top(), 72, i), nullptr);
  SAUCONFNODE* pair = Channel(72, 0);
  pair->SetS8(SAUCONFNODE::kInUse, 1);
  pair->SetU8(SAUCONFNODE::kVolume, 100);
  pair->SetU8(SAUCONFNODE::kPan, 32);
  pair->SetS16(SAUCONFNODE::kInput, 1);
  Channel(72, 2)->SetS8(SAUCONFNODE::kInUse, 1);
  const std::int32_t on_pair = ObjectOn(72, 0);
  const std::int32_t on_orphan = ObjectOn(72, 2);
  DriverCounts counts;
  counts.input_pairs = 0;
  counts.output_pairs = 0;
  InstallDriver(counts, conf_cap::kMonoPairs | conf_cap::kHasSends);
  ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  EXPECT_EQ(Top()->Count(72), 0);
  EXPECT_EQ(NumberOf(on_pair), Position(64, 0) + 1);
  ASSERT_EQ(AlertCount(), 1u);
  EXPECT_EQ(AlertMessages().back(), "Pendralux:");
  EXPECT_NE(responder_.panels().back().informative_text.find(
                "1 stereo audio track and/or 0 stereo bus objects"),
            std::string::npos);
  // The halves take the pair's settings, the pan spread over them.
  EXPECT_EQ(Channel(64, 0)->U8(SAUCONFNODE::kVolume), 100);
  EXPECT_EQ(Channel(64, 1)->U8(SAUCONFNODE::kVolume), 50);
  EXPECT_EQ(Channel(64, 0)->Input(), 2);
  EXPECT_EQ(Channel(64, 1)->Input(), 3);
  EXPECT_EQ(Channel(64, 0)->StereoMode(), 2);
  EXPECT_EQ(Channel(64, 1)->StereoMode(), 3);
  (void)on_orphan;
}

// Splitting a stereo channel: the pan law of the halves.
TEST_F(AudioConfigReaderTest, SplitHalvesFollowThePan) {
  ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  for (int i = 0; i < 2; ++i) ASSERT_NE(Put(Top(), 64, i), nullptr);
  ASSERT_NE(Put(Top(), 72, 0), nullptr);
  struct Case {
    int pan, left, right;
  };
  const Case cases[] = {{64, 100, 100}, {0, 100, 0},   {127, 0, 100}, {32, 100, 50},
                        {96, 48, 100},  {65, 96, 100}, {63, 100, 98}};
  for (const Case& c : cases) {
    SAUCONFNODE* s = Channel(72, 0);
    s->SetU8(SAUCONFNODE::kVolume, 100);
    s->SetU8(SAUCONFNODE::kLevel3, 50);
    s->SetU8(SAUCONFNODE::kPan, static_cast<std::uint8_t>(c.pan));
    SplitStereoChannel(Top(), 72, 0, 0, kSend);
    SplitStereoChannel(Top(), 72, 0, 1, kSend);
    EXPECT_EQ(Channel(64, 0)->U8(SAUCONFNODE::kVolume), c.left) << c.pan;
    EXPECT_EQ(Channel(64, 1)->U8(SAUCONFNODE::kVolume), c.right) << c.pan;
    EXPECT_EQ(Channel(64, 0)->U8(SAUCONFNODE::kLevel3), c.left / 2) << c.pan;
    EXPECT_EQ(Channel(64, 0)->U8(SAUCONFNODE::kPan), 0);
    EXPECT_EQ(Channel(64, 1)->U8(SAUCONFNODE::kPan), 127);
  }
}

TEST_F(AudioConfigReaderTest, SplitCopiesSendsAndTheMakersSlots) {
  ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  for (int i = 0; i < 2; ++i) ASSERT_NE(Put(Top(), 64, i), nullptr);
  ASSERT_NE(Put(Top(), 72, 0), nullptr);
  auto* send = static_cast<SAUCONFSEND*>(Put(Channel(72, 0), kSend, 0));
  ASSERT_NE(send, nullptr);
  send->SetDestination(3);
  SAUCONFHEADER* ours = Put(Channel(72, 0), kPlugin, 0);
  ours->SetU32(SAUCONFPLUGIN::kManufacturer, base::FourCC("VRFX"));
  SAUCONFHEADER* theirs = Put(Channel(72, 0), kPlugin, 1);
  theirs->SetU32(SAUCONFPLUGIN::kManufacturer, base::FourCC("ACME"));
  // The mono half has a slot 1 of its own, which goes.
  ASSERT_NE(Put(Channel(64, 1), kPlugin, 1), nullptr);
  for (std::int32_t sub : {0, 1}) SplitStereoChannel(Top(), 72, 0, 1, sub);
  const SAUCONFSEND* copied = GetConfigSend(Channel(64, 1), 0);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Destination(), 7);
  const SAUCONFPLUGIN* slot = GetConfigPluginSlot(Channel(64, 1), kPlugin, 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->InputFormat(), 1);
  EXPECT_EQ(slot->OutputFormat(), 1);
  EXPECT_EQ(GetConfigPluginSlot(Channel(64, 1), kPlugin, 1), nullptr);
  EXPECT_EQ(AlertCount(), 0u);
}

TEST_F(AudioConfigReaderTest, WhatCanBeCopiedBetweenDriverTypes) {
  for (std::int32_t t : {0, 1, 2, 5}) ASSERT_NE(ReadAudioConfiguration(t, 1), nullptr);
  EXPECT_EQ(CompareConfigurations(1, 5, &song()), -1);
  EXPECT_EQ(CompareConfigurations(1, 1, &song()), -1);
  EXPECT_EQ(CompareConfigurations(0, 2, &song()), 3 | 4 | 8);
  Top(2)->SetFlags(Top(2)->Flags() ^ (conf_cap::kCap4000 | 0x1));
  EXPECT_EQ(CompareConfigurations(0, 2, &song()), 1 | 4);
  ASSERT_NE(Put(Top(0), 69, 0), nullptr);
  ASSERT_NE(Put(Top(2), 77, 0), nullptr);
  ASSERT_NE(Put(Top(0), 66, 0), nullptr);
  ASSERT_NE(Put(Top(2), 66, 0), nullptr);
  EXPECT_EQ(CompareConfigurations(0, 2, &song()), 1 | 4 | 16 | 32);
  Top(2)->SetFlags(Top(2)->Flags() ^ 0x1);
  EXPECT_EQ(CompareConfigurations(0, 2, &song()), 1 | 4 | 8 | 24 | 32);
  Top(2)->SetFlags(Top(2)->Flags() ^ conf_cap::kMonoPairs);
  EXPECT_EQ(CompareConfigurations(0, 2, &song()), 0);
  EXPECT_EQ(CompareConfigurations(0, 3, &song()), 0) << "no configuration of type 3";
}

class PluginSlotCheckTest : public AudioConfigReaderTest {
 protected:
  void SetUp() override {
    AudioConfigReaderTest::SetUp();
    driver_ = InstallDriver({}, 0x2000000 | 0x8000000);
    ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  }
  PluginCatalogEntry Entry(std::uint32_t id, std::int16_t manager, std::int8_t number) {
    PluginCatalogEntry e;
    SAUCONFPLUGIN* s = e.Slot();
    InitConfigRecord(nullptr, e.bytes, kPlugin, 0);
    s->SetU32(SAUCONFPLUGIN::kManufacturer, base::FourCC("VRFX"));
    s->SetU32(SAUCONFPLUGIN::kIdentifier, id);
    s->SetS8(SAUCONFPLUGIN::kInputFormat, 2);
    s->SetS8(SAUCONFPLUGIN::kOutputFormat, 2);
    s->SetS16(SAUCONFPLUGIN::kManagerIndex, manager);
    s->SetS8(SAUCONFPLUGIN::kConfigNumber, number);
    s->SetU32(SAUCONFPLUGIN::kPluginFlags, 0x00000001);
    return e;
  }
  SAUCONFPLUGIN* Slot(std::int32_t kind, std::int32_t index, std::int32_t slot, std::uint32_t id,
                      const char* short_name) {
    auto* s = static_cast<SAUCONFPLUGIN*>(Put(Channel(kind, index), kPlugin, slot));
    s->SetU32(SAUCONFPLUGIN::kManufacturer, base::FourCC("VRFX"));
    s->SetU32(SAUCONFPLUGIN::kIdentifier, id);
    s->SetS8(SAUCONFPLUGIN::kInputFormat, 2);
    s->SetS8(SAUCONFPLUGIN::kOutputFormat, 2);
    s->SetS8(SAUCONFPLUGIN::kConfigNumber, 1);
    std::strncpy(reinterpret_cast<char*>(s->At(SAUCONFPLUGIN::kShortName)), short_name, 11);
    return s;
  }
  void Check(std::int32_t* show_again = nullptr) {
    catalogue_ = {Entry(10, 5, 1), Entry(11, 6, 2)};
    driver_->catalogue = catalogue_.data();
    driver_->catalogue_count = static_cast<std::int16_t>(catalogue_.size());
    CheckPluginSlots(driver_, Top(), show_again);
  }
  void TearDown() override {
    driver_->catalogue = nullptr;
    driver_->catalogue_count = 0;
    AudioConfigReaderTest::TearDown();
  }
  AudioDriverTypeInfo* driver_ = nullptr;
  std::vector<PluginCatalogEntry> catalogue_;
};

TEST_F(PluginSlotCheckTest, SlotsTakeTheirCatalogueEntry) {
  Slot(64, 0, 0, 11, "Delay");
  Check();
  const SAUCONFPLUGIN* s = GetConfigPluginSlot(Channel(64, 0), kPlugin, 0);
  EXPECT_EQ(s->CatalogueIndex(), 1);
  EXPECT_EQ(s->S16(SAUCONFPLUGIN::kManagerIndex), 6);
  EXPECT_EQ(s->S8(SAUCONFPLUGIN::kConfigNumber), 2);
  EXPECT_EQ(AlertCount(), 0u);
}

TEST_F(PluginSlotCheckTest, MissingPluginsAreReportedOncePerNameInUse) {
  Channel(64, 0)->SetS8(SAUCONFNODE::kInUse, 1);
  Channel(64, 1)->SetS8(SAUCONFNODE::kInUse, 1);
  Slot(64, 0, 0, 99, "Gone");
  Slot(64, 1, 0, 99, "Gone");
  Slot(64, 2, 0, 98, "Unused");  // on a channel not in use
  SAUCONFPLUGIN* empty = Slot(64, 3, 0, 97, "Empty");
  empty->SetS16(SAUCONFPLUGIN::kCatalogueIndex, -1);
  Check();
  ASSERT_EQ(AlertCount(), 1u);
  EXPECT_EQ(AlertMessages().back(), "Pendralux: Plug-in \u201CGone\u201D not available!");
  const SAUCONFPLUGIN* s = GetConfigPluginSlot(Channel(64, 0), kPlugin, 0);
  EXPECT_EQ(s->CatalogueIndex(), 2) << "the catalogue's size: not available";
  EXPECT_EQ(s->S16(SAUCONFPLUGIN::kManagerIndex), -1);
  EXPECT_EQ(GetConfigPluginSlot(Channel(64, 3), kPlugin, 0)->CatalogueIndex(), -1)
      << "an empty slot is left alone";
}

TEST_F(PluginSlotCheckTest, FormatOfAMissingPluginWhoseCodesAreKnown) {
  Channel(64, 0)->SetS8(SAUCONFNODE::kInUse, 1);
  // Known codes, a format the catalogue does not offer.
  SAUCONFPLUGIN* s = Slot(64, 0, 0, 10, "Chorus");
  s->SetS8(SAUCONFPLUGIN::kInputFormat, 1);
  s->SetS8(SAUCONFPLUGIN::kOutputFormat, 5);
  Check();
  ASSERT_EQ(AlertCount(), 1u);
  EXPECT_EQ(responder_.panels().back().informative_text, "of type mono - 5.1 not available!");
}

TEST_F(PluginSlotCheckTest, ClearedShowAgainBoxSilencesTheRest) {
  for (int i = 0; i < 2; ++i) Channel(64, i)->SetS8(SAUCONFNODE::kInUse, 1);
  Slot(64, 0, 0, 90, "First");
  Slot(64, 1, 0, 91, "Second");
  responder_.Queue(ScriptedAlertResponder::Answer::Default(false));
  std::int32_t show_again = 1;
  Check(&show_again);
  EXPECT_EQ(show_again, 0);
  ASSERT_EQ(AlertCount(), 1u);
  EXPECT_TRUE(responder_.panels().back().has_check_box);
}

TEST(AudioConfigSlotUpgrade, OldSlotsGetBusses) {
  struct Case {
    const char* maker;
    std::uint32_t id;
    std::int8_t format;
    std::vector<int> busses;
  };
  const Case cases[] = {
      {"VRFX", 1, 2, {2}},
      {"VRFX", 1, 6, {2, 2, 2}},
      {"VRFX", 1, 5, {2, 2, 1}},
      {"VAZO", base::FourCC("VUV1"), 14, {2, 2, 2, 2, 2, 1, 1, 1, 1}},
      {"VRFX", 238, 16, {2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    PluginCatalogEntry e;
    SAUCONFPLUGIN* s = e.Slot();
    s->SetU32(SAUCONFPLUGIN::kManufacturer,
              base::FourCC(*reinterpret_cast<const char(*)[5]>(c.maker)));
    s->SetU32(SAUCONFPLUGIN::kIdentifier, c.id);
    s->SetS8(SAUCONFPLUGIN::kOutputFormat, c.format);
    s->SetS8(SAUCONFPLUGIN::kInputFormat, 1);
    UpgradePluginSlotBusses(s);
    SCOPED_TRACE(c.id);
    ASSERT_EQ(s->OutputBusses(), static_cast<int>(c.busses.size()));
    int total = 0;
    for (std::size_t b = 0; b < c.busses.size(); ++b) {
      EXPECT_EQ(s->U8(SAUCONFPLUGIN::kBusFormats + static_cast<int>(b)), c.busses[b]) << b;
      total += ChannelFormatChannels(c.busses[b]);
    }
    if (c.id == 238) {
      EXPECT_EQ(total, 24);
    }
    EXPECT_EQ(s->S8(SAUCONFPLUGIN::kInputBusses), 1);
    EXPECT_EQ(s->U8(SAUCONFPLUGIN::kInputBusFormats), 1);
  }
  // A slot with a configuration number is current already.
  PluginCatalogEntry e;
  e.Slot()->SetS8(SAUCONFPLUGIN::kConfigNumber, 3);
  e.Slot()->SetS8(SAUCONFPLUGIN::kOutputFormat, 6);
  UpgradePluginSlotBusses(e.Slot());
  EXPECT_EQ(e.Slot()->OutputBusses(), 0);
}

}  // namespace
}  // namespace pdx::testing
