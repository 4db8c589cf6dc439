// The audio configuration records: placement in the song, new records,
// lookups by kind, index and position, and through audio objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio_config_fixture.h"

namespace pdx::testing {
namespace {

using namespace conf_kind;

class AudioConfigRecordsTest : public AudioConfigFixture {};

TEST_F(AudioConfigRecordsTest, DriverTypesFindTheirTableEntries) {
  struct Case {
    std::int32_t type;
    std::int32_t offset;
    const char* code;
  };
  const Case cases[] = {{0, 32, "DAE "},   {1, 36, "CoAu"},      {9, 68, "ASIO"},
                        {10, 120, "SIO "}, {12, 128, "----"},    {13, -1, "----"},
                        {-1, -1, "----"},  {0x10001, 36, "----"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ConfigTableOffsetOfDriver(c.type), c.offset) << c.type;
    EXPECT_STREQ(GetDriverTypeCode(c.type), c.code) << c.type;
  }
  for (std::int32_t t : {0, 9, 10, 12}) {
    ASSERT_NE(ReadAudioConfiguration(t, 0), nullptr) << t;
    EXPECT_EQ(song().GetEntryRaw(kTableConfig, ConfigTableOffsetOfDriver(t)), Top(t)->Bytes());
    EXPECT_EQ(Top(t)->DriverType(), t);
  }
  EXPECT_EQ(GetDriverConfigObject(13), nullptr);
  EXPECT_EQ(GetDriverConfigObject(-1), nullptr);
  EXPECT_EQ(ReadAudioConfiguration(13, 1), nullptr);
  // Without a current song nothing is found.
  CurrentSongScope none(nullptr);
  EXPECT_EQ(GetDriverConfigObject(1), nullptr);
}

TEST_F(AudioConfigRecordsTest, NewConfigurationIsTopNodeAndEndRecord) {
  SAUCONFNODE* top = ReadAudioConfiguration(1, 0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Kind(), kTop);
  EXPECT_EQ(top->Size(), 132u);
  EXPECT_EQ(top->TotalLength(), 132u);
  EXPECT_EQ(top->Version(), 3);
  EXPECT_EQ(top->Magic(), kConfMagic);
  auto* end = reinterpret_cast<SAUCONFHEADER*>(top->At(132));
  EXPECT_EQ(end->Kind(), -1);
  EXPECT_EQ(end->Size(), 14u);
  EXPECT_EQ(GetBlockSize(&song(), kTableConfig, top->Bytes()), 146u);
  EXPECT_EQ(AlertCount(), 0u);
}

// The defaults of new channel records, kind by kind.
TEST_F(AudioConfigRecordsTest, NewChannelRecordDefaults) {
  SAUCONFNODE* top = ReadAudioConfiguration(1, 0);
  ASSERT_NE(top, nullptr);
  top->SetFlags(0);
  top->SetU16(SAUCONFNODE::kDriverCounts + 2 * 1, 2);  // two Input channels
  top->SetU16(SAUCONFNODE::kDriverCounts + 2 * 9, 1);  // one Input pair
  struct Case {
    std::int32_t kind, index;
    const char* name;
    int volume, pan, input, output, count;
  };
  const Case cases[] = {
      {64, 0, " Audio 1", 90, 64, 0, 0, 1},    {64, 3, " Audio 4", 90, 64, 0, 0, 1},
      {64, 1, " Audio 2", 90, 64, 1, 0, 1},    {65, 1, " Input 2", 0, 64, 1, -1, 1},
      {65, 2, " Input 3", 0, 64, -1, -1, 1},   {66, 0, " Aux 1", 0, 64, -1, 0, 1},
      {67, 0, " Inst 1", 90, 64, 0, 0, 1},     {68, 0, " Output 1", 90, 0, 0, 0, 1},
      {68, 1, " Output 2", 90, 127, 0, 0, 1},  {69, 1, " Bus 2", 90, 127, 0, -1, 1},
      {70, 0, " Master", 90, 0, 0, 0, 0},      {72, 0, " Audio 1-2", 90, 64, 0, 0, 1},
      {72, 1, " Audio 3-4", 90, 64, -1, 0, 1}, {73, 0, " Input 1-2", 0, 64, 0, -1, 1},
      {74, 0, " Aux 1-2", 0, 64, -1, 0, 1},    {75, 0, " Inst 1-2", 90, 64, 0, 0, 1},
      {75, 1, " Inst 3-4", 90, 64, 0, 0, 1},   {76, 0, " Output 1-2", 90, 64, 0, 0, 1},
      {77, 0, " Bus 1-2", 90, 64, 0, -1, 1},
  };
  for (const Case& c : cases) {
    std::uint8_t buffer[132];
    InitConfigRecord(top, buffer, c.kind, c.index);
    auto* r = reinterpret_cast<SAUCONFNODE*>(buffer);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r->Size(), 132u);
    EXPECT_EQ(r->Kind(), c.kind);
    EXPECT_EQ(r->Index(), c.index);
    EXPECT_EQ(r->Magic(), kConfMagic);
    EXPECT_STREQ(r->Name(), c.name);
    EXPECT_EQ(r->U8(SAUCONFNODE::kVolume), c.volume);
    EXPECT_EQ(r->U8(SAUCONFNODE::kPan), c.pan);
    EXPECT_EQ(r->Input(), c.input);
    EXPECT_EQ(r->Output(), c.output);
    EXPECT_EQ(r->U8(SAUCONFNODE::kChannelCount), c.count);
  }
  // Capability words added by kind; the pan-group bytes.
  std::uint8_t buffer[132];
  InitConfigRecord(top, buffer, 64, 0);
  auto* audio = reinterpret_cast<SAUCONFNODE*>(buffer);
  EXPECT_EQ(audio->Flags(), 0xA2u);
  EXPECT_EQ(audio->U8(120), 6);
  EXPECT_EQ(audio->U8(122), 127);
  InitConfigRecord(top, buffer, 67, 0);
  EXPECT_EQ(audio->Flags(), 0xA0u);
  InitConfigRecord(top, buffer, 68, 0);
  EXPECT_EQ(audio->U8(120), 0);
  // A Bus of a driver that keeps mono pairs, with a centred pan.
  top->SetFlags(conf_cap::kMonoPairs | conf_cap::kBusPanCentred);
  InitConfigRecord(top, buffer, 69, 1);
  EXPECT_EQ(audio->StereoMode(), 1);
  EXPECT_EQ(audio->U8(SAUCONFNODE::kPan), 64);
  // Kind 75 gets volume 75 only when the song's byte 190 is 2.
  song().SetByte(190, 2);
  InitConfigRecord(top, buffer, 75, 0);
  EXPECT_EQ(audio->U8(SAUCONFNODE::kVolume), 75);
  song().SetByte(190, 1);
  InitConfigRecord(top, buffer, 75, 0);
  EXPECT_EQ(audio->U8(SAUCONFNODE::kVolume), 90);
}

TEST_F(AudioConfigRecordsTest, NewRecordSizesByKind) {
  const std::pair<std::int32_t, std::uint32_t> sizes[] = {
      {0, 44},   {1, 172},  {2, 14},  {3, 184},  {4, 52},  {5, 144},   {6, 172}, {7, 14},
      {64, 132}, {70, 132}, {71, 14}, {77, 132}, {78, 14}, {192, 132}, {-1, 14}, {300, 14}};
  for (auto [kind, size] : sizes) EXPECT_EQ(ConfigRecordNewSize(kind), size) << kind;
}

class ConfigLookupTest : public AudioConfigFixture {
 protected:
  void SetUp() override {
    AudioConfigFixture::SetUp();
    ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
    // Audio 0..3, Audio pair 0, Input 0..1, the Master.
    for (int i = 0; i < 4; ++i) ASSERT_NE(Put(Top(), 64, i), nullptr);
    ASSERT_NE(Put(Top(), 72, 0), nullptr);
    ASSERT_NE(Put(Top(), 65, 0), nullptr);
    ASSERT_NE(Put(Top(), 65, 1), nullptr);
    ASSERT_NE(Put(Top(), 70, 0), nullptr);
    ASSERT_NE(Put(Channel(64, 1), 1, 0), nullptr);
    ASSERT_NE(Put(Channel(64, 1), 0, 1), nullptr);
  }
};

TEST_F(ConfigLookupTest, PositionsCountLowerKindsFirst) {
  SAUCONFNODE* top = Top();
  EXPECT_EQ(top->TotalCount(), 8);
  const std::pair<std::pair<int, int>, int> positions[] = {
      {{64, 0}, 0}, {{64, 3}, 3}, {{65, 0}, 4}, {{65, 1}, 5}, {{70, 0}, 6}, {{72, 0}, 7}};
  for (auto [key, position] : positions) {
    SAUCONFNODE* r = Channel(key.first, key.second);
    ASSERT_NE(r, nullptr) << key.first << " " << key.second;
    EXPECT_EQ(GetConfigRecordPosition(top, r), position);
    EXPECT_EQ(GetConfigRecordByIndex(top, position), r);
  }
  EXPECT_EQ(GetConfigRecordPosition(nullptr, Channel(64, 0)), -1);
  EXPECT_EQ(GetConfigRecordByIndex(top, 8), nullptr);
  EXPECT_EQ(GetConfigRecordByIndex(top, -1), nullptr);
  // Every channel has the same sub-record positions: one slot, two sends.
  EXPECT_EQ(top->U8(SAUCONFNODE::kPositionCounts + 0), 2);
  EXPECT_EQ(top->U8(SAUCONFNODE::kPositionCounts + 1), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Channel(64, i)->TotalCount(), 3);
  EXPECT_EQ(AlertCount(), 0u) << "the configuration stays sound";
}

TEST_F(ConfigLookupTest, SubRecordLookupRules) {
  SAUCONFNODE* top = Top();
  SAUCONFNODE* audio2 = Channel(64, 1);
  // The top node answers channel kinds only, whatever its count of slot 1.
  ASSERT_GT(top->Count(1), 0);
  EXPECT_EQ(GetConfigSubRecord(top, 1, 0), nullptr);
  EXPECT_NE(GetConfigSubRecord(top, 65, 0), nullptr);
  // Only the low four bits choose the count slot.
  EXPECT_EQ(GetConfigSubRecord(top, 65 + 16, 0), GetConfigSubRecord(top, 65, 0));
  EXPECT_NE(GetConfigSubRecord(audio2, 1, 0), nullptr);
  EXPECT_NE(GetConfigSubRecord(audio2, 0, 1), nullptr);
  EXPECT_EQ(GetConfigSubRecord(audio2, 0, 0), nullptr) << "an empty position";
  EXPECT_EQ(GetConfigSubRecord(audio2, 0, 2), nullptr);
  EXPECT_EQ(GetConfigSubRecord(audio2, 0, -1), nullptr);
  EXPECT_EQ(GetConfigSubRecord(Channel(64, 0), 1, 0), nullptr);
  // A record of a kind whose count is 0 has no position.
  top->SetCount(65, 0);
  EXPECT_EQ(GetConfigSubRecord(top, 65, 0), nullptr);
  // A record that is not a container answers nothing.
  EXPECT_EQ(
      GetConfigSubRecord(reinterpret_cast<SAUCONFNODE*>(GetConfigSubRecord(audio2, 1, 0)), 0, 0),
      nullptr);
}

TEST_F(ConfigLookupTest, AudioObjectsReachTheirRecords) {
  const std::int32_t on_audio2 = MakeAudioObject(1, Position(64, 1) + 1);
  SAUCONFNODE* config = nullptr;
  EXPECT_EQ(GetAudioObjectConfigRecord(on_audio2, &config), Channel(64, 1));
  EXPECT_EQ(config, Top());
  struct Case {
    std::int32_t type, number;
  };
  // Channel number 0, past the total count, a bad driver type: no record.
  for (Case c : {Case{1, 0}, Case{1, 9}, Case{13, 1}, Case{-1, 1}, Case{2, 1}}) {
    const std::int32_t ref = MakeAudioObject(c.type, c.number);
    SAUCONFNODE* out = Top();
    EXPECT_EQ(GetAudioObjectConfigRecord(ref, &out), nullptr) << c.type << " " << c.number;
    EXPECT_EQ(out, nullptr);
  }
  // Another type of object has none.
  EXPECT_EQ(GetAudioObjectConfigRecord(Make(kEnvInstrument), nullptr), nullptr);
  EXPECT_EQ(GetAudioObjectConfigRecordInSong(&song(), Obj(on_audio2)), Channel(64, 1));
  EXPECT_EQ(reinterpret_cast<const SAUCONFNODE*>(
                pdx::GetAudioObjectConfigRecordOf(Obj(on_audio2)->Bytes())),
            Channel(64, 1))
      << "the engine core's hook reaches the same record";
}

TEST_F(ConfigLookupTest, EngineChannelNumbersOfAudioTrackObjects) {
  // The driver offers 4 Audio channels: positions 0..3 are the channels
  // themselves; the Audio pair at position 7 is element 2 x its index.
  Top()->SetU16(SAUCONFNODE::kDriverCounts, 4);
  Top()->SetFlags(conf_cap::kMonoPairs);
  struct Case {
    std::int32_t number, channel, mono;
  };
  const Case cases[] = {{1, 0, 0x400000}, {4, 3, 0x400000}, {8, 0, 0x400000},
                        {5, -1, 0},       {9, -1, 0},       {0, -1, 0}};
  for (const Case& c : cases) {
    std::int32_t mono = 7;
    EXPECT_EQ(GetAudioObjectChannelIndex(Obj(MakeAudioObject(1, c.number)), &mono), c.channel)
        << c.number;
    EXPECT_EQ(mono, c.mono) << c.number;
  }
  // A second stereo pair record beyond the driver's count gives 2 x index.
  ASSERT_NE(Put(Top(), 72, 1), nullptr);
  EXPECT_EQ(GetAudioObjectChannelIndex(Obj(ObjectOn(72, 1)), nullptr), 2);
}

TEST_F(ConfigLookupTest, ChannelIdentifiers) {
  Channel(64, 2)->SetS8(SAUCONFNODE::kInUse, 1);
  Channel(72, 0)->SetS8(SAUCONFNODE::kInUse, 2);
  EXPECT_EQ(GetAudioChannelId(Obj(ObjectOn(64, 2))), (64 << 16) + 0x1000 + 2);
  EXPECT_EQ(GetAudioChannelId(Obj(ObjectOn(72, 0))), (64 << 16) + 0x1000 + 0)
      << "a pair is reported as its mono kind with index x 2";
  EXPECT_EQ(GetAudioChannelId(Obj(ObjectOn(64, 1))), -1) << "not in use";
  EXPECT_EQ(GetAudioChannelId(Obj(MakeAudioObject(1, 0))), -1);
  // The same identifier in the song the sequencer plays.
  Engine().PlayingSong = &song();
  EXPECT_EQ(GetAudioChannelIdInSong(Obj(ObjectOn(64, 2))), (64 << 16) + 0x1000 + 2);
  Engine().PlayingSong = nullptr;
  EXPECT_EQ(GetAudioChannelIdInSong(Obj(ObjectOn(64, 2))), -1);
}

TEST_F(ConfigLookupTest, KindQuestionsThroughObjects) {
  ASSERT_NE(Put(Top(), 67, 1), nullptr);
  ASSERT_NE(Put(Top(), 68, 0), nullptr);
  ASSERT_NE(Put(Top(), 76, 0), nullptr);
  ASSERT_NE(Put(Top(), 69, 0), nullptr);
  ASSERT_NE(Put(Top(), 77, 0), nullptr);
  Top()->SetFlags(conf_cap::kMonoPairs);
  std::int32_t mono = 0;
  EXPECT_EQ(GetInstrumentChannelIndex(Obj(ObjectOn(67, 1)), &mono), 1);
  EXPECT_EQ(mono, 0x400000);
  EXPECT_EQ(GetInstrumentChannelIndex(Obj(ObjectOn(64, 1)), &mono), -1);
  EXPECT_EQ(mono, 0);
  EXPECT_EQ(GetOutputChannelKind(Obj(ObjectOn(68, 0))), 1);
  EXPECT_EQ(GetOutputChannelKind(Obj(ObjectOn(76, 0))), 2);
  EXPECT_EQ(GetOutputChannelKind(Obj(ObjectOn(69, 0))), 0);
  EXPECT_EQ(GetBusChannelKind(Obj(ObjectOn(69, 0))), 1);
  EXPECT_EQ(GetBusChannelKind(Obj(ObjectOn(77, 0))), 2);
  EXPECT_EQ(IsRightMonoChannel(ObjectOn(64, 3)), 1);
  EXPECT_EQ(IsRightMonoChannel(ObjectOn(64, 2)), 0);
  EXPECT_EQ(IsRightMonoChannel(ObjectOn(72, 0)), 0);
  const std::int32_t pair = ObjectOn(72, 0);
  for (auto [index, halves] : {std::pair{0, 1}, {1, 1}, {2, 0}}) {
    const std::int32_t mono_ref = ObjectOn(64, index);
    EXPECT_EQ(AreStereoAndMonoHalves(pair, mono_ref), halves) << index;
    EXPECT_EQ(AreStereoAndMonoHalves(mono_ref, pair), halves) << index;
  }
}

TEST_F(ConfigLookupTest, LastChannelsOfKind) {
  // Four Audio records: without a switchable format the last two count.
  for (int i = 0; i < 4; ++i)
    Channel(64, i)->SetFlags(Channel(64, i)->Flags() & ~conf_cap::kSwitchableFormat);
  for (auto [i, last] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}})
    EXPECT_EQ(IsLastChannelOfKind(ObjectOn(64, i)), last) << i;
  Channel(64, 2)->SetFlags(conf_cap::kSwitchableFormat);
  EXPECT_EQ(IsLastChannelOfKind(ObjectOn(64, 2)), 0);
  EXPECT_EQ(IsLastChannelOfKind(ObjectOn(72, 0)), 1);
  EXPECT_EQ(IsLastChannelOfKind(ObjectOn(65, 1)), 0);
}

