// Handlers of the keyboard, arpeggiator, voice limiter, chord memoriser and
// monitor objects, and the field texts of their parameters.
#include "song/object_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/song/song_fixture.h"
#include "song/song_engine_state.h"

namespace pdx::testing {
namespace {

using base::LoadBES16;
using base::StoreBES16;

class ObjectHandlersTest : public SongFixture {
 protected:
  std::vector<std::uint8_t> object_ = std::vector<std::uint8_t>(1024, 0xEE);
  std::uint8_t* obj() { return object_.data(); }
};

TEST_F(ObjectHandlersTest, CreationDefaults) {
  ChordMemoriserDefaults(obj());
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(obj()[676 + 14 * i], 1) << i;
    EXPECT_EQ(LoadBES16(obj() + 676 + 14 * i + 2), 0) << i;
    EXPECT_EQ(obj()[676 + 14 * i + 1], 0xEE) << "the other bytes are left alone";
  }
  EXPECT_EQ(obj()[670], 48);
  EXPECT_EQ(obj()[671], 72);
  EXPECT_EQ(obj()[672], 7);

  VoiceLimiterDefaults(obj());
  EXPECT_EQ(obj()[672], 16);
  EXPECT_EQ(obj()[673], 1);
  ArpeggiatorDefaults(obj());
  const std::vector<std::uint8_t> arp(obj() + 672, obj() + 678);
  EXPECT_EQ(arp, (std::vector<std::uint8_t>{0, 127, 7, 0, 7, 1}));
  EXPECT_EQ(obj()[670], 0);
  EXPECT_EQ(obj()[682], 1);
  KeyboardDefaults(obj());
  EXPECT_EQ(obj()[689], 'P');
  EXPECT_EQ(obj()[706], 3);
}

TEST_F(ObjectHandlersTest, ChordMemoriserNeedsEditMode2) {
  ChordMemoriserDefaults(obj());
  obj()[676 + 14 * 11 + 12] = 0x55;
  std::vector<std::int32_t> queue_commands;
  Engine().Hooks.MidiInputQueueCommand = [&](std::int32_t a) { queue_commands.push_back(a); };
  ObjectHandlerState& s = SongEngine().ObjectHandlers;
  s.EditMode = 1;
  EXPECT_EQ(ChordMemoriserMakeCurrent(obj()), 0);
  EXPECT_EQ(s.CurrentChordMemoriser, nullptr);
  s.EditMode = 2;
  s.ChordWord = 9;
  EXPECT_EQ(ChordMemoriserMakeCurrent(obj()), 1);
  EXPECT_EQ(s.CurrentChordMemoriser, obj());
  EXPECT_EQ(s.ChordKeys[11][12], 0x55);
  EXPECT_EQ(s.ChordWord, 0);
  EXPECT_EQ(s.ChordHalf, 65535);
  EXPECT_EQ(queue_commands, std::vector<std::int32_t>{4711});
  ResetEditModeState();
  EXPECT_EQ(s.EditMode, 0);
}

TEST_F(ObjectHandlersTest, DivisionTexts) {
  const struct {
    std::int8_t index;
    const char* text;
  } cases[] = {{0, "  1/0"},  {1, "  1/1"},  {4, "  1/4"},  {10, " 1/16"}, {19, "1/128"},
               {25, "1/512"}, {27, "1/768"}, {28, "  1/0"}, {-3, "  1/0"}};
  for (const auto& c : cases) {
    char text[kFieldTextSize];
    const auto byte = static_cast<std::uint8_t>(c.index);
    DivisionText(&byte, text);
    EXPECT_STREQ(text, c.text) << int{c.index};
  }
  char text[kFieldTextSize];
  DivisionFieldText(10, text);
  EXPECT_STREQ(text, " 1/16");
  DivisionFieldText(0, text);
  EXPECT_STREQ(text, "Off") << "an untranslated key shows without its mark";
  OffOrValueFieldText(0, text);
  EXPECT_STREQ(text, "Off");
  OffOrValueFieldText(5, text);
  EXPECT_STREQ(text, "4") << "shown as value - 1";
  EXPECT_STREQ(ConcatTexts("a", "b", nullptr, "d"), "abd");
}

TEST_F(ObjectHandlersTest, OldKeyboardsAreReportedOnce) {
  obj()[706] = 2;
  std::vector<std::int32_t> keys;
  Engine().Hooks.DrawKeyboardKeys = [&](std::int32_t n, std::int32_t, std::int32_t) {
    keys.push_back(n);
  };
  StoreBES16(obj(), 812);
  EXPECT_EQ(KeyboardDraw(0, 0, obj()), 1);
  EXPECT_TRUE(AlertMessages().empty()) << "a keyboard of 812 bytes is current";
  StoreBES16(obj(), 700);
  KeyboardDraw(0, 0, obj());
  KeyboardDraw(0, 0, obj());
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Old style keyboard."});
  EXPECT_EQ(keys, (std::vector<std::int32_t>{24, 24, 24}));
}

TEST_F(ObjectHandlersTest, KeyboardClicksDoNotNest) {
  std::int32_t content[4] = {10, 20, 300, 200};
  Engine().Hooks.WindowContentRect = [&](std::int32_t* r) {
    for (int i = 0; i < 4; ++i) r[i] = content[i];
  };
  std::vector<std::uint32_t> posts;
  Engine().Hooks.PostWindowCmd2 = [&](std::uint32_t code, UMsgWord, UMsgWord v) {
    posts.push_back(code * 1000 + static_cast<std::uint32_t>(v.value));
  };
  int tracked = 0;
  Engine().Hooks.TrackKeyboardMouse = [&](std::uint8_t* o) {
    ++tracked;
    EXPECT_EQ(KeyboardClick(o), 1) << "a click inside a click returns at once";
  };
  EXPECT_EQ(KeyboardClick(obj()), 1);
  EXPECT_EQ(tracked, 1);
  EXPECT_EQ(posts, std::vector<std::uint32_t>{141128});
  EXPECT_EQ(LoadBES16(obj() + 670), 14);
  EXPECT_EQ(LoadBES16(obj() + 672), 24);
  EXPECT_EQ(SongEngine().ObjectHandlers.KeyboardClickCount, -1);
  EXPECT_EQ(SongEngine().ObjectHandlers.KeyboardNoteSender, &KeyboardSendNote);

  std::vector<std::int32_t> sent;
  Engine().Hooks.SendEventToObject =
      [&](std::int32_t, std::int32_t sender, const void*, std::int32_t, std::int32_t status,
          std::int32_t d1, std::int32_t d2, std::int32_t flags, std::int32_t mode,
          std::int32_t cable) { sent = {sender, status, d1, d2, flags, mode, cable}; };
  KeyboardSendNote(3, 60, 100);
  EXPECT_EQ(sent, (std::vector<std::int32_t>{0, 0x93, 60, 100, 1, 0, -1}));

  SongEngine().ObjectHandlers.KeyboardClickLimit = 400;
  EXPECT_EQ(KeyboardClick(obj()), 0) << "a window too narrow";
}

TEST_F(ObjectHandlersTest, TheMonitorDrawsWhatItReceived) {
  std::vector<std::uint32_t> posts;
  Engine().Hooks.PostWindowCmd2 = [&](std::uint32_t code, UMsgWord, UMsgWord v) {
    posts.push_back(static_cast<std::uint32_t>(v.value));
    EXPECT_EQ(code, 141u);
  };
  std::vector<std::int32_t> drawn;
  Engine().Hooks.DrawMonitorValue = [&](std::uint8_t*, std::int32_t v, bool flag) {
    drawn.push_back(flag ? -v : v);
  };
  StoreBES16(obj() + 670, 5);
  StoreBES16(obj() + 672, 6);
  SongEngine().ObjectHandlers.CurrentMonitor = obj();
  StoreBES16(obj() + 708, 40);
  StoreBES16(obj() + 710, 40);
  MonitorDraw(obj(), 100, 200, false);
  EXPECT_TRUE(drawn.empty());
  EXPECT_TRUE(posts.empty()) << "equal indexes: nothing to draw";

  // Three values across the ring's end.
  obj()[712 + 98] = 30;
  obj()[712 + 99] = 0x80 | 90;
  obj()[712 + 0] = 7;
  StoreBES16(obj() + 710, 98);
  StoreBES16(obj() + 708, 1);
  MonitorDraw(obj(), 100, 200, false);
  EXPECT_EQ(drawn, (std::vector<std::int32_t>{30, -90, 7}));
  EXPECT_EQ(posts, std::vector<std::uint32_t>{(7u << 16) | 90u});
  EXPECT_EQ(LoadBES16(obj() + 710), 1) << "read up to the write index";
  EXPECT_EQ(LoadBES16(obj() + 670), 5) << "the rectangle is put back";

  // Damaged indexes stay inside the ring.
  StoreBES16(obj() + 710, -5);
  StoreBES16(obj() + 708, 300);
  drawn.clear();
  MonitorDraw(obj(), 0, 0, false);
  EXPECT_EQ(drawn.size(), 5u);

  posts.clear();
  MonitorDraw(obj(), 0, 0, true);
  EXPECT_EQ(posts, std::vector<std::uint32_t>{127});
}

TEST_F(ObjectHandlersTest, LoweringAGuardedFieldRestartsTheSequencer) {
  std::vector<std::int32_t> commands;
  Engine().Hooks.SendSequencerCommand = [&](std::int32_t c) { commands.push_back(c); };
  obj()[100] = 1;  // the guard two bytes before the field
  obj()[102] = 10;
  FieldSetWithRestart(obj() + 102, 12);
  EXPECT_TRUE(commands.empty());
  FieldSetWithRestart(obj() + 102, 4);
  EXPECT_EQ(commands, std::vector<std::int32_t>{1});
  EXPECT_EQ(obj()[102], 4);
  obj()[100] = 0;
  FieldSetWithRestart(obj() + 102, 1);
  EXPECT_EQ(commands.size(), 1u);
}

}  // namespace
}  // namespace pdx::testing
