// The shared inline operations of the environment, event and drawing types.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_config_fixture.h"
#include "environment/inline_operations.h"
#include "song/event.h"

namespace pdx::testing {
namespace {

using namespace conf_kind;

class InlineOperationsTest : public AudioConfigFixture {};

TEST_F(InlineOperationsTest, ChannelStripRecordStaysInsideItsBlock) {
  // Exactly the block and a guard behind it.
  std::vector<std::uint8_t> record(audio_object::kBlockSize + 80, 0xA5);
  InitChannelStripRecord(record.data());
  EXPECT_EQ(ReadBlockSize(record.data()), 954u);
  EXPECT_EQ(record[env_offset::kType], 17);
  EXPECT_EQ(record[100], 0);
  EXPECT_EQ(record[891], 0xA5) << "the type data before the display state is not the header's";
  for (int i = 892; i < 954; ++i) EXPECT_EQ(record[static_cast<std::size_t>(i)], 0) << i;
  for (std::size_t i = 954; i < record.size(); ++i) EXPECT_EQ(record[i], 0xA5) << i;
}

TEST_F(InlineOperationsTest, MarkingAnObjectsNodes) {
  ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  for (int i = 0; i < 4; ++i) ASSERT_NE(Put(Top(), 64, i), nullptr);
  ASSERT_NE(Put(Top(), 72, 1), nullptr);
  const std::int32_t pair = ObjectOn(72, 1);
  EXPECT_EQ(MarkObjectNodes(pair, 64), Channel(64, 3)) << "the kind with bit 3 toggled matches";
  EXPECT_EQ(Channel(72, 1)->WorkMark(), 1);
  EXPECT_EQ(Channel(64, 2)->WorkMark(), 1);
  EXPECT_EQ(Channel(64, 1)->WorkMark(), 0);
  ClearConfigWorkMarks();
  EXPECT_EQ(MarkObjectNodes(pair, 65), Channel(72, 1)) << "another kind: looked at, not marked";
  EXPECT_EQ(Channel(72, 1)->WorkMark(), 0);
  const std::int32_t mono = ObjectOn(64, 0);  // (objects move the song's blocks)
  EXPECT_EQ(MarkObjectNodes(mono, -1), Channel(64, 0));
  EXPECT_EQ(Channel(64, 0)->WorkMark(), 1);
  const std::int32_t instrument = Make(kEnvInstrument);
  EXPECT_EQ(MarkObjectNodes(instrument, -1), nullptr);
}

TEST_F(InlineOperationsTest, FieldsAndPositions) {
  std::uint8_t word[4];
  base::StoreBE32(word, 0xFFC00000u | 0x12345);
  SetField22(word, 0x3ABCDE);
  EXPECT_EQ(base::LoadBE32(word), 0xFFC00000u | 0x3ABCDE);
  SetField22(word, 0xFFFFFFFF);
  EXPECT_EQ(base::LoadBE32(word), 0xFFFFFFFFu);

  std::uint16_t out[4];
  const std::uint16_t a[4] = {0, 1, 0xFFFF, 0xFFFF};
  const std::uint16_t b[4] = {0, 0, 0, 1};
  AddPositions(out, a, b);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0);