TEST_F(ConfigLookupTest, DirectTdmChannels) {
  ASSERT_NE(ReadAudioConfiguration(0, 1), nullptr);
  SAUCONFHEADER* aux = Put(Top(0), 66, 0);
  ASSERT_NE(aux, nullptr);
  std::uint8_t slot[172];
  InitConfigRecord(nullptr, slot, 1, 0);
  base::StoreBE32(slot + SAUCONFPLUGIN::kProduct, base::FourCC("DTDM"));
  ASSERT_NE(PutConfigRecord(Top(0), Channel(66, 0, 0), reinterpret_cast<SAUCONFHEADER*>(slot)),
            nullptr);
  EXPECT_EQ(IsDirectTdmChannel(Obj(MakeAudioObject(0, Position(66, 0, 0) + 1))), 1);
  ASSERT_NE(Put(Top(), 67, 0), nullptr);
  Channel(67, 0)->SetU32(SAUCONFNODE::kSubtype, 0x20005);
  EXPECT_EQ(IsDirectTdmChannel(Obj(ObjectOn(67, 0))), 1);
  Channel(67, 0)->SetU32(SAUCONFNODE::kSubtype, 0x10005);
  EXPECT_EQ(IsDirectTdmChannel(Obj(ObjectOn(67, 0))), 0);
  EXPECT_EQ(IsDirectTdmChannel(Obj(ObjectOn(64, 0))), 0);
}

