#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "event_path_fixture.h"
#include "realtime/instrument_processing.h"
#include "song/clock.h"
#include "song/song_memory.h"

namespace pdx::testing {
namespace {

using namespace env_data;

class InstrumentProcessing : public EventPathFixture {
 protected:
  void SetUp() override {
    EventPathFixture::SetUp();
    out_ = Make(kEnvMonitor);
    inst_ = Make(kEnvInstrument, out_);
  }
  // Plays an event through the instrument; what came out, in order.
  std::vector<CEv> Play(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    const std::size_t before = Monitored(out_).size();
    auto e = Channel(status, d1, d2);
    const CEv original = e.parts[0];
    Env().DispatchBudget = 400;
    DispatchEventToObject(e.get(), Obj(inst_));
    EXPECT_EQ(std::memcmp(e.parts[0].bytes, original.bytes, 16), 0) << "the event is restored";
    std::vector<CEv> all = Monitored(out_);
    return std::vector<CEv>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }
  // Gives the object a bank-message list: per bank, the given messages.
  void DefineBanks(std::int32_t ref, const std::vector<std::pair<int, CEv>>& messages) {
    CInstCommon* o = Obj(ref);
    const auto n = static_cast<std::int32_t>(messages.size());
    ASSERT_EQ(SongMemInsert(o->BlockEnd(), 16 * (n + 1)), 0);
    o = Obj(ref);
    auto* list = reinterpret_cast<CEv*>(o->BlockEnd());
    for (std::int32_t i = 0; i < n; ++i) {
      list[i] = messages[static_cast<std::size_t>(i)].second;
      list[i].SetPosition(
          MakeClock(kSongStartTicks + 256 * messages[static_cast<std::size_t>(i)].first, 0));
    }
    list[n].InitEndMarker();
    o->SetU8(env_offset::kFlags, o->Flags() | kEnvFlagDefinitionList);
  }
  std::int32_t out_ = 0;
  std::int32_t inst_ = 0;
};

TEST_F(InstrumentProcessing, NotesTakeTheInstrumentsSettings) {
  struct Case {
    std::int8_t key_low, key_high, vel_low, vel_high, transpose, vel_offset, channel;
    std::uint8_t status, note, velocity;
    bool passes;
    std::uint8_t out_status, out_note, out_velocity;
  };
  const Case cases[] = {
      // channel given to every channel message
      {0, 127, 0, 127, 0, 0, 4, 0x90, 60, 100, true, 0x94, 60, 100},
      // key limits 36..60: note 61 is dropped
      {36, 60, 0, 127, 0, 0, -1, 0x90, 61, 100, false, 0, 0, 0},
      {36, 60, 0, 127, 0, 0, -1, 0x80, 36, 0, true, 0x80, 36, 0},
      // transposition folds by octaves: 120 + 24 = 144 -> 132 -> 120
      {0, 127, 0, 127, 24, 0, -1, 0x91, 120, 64, true, 0x91, 120, 64},
      {0, 127, 0, 127, -7, 0, -1, 0x91, 3, 64, true, 0x91, 8, 64},
      // velocity offset is kept between 1 and 127
      {0, 127, 0, 127, 0, -20, -1, 0x90, 60, 10, true, 0x90, 60, 1},
      {0, 127, 0, 127, 0, 50, -1, 0x90, 60, 100, true, 0x90, 60, 127},
      // velocity limits; a note-on with velocity 0 is not tested
      {0, 127, 20, 90, 0, 0, -1, 0x90, 60, 95, false, 0, 0, 0},
      {0, 127, 20, 90, 0, 5, -1, 0x90, 60, 0, true, 0x90, 60, 0},
      // polyphonic pressure is a note message too
      {0, 127, 0, 127, 12, 0, 2, 0xA0, 60, 30, true, 0xA2, 72, 30},
  };
  for (const Case& c : cases) {
    CInstCommon* o = Obj(inst_);
    o->SetS8(kKeyLimitLow, c.key_low);
    o->SetS8(kKeyLimitHigh, c.key_high);
    o->SetS8(kVelocityLimitLow, c.vel_low);
    o->SetS8(kVelocityLimitHigh, c.vel_high);
    o->SetS8(kTransposition, c.transpose);
    o->SetS8(kVelocityOffset, c.vel_offset);
    o->SetS8(kChannel, c.channel);
    o->SetU32(kChangeFlags, 0);
    const std::vector<CEv> out = Play(c.status, c.note, c.velocity);
    SCOPED_TRACE(int(c.note));
    ASSERT_EQ(out.size(), c.passes ? 1u : 0u);
    // The last status is kept even for a dropped note.
    EXPECT_EQ(o->U8(kLastStatus), c.status);
    EXPECT_EQ(o->U32(kChangeFlags), 0x800u);
    if (!c.passes) continue;
    EXPECT_EQ(out[0].GetStatus(), c.out_status);
    EXPECT_EQ(out[0].GetMB1(), c.out_note);
    EXPECT_EQ(out[0].GetData2(), c.out_velocity);
  }
}

TEST_F(InstrumentProcessing, LiveCopiesOfProgramBankAndControllers) {
  CInstCommon* o = Obj(inst_);
  // The song's seven instrument controllers: 7, 10, 1, ...
  const std::int8_t numbers[7] = {7, 10, 1, 11, 91, 93, 74};
  for (int i = 0; i < 7; ++i) song_->SetByte(354 + i, static_cast<std::uint8_t>(numbers[i]));
  o->SetU32(kChangeFlags, 0);
  Play(0xB0, 10, 32);
  EXPECT_EQ(o->U16(kControllerSlots + 2), 32 * 256);
  EXPECT_EQ(o->U32(kChangeFlags), 0x800u | 0x2u);
  // The same value again is no change.
  o->SetU32(kChangeFlags, 0);
  Play(0xB0, 10, 32);
  EXPECT_EQ(o->U32(kChangeFlags), 0x800u);
  Play(0xB0, 0, 3);
  Play(0xB0, 32, 4);
  EXPECT_EQ(o->U8(kBankMsb), 3);
  EXPECT_EQ(o->U8(kBankLsb), 4);
  Play(0xC0, 0, 0x45);
  EXPECT_EQ(o->U16(kProgram), 0x8000 | 0x45);
  EXPECT_EQ(o->U32(kChangeFlags) & 0x300u, 0x300u);
  // Live automation recording that takes the value leaves the slot alone.
  Seq().WriteLiveAutomation = [](CInstCommon*, std::int32_t, std::int32_t) { return true; };
  Play(0xB0, 7, 1);
  EXPECT_EQ(o->U16(kControllerSlots), 100 * 256);
}

TEST_F(InstrumentProcessing, BankMessagesReplaceABankSelect) {
  // Bank 2's messages lie between ticks 38912 and 39167.
  auto bank2a = Channel(0xB0, 0, 80).parts[0];
  auto bank2b = Channel(0xC0, 0, 17).parts[0];
  auto bank3 = Channel(0xB0, 0, 81).parts[0];
  bank2b.SetSelected(true);
  DefineBanks(inst_, {{2, bank2a}, {2, bank2b}, {3, bank3}});
  Obj(inst_)->SetS8(kChannel, 5);
  EXPECT_TRUE(Play(0xB0, 0, 9).empty());  // controller 0 goes nowhere
  const std::vector<CEv> out = Play(0xB0, 32, 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].GetStatus(), 0xB5);
  EXPECT_EQ(out[0].GetData2(), 80);
  EXPECT_EQ(out[1].GetStatus(), 0xC5);
  EXPECT_EQ(out[1].GetData2(), 17);
  EXPECT_FALSE(out[1].IsSelected());
  // The stored list itself is unchanged.
  const auto* stored = reinterpret_cast<const CEv*>(Obj(inst_)->BlockEnd());
  EXPECT_EQ(stored[1].GetStatus(), 0xC0);
  EXPECT_TRUE(stored[1].IsSelected());
  EXPECT_TRUE(Play(0xB0, 32, 7).empty());  // a bank without messages sends nothing
}

TEST_F(InstrumentProcessing, MultiInstrumentBankTranslation) {
  const std::int32_t multi = Make(kEnvMultiInstrument, out_);
  inst_ = multi;
  struct Case {
    std::int8_t mode;
    std::uint8_t bank;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> sent;  // (status, value) / CC number
  };
  auto cc = [](std::uint8_t n, std::uint8_t v) { return std::make_pair(n, v); };
  const Case cases[] = {
      {9, 5, {cc(31, 64), cc(0xC0, 5), cc(31, 0)}},
      {4, 3, {cc(0xC0, 127)}},
      {4, 10, {cc(0xC0, 117)}},
      {11, 12, {cc(0, 84), cc(32, 5)}},
      {10, 6, {cc(0, 84), cc(32, 0)}},
      {1, 7, {cc(0, 7), cc(32, 0)}},
      {3, 9, {cc(0, 9)}},
      {5, 1, {cc(32, 33)}},
      {12, 45, {cc(0, 126), cc(32, 0)}},
      {14, 73, {cc(0, 63), cc(32, 67)}},
      {14, 80, {cc(32, 80)}},  // beyond the table: unchanged
      {2, 4, {cc(32, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Obj(multi)->SetS8(kBankSelectMode, c.mode);
    const std::vector<CEv> out = Play(0xB0, 32, c.bank);
    ASSERT_EQ(out.size(), c.sent.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (c.sent[i].first == 0xC0) {
        EXPECT_EQ(out[i].GetStatus(), 0xC0);
        EXPECT_EQ(out[i].GetMB1(), 0);
      } else {
        EXPECT_EQ(out[i].GetStatus(), 0xB0);
        EXPECT_EQ(out[i].GetMB1(), c.sent[i].first);
      }
      EXPECT_EQ(out[i].GetData2(), c.sent[i].second);
    }
  }
  // Controller 0 is absorbed; other controllers pass with the channel.
  Obj(multi)->SetS8(kBankSelectMode, 1);
  Obj(multi)->SetS8(kChannel, 9);
  EXPECT_TRUE(Play(0xB0, 0, 1).empty());
  const std::vector<CEv> volume = Play(0xB3, 7, 90);
  ASSERT_EQ(volume.size(), 1u);
  EXPECT_EQ(volume[0].GetStatus(), 0xB9);
}

TEST_F(InstrumentProcessing, BankNumbersAreFoundFromTranslatedPairs) {
  CEv pair[3];
  auto set = [&](std::uint8_t msb, std::uint8_t lsb) {
    pair[0] = Channel(0xB0, 0, msb).parts[0];
    pair[1] = Channel(0xB0, 32, lsb).parts[0];
    pair[2].InitEndMarker();
  };
  set(7, 0);
  EXPECT_EQ(FindBankNumber(1, pair), 7);
  set(9, 55);
  EXPECT_EQ(FindBankNumber(3, pair), 9);  // mode 3 sends one message only
  set(84, 5);
  EXPECT_EQ(FindBankNumber(11, pair), 12);
  set(99, 99);
  EXPECT_EQ(FindBankNumber(1, pair), -1);
  pair[1].SetStatus(0xB1);  // the second must be on channel 1
  EXPECT_EQ(FindBankNumber(1, pair), -1);
}

TEST_F(InstrumentProcessing, AutomationPlaybackSetsControllerSlots) {
  song_->SetByte(354 + 3, 74);
  auto e = Channel(0xB0, 74, 12);
  Obj(inst_)->SetU32(kChangeFlags, 0);
  SetInstrumentControllerValue(e.get(), inst_, 0);
  EXPECT_EQ(Obj(inst_)->U16(kControllerSlots + 6), 12 * 256);
  EXPECT_EQ(Obj(inst_)->U32(kChangeFlags), 1u << 3);
  Seq().AutomationTakesValue = [](CInstCommon*) { return true; };
  auto f = Channel(0xB0, 74, 13);
  SetInstrumentControllerValue(f.get(), inst_, 1);
  EXPECT_EQ(Obj(inst_)->U16(kControllerSlots + 6), 12 * 256);
}

}  // namespace
}  // namespace pdx::testing