  EXPECT_EQ(GetAudioFileEntry(3), nullptr);
  EXPECT_EQ(GetAudioFileEntry(0x8000), nullptr);
  EXPECT_EQ(GetAudioFileEntry(-4), nullptr);
}

TEST_F(InlineOperationsTest, EventParts) {
  std::vector<std::uint8_t> buffer(160, 0xA5);
  InitAudioLaunchEvent(buffer);
  auto* launch = reinterpret_cast<CEv*>(buffer.data());
  EXPECT_TRUE(launch->IsAudioLaunch());
  EXPECT_EQ(base::LoadBE32(buffer.data() + 132), 0u);
  EXPECT_EQ(base::LoadBE32(buffer.data() + 136), 0u);
  // A record that ends with the launch's five parts keeps nothing behind.
  std::vector<std::uint8_t> exact(80 + 16, 0xA5);
  InitAudioLaunchEvent(std::span<std::uint8_t>(exact.data(), 80));
  EXPECT_EQ(exact[80], 0xA5);
  SetExtensionLow3(launch, 0x0F);
  EXPECT_EQ(launch[2].bytes[4] & 0x07, 0x07);
  CEv single[2];
  single[0].Init(1);
  single[1].InitEndMarker();
  const CEv copy = single[1];
  SetExtensionLow3(single, 5);
  EXPECT_EQ(std::memcmp(&copy, &single[1], sizeof copy), 0) << "no second extension part";
  CEv parts[5];
  InitLaunchParts(parts, 38400, 0);
  EXPECT_EQ(parts[0].GetStatus(), 36);
  EXPECT_EQ(parts[0].bytes[11], 0xF0);
  CEv sysex;
  InitSysExEvent(&sysex);
  EXPECT_EQ(sysex.GetExtType(), 0x88);
  EXPECT_EQ(LaunchTarget(launch), nullptr) << "an audio launch has no sequence";
}

TEST_F(InlineOperationsTest, RecordNames) {
  std::vector<std::uint8_t> entry(690, 0xA5);
  SetRecordName(entry.data(), "Move Region");
  EXPECT_STREQ(reinterpret_cast<const char*>(entry.data() + 38), "Move Region");
  EXPECT_EQ(entry[165], 0);
  EXPECT_EQ(entry[166], 0);
  EXPECT_EQ(base::LoadBE16(entry.data() + 178), 11);
  EXPECT_EQ(base::LoadBE16(entry.data() + 180), 'M');
  const std::string long_name(300, 'x');
  SetRecordName(entry.data(), long_name.c_str());
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(entry.data() + 38)), 127u);
  EXPECT_EQ(base::LoadBE16(entry.data() + 178), 127);
}

TEST_F(InlineOperationsTest, ColoursAndHolders) {
  DrawingServices& d = InlineDrawingServices();
  ColourRecord current{0.5f, 0.25f, 0.75f, 1.0f};
  d.CurrentColour = [&](ColourRecord* r) {
    *r = current;
    return true;
  };
  ColourRecord saved{};
  SaveColour(&saved);
  EXPECT_EQ(saved.green, 0.25f);
  ColourPair window{{1, 1, 1, 1}, {0, 0, 0, 1}};
  bool background_ok = false;
  d.WindowColours = [&] { return window; };
  d.SetForeground = [&](const ColourRecord& c) {
    window.foreground = c;
    return true;
  };
  d.SetBackground = [&](const ColourRecord& c) {
    if (background_ok) window.background = c;
    return background_ok;
  };
  ColourPair before{};
  EXPECT_FALSE(WithColours(&before, ColourRecord{0.1f, 0, 0, 1}, ColourRecord{0.2f, 0, 0, 1}));
  EXPECT_EQ(window.foreground.red, 1.0f) << "the foreground is restored";
  background_ok = true;
  EXPECT_TRUE(WithColours(&before, ColourRecord{0.1f, 0, 0, 1}, ColourRecord{0.2f, 0, 0, 1}));
  EXPECT_EQ(before.foreground.red, 1.0f);
  EXPECT_EQ(window.background.red, 0.2f);

  std::vector<std::int32_t> released;
  std::vector<std::int32_t> redrawn;
  d.ReleaseContext = [&](std::int32_t c) { released.push_back(c); };
  d.ContextExists = [](std::int32_t c) { return c != 9; };
  d.RedrawCounters = [] { return std::make_pair(3, 3); };
  d.RedrawWindowParts = [&](std::int32_t parts) { redrawn.push_back(parts); };
  { DrawingContextHolder gone(9); }
  { WindowDrawingContextHolder window_holder(4); }
  EXPECT_EQ(released, std::vector<std::int32_t>{4});
  EXPECT_EQ(redrawn, std::vector<std::int32_t>{1280});
  COverlayImageItem item;
  EXPECT_EQ(item.scale(), 1.0);
  EXPECT_TRUE(item.visible());
  MixerStripList list;
  list.strips = {1, 2};
  list.dirty = 0;
  InitMixerStripList(list);
  EXPECT_EQ(list.dirty, 1);
  EXPECT_TRUE(list.strips.empty());
  FreeMixerStripList(list);
}

}  // namespace
}  // namespace pdx::testing