TEST(AudioConfigPluginSlots, ChannelFormatsAndOutputCounts) {
  const std::pair<int, int> formats[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 6},
                                         {6, 7}, {7, 8}, {8, 8}, {9, 0}, {-1, 0}};
  for (auto [format, channels] : formats) EXPECT_EQ(ChannelFormatChannels(format), channels);
  PluginCatalogEntry e;
  SAUCONFPLUGIN* s = e.Slot();
  s->SetS8(SAUCONFPLUGIN::kOutputFormat, 5);
  EXPECT_EQ(PluginOutputChannelCount(s, 999), 6) << "no busses: the output format";
  s->SetS8(SAUCONFPLUGIN::kOutputBusses, 3);
  s->SetU8(SAUCONFPLUGIN::kBusFormats + 0, 2);
  s->SetU8(SAUCONFPLUGIN::kBusFormats + 1, 1);
  s->SetU8(SAUCONFPLUGIN::kBusFormats + 2, 5);
  EXPECT_EQ(PluginOutputChannelCount(s, 999), 9);
  EXPECT_EQ(PluginOutputChannelCount(s, 2), 3);
  s->SetS8(SAUCONFPLUGIN::kOutputBusses, 100);  // a damaged count reads 16 busses at most
  EXPECT_EQ(PluginOutputChannelCount(s, 999), 9);
  s->SetS8(SAUCONFPLUGIN::kInputFormat, 3);
  EXPECT_EQ(PluginInputChannelCount(s), 4);
}

TEST(AudioConfigPluginSlots, MultiOutputPlugins) {
  PluginCatalogEntry e;
  SAUCONFPLUGIN* s = e.Slot();
  auto set = [s](const char* m, std::uint32_t id) {
    s->SetU32(SAUCONFPLUGIN::kManufacturer, base::FourCC(*reinterpret_cast<const char(*)[5]>(m)));
    s->SetU32(SAUCONFPLUGIN::kIdentifier, id);
  };
  set("VRFX", 247);
  EXPECT_EQ(IsMultiOutputPlugin(s), 1);
  set("VRFX", 250);
  EXPECT_EQ(IsMultiOutputPlugin(s), 0);
  s->SetU8(SAUCONFPLUGIN::kInputBusFormats, 3);
  EXPECT_EQ(IsMultiOutputPlugin(s), 1);
  s->SetU8(SAUCONFPLUGIN::kInputBusFormats, 0);
  s->SetU8(SAUCONFPLUGIN::kBusFormats, 3);
  EXPECT_EQ(IsMultiOutputPlugin(s), 1);
  set("VAZO", base::FourCC("_IO_"));
  EXPECT_EQ(IsMultiOutputPlugin(s), 1);
  set("ACME", 247);
  EXPECT_EQ(IsMultiOutputPlugin(s), 0);
}

TEST(AudioConfigPluginSlots, CatalogueMatching) {
  PluginCatalogEntry slot_bytes;
  PluginCatalogEntry entry_bytes;
  SAUCONFPLUGIN* slot = slot_bytes.Slot();
  SAUCONFPLUGIN* entry = entry_bytes.Slot();
  for (SAUCONFPLUGIN* p : {slot, entry}) {
    p->SetU32(SAUCONFPLUGIN::kManufacturer, 1);
    p->SetU32(SAUCONFPLUGIN::kProduct, 2);
    p->SetU32(SAUCONFPLUGIN::kIdentifier, 3);
    p->SetS8(SAUCONFPLUGIN::kOutputFormat, 2);
  }
  EXPECT_EQ(PluginSlotMatchesCatalogEntry(slot, entry, true), 1);
  // An entry without an input format adapts a slot that has one.
  slot->SetS8(SAUCONFPLUGIN::kInputFormat, 1);
  EXPECT_EQ(PluginSlotMatchesCatalogEntry(slot, entry, false), 1);
  EXPECT_EQ(PluginSlotMatchesCatalogEntry(slot, entry, true), 1);
  EXPECT_EQ(slot->InputFormat(), 0);
  entry->SetS8(SAUCONFPLUGIN::kInputFormat, 2);
  EXPECT_EQ(PluginSlotMatchesCatalogEntry(slot, entry, true), 0);
  entry->SetS8(SAUCONFPLUGIN::kInputFormat, 0);
  // Several busses must match bus by bus and in number.
  slot->SetS8(SAUCONFPLUGIN::kOutputBusses, 2);
  entry->SetS8(SAUCONFPLUGIN::kOutputBusses, 1);
  EXPECT_EQ(PluginSlotMatchesCatalogEntry(slot, entry, true), 0);
  entry->SetS8(SAUCONFPLUGIN::kOutputBusses, 3);
  EXPECT_EQ(PluginSlotMatchesCatalogEntry(slot, entry, true), 1);
  slot->SetU8(SAUCONFPLUGIN::kBusFormats + 1, 2);
  EXPECT_EQ(PluginSlotMatchesCatalogEntry(slot, entry, true), 0);
  // Codes and the instrument flag decide first.
  entry->SetU32(SAUCONFPLUGIN::kPluginFlags, SAUCONFPLUGIN::kFlagInstrument);
  EXPECT_EQ(PluginSlotMatchesCatalogEntry(slot, entry, false), 0);
}

TEST_F(AudioConfigRecordsTest, InterleavedPairRecording) {
  AudioDriverTypeInfo e;
  EXPECT_EQ(DriverRecordsInterleavedPairs(nullptr), 0);
  EXPECT_EQ(DriverRecordsInterleavedPairs(&e), 0);
  e.features = driver_feature::kAlways8;
  EXPECT_EQ(DriverRecordsInterleavedPairs(&e), 1);
  AudioConfigGlobals().ProgramOptionByte = 0x10;
  EXPECT_EQ(DriverRecordsInterleavedPairs(&e), 0);
  e.capability = conf_cap::kMonoPairs;
  EXPECT_EQ(DriverRecordsInterleavedPairs(&e), 1);
}

}  // namespace
}  // namespace pdx::testing
