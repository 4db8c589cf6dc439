// Key and time signatures: the stored events, the context lookup, adding,
// replacing and removing signatures, normalising meters to bar lines, the
// time insert and cut adjustments, the current-meter record and the score
// helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/song/song_fixture.h"
#include "song/signatures.h"
#include "song/song_engine_state.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/static_data.h"

namespace pdx::testing {
namespace {

std::int64_t Ticks(std::int64_t t) {
  return TicksToClock(t);
}
constexpr std::int64_t kBar = 3840;  // a 4/4 bar
constexpr std::int64_t kStart = 38400;

struct Meter {
  std::int64_t tick;
  std::int32_t numerator;
  std::int32_t denominator;  // index
  std::int32_t bar;
  bool operator==(const Meter&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Meter& m) {
  return os << m.numerator << "/" << m.denominator << "@" << m.tick << " bar " << m.bar;
}

class SignaturesTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    song().SetByte(kSongDivisionSettingByte, 7);  // sixteenths
    SongEditScope edit;
    ResetSignatures();
  }
  std::vector<Meter> Meters(std::int32_t ref = 0) {
    std::vector<Meter> out;
    for (CEv* p = SignatureListEvents(ref); p != nullptr && !p->IsEnd(); p = p->NextMain()) {
      if (IsMeterEvent(p))
        out.push_back({p->GetPosition().High(), MeterNumerator(p), MeterDenominatorIndex(p),
                       MeterBarNumber(p)});
    }
    return out;
  }
  std::vector<std::pair<std::int64_t, int>> Keys(std::int32_t ref = 0) {
    std::vector<std::pair<std::int64_t, int>> out;
    for (CEv* p = SignatureListEvents(ref); p != nullptr && !p->IsEnd(); p = p->NextMain()) {
      if (IsKeySignatureEvent(p)) out.emplace_back(p->GetPosition().High(), KeyCode(p));
    }
    return out;
  }
  SignatureContext Context(std::int64_t tick, std::int32_t* flags = nullptr,
                           std::int32_t sequence = kSongSignatures) {
    SignatureContext c;
    std::int64_t p = Ticks(tick);
    const std::int32_t f = GetSignatureContext(&p, sequence, &c);
    if (flags != nullptr) *flags = f;
    return c;
  }
  std::vector<std::string> Alerts() { return AlertMessages(); }
};

TEST_F(SignaturesTest, ResetGives44AndCMajorWithBarZeroAtTheSongStart) {
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10}}));
  EXPECT_EQ(Keys(), (std::vector<std::pair<std::int64_t, int>>{{0, kCMajorKey}}));
  CEv* meter = SignatureListEvents(0);
  EXPECT_EQ(MeterRequestedPosition(meter), Ticks(kStart));
  EXPECT_FALSE(meter->IsSelected());
  std::int32_t flags = 0;
  const SignatureContext c = Context(kStart, &flags);
  EXPECT_EQ(c.meterAbsPosition, 0);
  EXPECT_EQ(c.barNumber, -10);
  EXPECT_EQ(flags, 0);
  // Bar 0 starts at the song start.
  EXPECT_EQ(c.meterAbsPosition + (0 - c.barNumber) * c.barLength, Ticks(kStart));
  Context(0, &flags);
  EXPECT_EQ(flags, kContextAtMeter | kContextAtKey);
  EXPECT_EQ(c.keyCode, kCMajorKey);
  EXPECT_NE(c.key, nullptr);
  EXPECT_EQ(c.nextMeterPosition, kEndClock);
}

TEST_F(SignaturesTest, AddedMetersSnapToTheBarGridOfTheMeterBefore) {
  struct Case {
    std::int64_t tick;
    std::int32_t numerator, denominator;
    Meter expected;
  };
  const Case cases[] = {
      // 100 ticks into bar 2 snaps back to bar 2.
      {kStart + 2 * kBar + 100, 3, 2, {kStart + 2 * kBar, 3, 2, 2}},
      // 2000 ticks past a bar line: the next bar line is nearer.
      {kStart + 2000, 6, 3, {kStart + kBar, 6, 3, 1}},
      // 1000 ticks past: back to the bar line.
      {kStart + 1000, 6, 3, {kStart, 6, 3, 0}},
      {kStart + 5 * kBar, 7, 3, {kStart + 5 * kBar, 7, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    ResetSignatures();
    CEv* added = AddMeter(0, Ticks(c.tick), c.numerator, c.denominator, 0, 0, false);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(IsMeterEvent(added));
    EXPECT_TRUE(added->IsSelected());
    // The requested position keeps where the meter was put.
    EXPECT_EQ(MeterRequestedPosition(added), Ticks(c.tick));
    EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10}, c.expected}));
  }
  // Re-normalising snaps from the requested position, not from the bar line.
  ResetSignatures();
  AddMeter(0, Ticks(kStart + 2 * kBar + 100), 3, 2, 0, 0, false);
  NormalizeSignatures(0, false, true);
  EXPECT_EQ(Meters().back(), (Meter{kStart + 2 * kBar, 3, 2, 2}));
}

TEST_F(SignaturesTest, FollowingMetersAreRenumberedOnTheirOwnGrid) {
  AddMeter(0, Ticks(kStart + 2 * kBar), 3, 2, 0, 0, false);
  // Two 3/4 bars after bar 2, plus a little.
  AddMeter(0, Ticks(kStart + 2 * kBar + 2 * 2880 + 300), 4, 2, 0, 0, false);
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10},
                                          {kStart + 2 * kBar, 3, 2, 2},
                                          {kStart + 2 * kBar + 2 * 2880, 4, 2, 4}}));
  const SignatureContext in_three = Context(kStart + 2 * kBar + 3000);
  EXPECT_EQ(in_three.numerator, 3);
  EXPECT_EQ(in_three.barNumber, 2);
  EXPECT_EQ(in_three.barLength, Ticks(2880));
  EXPECT_EQ(in_three.nextMeterPosition, Ticks(kStart + 2 * kBar + 2 * 2880));
}

TEST_F(SignaturesTest, RedundantMetersDisappear) {
  // Equal to the meter before it.
  EXPECT_EQ(AddMeter(0, Ticks(kStart + 2 * kBar), 4, 2, 0, 0, false), nullptr);
  EXPECT_EQ(Meters().size(), 1u);
  // Two meters snapped onto the same bar: the later one goes.
  ASSERT_NE(AddMeter(0, Ticks(kStart + 2 * kBar), 3, 2, 0, 0, false), nullptr);
  EXPECT_EQ(AddMeter(0, Ticks(kStart + 2 * kBar + 200), 6, 3, 0, 0, false), nullptr);
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10}, {kStart + 2 * kBar, 3, 2, 2}}));
  // A meter exactly at another replaces it.
  ASSERT_NE(AddMeter(0, Ticks(kStart + 2 * kBar), 5, 2, 0, 0, false), nullptr);
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10}, {kStart + 2 * kBar, 5, 2, 2}}));
  // At the song start the first meter is replaced and placed before it.
  ASSERT_NE(AddMeter(0, Ticks(kStart), 3, 2, 0, 0, false), nullptr);
  EXPECT_EQ(Meters().front(), (Meter{kStart - 13 * 2880, 3, 2, -13}));
  // With keep, normalising sorts nothing and deletes nothing.
  EXPECT_EQ(NormalizeSignatures(0, true, false), 1);
}

TEST_F(SignaturesTest, AMeterThatWouldSnapBeforeTheMeterBeforeItIsDropped) {
  // 3/4 asked for just past the middle of bar 1 snaps forward to bar 2.
  ASSERT_NE(AddMeter(0, Ticks(kStart + kBar + 1921), 3, 2, 0, 0, false), nullptr);
  // 1/16 asked for a little later comes before it and snaps to bar 2 too.
  // On the sixteenth grid the 3/4's own request then lies seven sixteenths
  // before bar 2: it may not go in front of its predecessor, so it goes.
  ASSERT_NE(AddMeter(0, Ticks(kStart + kBar + 1960), 1, 4, 0, 0, false), nullptr);
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10}, {kStart + 2 * kBar, 1, 4, 2}}));
}

TEST_F(SignaturesTest, KeySignaturesAreAddedReplacedAndDeduplicated) {
  CEv* g = AddKeySignature(0, Ticks(kStart + kBar), 8, false, true);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->IsSelected());
  EXPECT_EQ(g->bytes[12], 0);
  EXPECT_EQ(Context(kStart + kBar + 10).keyCode, 8);
  EXPECT_EQ(Context(kStart + kBar - 10).keyCode, kCMajorKey);
  // The same key again later disappears.
  EXPECT_EQ(AddKeySignature(0, Ticks(kStart + 3 * kBar), 8, false, false), nullptr);
  // A key exactly at another replaces it.
  ASSERT_NE(AddKeySignature(0, Ticks(kStart + kBar), 2, false, false), nullptr);
  // At or before the song start it replaces every key there and lies at 0.
  ASSERT_NE(AddKeySignature(0, Ticks(20000), 9, false, false), nullptr);
  EXPECT_EQ(Keys(), (std::vector<std::pair<std::int64_t, int>>{{0, 9}, {kStart + kBar, 2}}));
  const SignatureContext c = Context(kStart);
  EXPECT_EQ(c.keyCode, 9);
  EXPECT_EQ(c.nextKeyPosition, Ticks(kStart + kBar));
}

TEST_F(SignaturesTest, WithoutRoomReplacedSignaturesStay) {
  AddMeter(0, Ticks(kStart + 2 * kBar), 3, 2, 0, 0, false);
  AddKeySignature(0, Ticks(kStart + 2 * kBar), 5, false, false);
  const std::vector<Meter> meters = Meters();
  const std::vector<std::pair<std::int64_t, int>> keys = Keys();
  ASSERT_EQ(ins(song().UsedEnd(), static_cast<std::int32_t>(Room()) - 8), 0);
  // Each would replace the signature at its position; refused, nothing is lost.
  EXPECT_EQ(AddMeter(0, Ticks(kStart + 2 * kBar), 6, 3, 0, 0, false), nullptr);
  EXPECT_EQ(AddMeter(0, Ticks(kStart), 2, 2, 0, 0, false), nullptr);
  EXPECT_EQ(AddKeySignature(0, Ticks(kStart + 2 * kBar), 9, false, false), nullptr);
  EXPECT_EQ(AddKeySignature(0, 0, 8, false, false), nullptr);
  EXPECT_EQ(Meters(), meters);
  EXPECT_EQ(Keys(), keys);
}

TEST_F(SignaturesTest, ContextLengthsAndPulses) {
  struct Case {
    std::int32_t numerator, denominator;
    std::int64_t beat, bar, pulse;
  };
  const Case cases[] = {{6, 3, 480, 2880, 1440},
                        {7, 3, 480, 3360, 960},
                        {1, 3, 480, 480, 480},
                        {3, 2, 960, 2880, 960},
                        {5, 4, 240, 1200, 960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.numerator << "/" << c.denominator);
    ResetSignatures();
    ASSERT_NE(AddMeter(0, Ticks(kStart + kBar), c.numerator, c.denominator, 0, 0, false), nullptr);
    std::int32_t flags = 0;
    const SignatureContext s = Context(kStart + kBar, &flags);
    EXPECT_EQ(flags & kContextAtMeter, kContextAtMeter);
    EXPECT_EQ(s.beatLength, Ticks(c.beat));
    EXPECT_EQ(s.barLength, Ticks(c.bar));
    EXPECT_EQ(s.pulseLength, Ticks(c.pulse));
    EXPECT_EQ(s.divisionLength, Ticks(240)) << "the song's sixteenths";
  }
  // A meter's own division index wins over the song's.
  ResetSignatures();
  AddMeter(0, Ticks(kStart + kBar), 3, 2, 3, 0, false);
  EXPECT_EQ(Context(kStart + kBar).divisionLength, Ticks(480));
}

TEST_F(SignaturesTest, BarQueriesFindTheMeterOfTheBar) {
  std::int64_t p = -5;
  SignatureContext c;
  GetSignatureContext(&p, kSongSignatures, &c);
  EXPECT_EQ(p, 5);
  EXPECT_EQ(c.meterAbsPosition, 0);
  EXPECT_EQ(c.barNumber, -10);
  EXPECT_EQ(c.meterAbsPosition + (5 - c.barNumber) * c.barLength, Ticks(kStart + 5 * kBar));

  AddMeter(0, Ticks(kStart + 2 * kBar), 3, 2, 0, 0, false);
  p = -5;
  GetSignatureContext(&p, kSongSignatures, &c);
  EXPECT_EQ(c.numerator, 3);
  p = -1;
  GetSignatureContext(&p, kSongSignatures, &c);
  EXPECT_EQ(c.numerator, 4);
}

TEST_F(SignaturesTest, ListsThatCannotBeUsed) {
  // A meter whose numerator is 0 is shown as illegal and read as 4/4.
  AddMeter(0, Ticks(kStart + kBar), 3, 2, 0, 0, false);
  for (CEv* p = SignatureListEvents(0); !p->IsEnd(); p = p->NextMain()) {
    if (IsMeterEvent(p) && MeterNumerator(p) == 3) p->bytes[11] = 0;
  }
  const SignatureContext c = Context(kStart + kBar + 10);
  EXPECT_EQ(c.numerator, 4);
  EXPECT_EQ(c.barLength, Ticks(3840));
  EXPECT_EQ(c.meterAbsPosition, Ticks(kStart));
  SetCurrentMeter(Ticks(kStart + kBar + 10));
  EXPECT_EQ(SongEngine().CurrentMeter.barLength, 3840);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Illegal signature(1)", "Illegal signature(2)"}));

  // No list: adding is refused with an alert; lookups use the defaults.
  seqdelete(kTableSignatures, 0);
  EXPECT_EQ(AddMeter(0, Ticks(kStart), 3, 2, 0, 0, false), nullptr);
  EXPECT_EQ(AddKeySignature(0, Ticks(kStart), 3, false, false), nullptr);
  EXPECT_EQ(Alerts().back(), "Could not add Key Signature");
  EXPECT_EQ(Alerts().size(), 4u);
  const SignatureContext d = Context(kStart);
  EXPECT_EQ(d.barNumber, -10);
  EXPECT_EQ(d.keyCode, kCMajorKey);
  EXPECT_EQ(d.key, nullptr);
  // Numerators outside 1-127 make no meter.
  ResetSignatures();
  EXPECT_EQ(AddMeter(0, Ticks(kStart + kBar), 0, 2, 0, 0, false), nullptr);
  EXPECT_EQ(AddMeter(0, Ticks(kStart + kBar), 128, 2, 0, 0, false), nullptr);
  EXPECT_EQ(Meters().size(), 1u);
}

TEST_F(SignaturesTest, SignatureValuesAreStoredByKind) {
  CEv* v = SetSignatureValue(0, Ticks(kStart + kBar), 5, false);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(SignatureValueKind(v), kSignatureValueKindPositive);
  // The same kind at the same position is reused.
  EXPECT_EQ(SetSignatureValue(0, Ticks(kStart + kBar), 7, false), v);
  EXPECT_EQ(SignatureValue(v), 7);
  CEv* negative = SetSignatureValue(0, Ticks(kStart + kBar), -3, false);
  EXPECT_EQ(SignatureValueKind(negative), kSignatureValueKindNegative);
  EXPECT_EQ(SignatureValue(negative), -3);
  // Before the song start becomes the song start.
  EXPECT_EQ(SetSignatureValue(0, Ticks(100), 1, false)->GetPosition(), Ticks(kStart));

  std::int32_t flags = 0;
  SignatureContext c = Context(kStart + kBar, &flags);
  EXPECT_EQ(flags, kContextAtValue56);
  EXPECT_EQ(c.value56, 7);
  EXPECT_EQ(c.value76Position, Ticks(kStart + kBar));

  // A second kind-56 value at the same position goes on normalising.
  CEv* at = SignatureListEvents(0);
  while (!at->IsEnd()) at = at->NextMain();
  ASSERT_EQ(InsertEvents(at->bytes, 1), 0);
  at->SetPositionAndStatus(Ticks(kStart + kBar), 0x70);
  at->SetMB1(kSignatureValueKindPositive);
  NormalizeSignatures(0, false, true);
  int count = 0;
  for (CEv* p = SignatureListEvents(0); !p->IsEnd(); p = p->NextMain()) {
    if (IsSignatureValueEvent(p) && SignatureValueKind(p) == kSignatureValueKindPositive &&
        p->GetPosition() == Ticks(kStart + kBar))
      ++count;
  }
  EXPECT_EQ(count, 1);
}

TEST_F(SignaturesTest, DeletingSelectedSignaturesKeepsTheFirstMeterAndKey) {
  EXPECT_EQ(DeleteSelectedSignatures(kTableSignatures, 0, false), 0);
  AddMeter(0, Ticks(kStart), 3, 2, 0, 0, false);  // becomes the first meter
  AddMeter(0, Ticks(kStart + 4 * 2880), 5, 2, 0, 0, false);
  AddKeySignature(0, 0, 9, false, false);
  AddKeySignature(0, Ticks(kStart + 2 * 2880), 4, false, false);
  for (CEv* p = SignatureListEvents(0); !p->IsEnd(); p = p->NextMain()) p->SetSelected(true);
  std::vector<std::int32_t> posted;
  Engine().Hooks.PostWindowCmd = [&](std::int32_t code) {
    posted.push_back(code);
    return 0;
  };
  EXPECT_EQ(DeleteSelectedSignatures(kTableSignatures, 0, true), 1);
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10}}));
  EXPECT_EQ(Keys(), (std::vector<std::pair<std::int64_t, int>>{{0, kCMajorKey}}));
  CEv* first_meter = SignatureListEvents(0);
  while (!IsMeterEvent(first_meter)) first_meter = first_meter->NextMain();
  EXPECT_EQ(MeterRequestedPosition(first_meter), Ticks(kStart));
  EXPECT_EQ(posted, (std::vector<std::int32_t>{kSignaturesChangedMessage}));
}

TEST_F(SignaturesTest, ShiftingMovesMetersWithTheirRequestedPositions) {
  AddMeter(0, Ticks(kStart + 2 * kBar), 3, 2, 0, 0, false);
  AddKeySignature(0, Ticks(kStart + 2 * kBar), 5, false, false);
  ShiftSignatures(0, Ticks(kStart + kBar), Ticks(kBar));
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10}, {kStart + 3 * kBar, 3, 2, 3}}));
  EXPECT_EQ(Keys().back(), (std::pair<std::int64_t, int>{kStart + 3 * kBar, 5}));
}

TEST_F(SignaturesTest, InsertingTimeAddsAFillerMeterThatKeepsTheFollowingBars) {
  AddMeter(0, Ticks(kStart + 3 * kBar), 3, 2, 0, 0, false);
  responder_.Queue(ScriptedAlertResponder::Answer::Press("Add"));
  // Two beats into 4/4 at the bar line of bar 1.
  InsertSignatureTime(0, Ticks(kStart + kBar), Ticks(kStart + kBar + 1920), false);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("add a 6/4 Signature Change"), std::string::npos) << Alerts()[0];
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10},
                                          {kStart + kBar, 6, 2, 1},
                                          {kStart + kBar + 5760, 4, 2, 2},
                                          {kStart + 3 * kBar + 1920, 3, 2, 3}}));

  // Refused: no filler, and the following meters snap to the 4/4 grid.
  ResetSignatures();
  responder_.Queue(ScriptedAlertResponder::Answer::Press("No"));
  InsertSignatureTime(0, Ticks(kStart + kBar), Ticks(kStart + kBar + 1920), false);
  EXPECT_EQ(Meters(), (std::vector<Meter>{{0, 4, 2, -10}}));

  // Without asking, when the automatic setting says so.
  ResetSignatures();
  Engine().FillerMeterAsk = false;
  Engine().FillerMeterAuto = 1;
  InsertSignatureTime(0, Ticks(kStart + kBar), Ticks(kStart + kBar + 960), false);
  EXPECT_EQ(Meters()[1], (Meter{kStart + kBar, 5, 2, 1}));
  EXPECT_EQ(Alerts().size(), 2u);
  // Whole bars need no filler.
  ResetSignatures();
  InsertSignatureTime(0, Ticks(kStart + kBar), Ticks(kStart + 3 * kBar), false);
  EXPECT_EQ(Meters().size(), 1u);
}

TEST_F(SignaturesTest, InsertingTimeKeepsTheDivisionOfTheMeterItPutsBack) {
  // A 3/4 meter with its own division on bar 2; one beat is inserted just
  // before it. The filler meter goes in in front of the 3/4 meter, which
  // moves in memory; the meter put back behind the filler keeps the
  // division it had.
  Engine().FillerMeterAsk = false;
  Engine().FillerMeterAuto = 1;
  AddMeter(0, Ticks(kStart + 2 * kBar), 3, 2, 5, 0, false);
  InsertSignatureTime(0, Ticks(kStart + 2 * kBar - 960), Ticks(kStart + 2 * kBar), false);
  std::vector<std::pair<std::int64_t, int>> divisions;
  for (CEv* p = SignatureListEvents(0); !p->IsEnd(); p = p->NextMain()) {
    if (IsMeterEvent(p) && MeterNumerator(p) == 3)
      divisions.emplace_back(p->GetPosition().High(), MeterDivisionIndex(p));
  }
  EXPECT_EQ(divisions, (std::vector<std::pair<std::int64_t, int>>{{kStart + 2 * kBar + 960, 5}}));
  EXPECT_EQ(Meters(),
            (std::vector<Meter>{
                {0, 4, 2, -10}, {kStart + kBar, 5, 2, 1}, {kStart + 2 * kBar + 960, 3, 2, 2}}));
}

TEST_F(SignaturesTest, CuttingTimeJoinsTheBarsAroundTheCut) {
  AddMeter(0, Ticks(kStart + 2 * kBar), 3, 2, 0, 0, false);
  AddKeySignature(0, Ticks(kStart + kBar + 1000), 4, false, false);
  responder_.Queue(ScriptedAlertResponder::Answer::Press("Add"));
  // Half of bar 1 goes, with the key signature inside it.
  CutSignatureTime(0, Ticks(kStart + kBar), Ticks(kStart + kBar + 1920), false);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("add a 2/4 Signature Change"), std::string::npos) << Alerts()[0];
  EXPECT_EQ(Meters(),
            (std::vector<Meter>{
                {0, 4, 2, -10}, {kStart + kBar, 2, 2, 1}, {kStart + kBar + 1920, 3, 2, 2}}));
  // The key in force at the cut's end is put back at its start.
  EXPECT_EQ(Keys(),
            (std::vector<std::pair<std::int64_t, int>>{{0, kCMajorKey}, {kStart + kBar, 4}}));
}

TEST(FillerDenominator, LongestNoteThatDividesTheLengthBest) {
  struct Case {
    std::int64_t ticks;
    std::int32_t first, limit, expected;
  };
  const Case cases[] = {{5760, 2, 16, 2},
                        {2880, 2, 16, 2},
                        {1440, 2, 16, 3},
                        {300, 2, 64, 4},  // 60 left by sixteenths and 32nds: the longer wins
                        {300, 2, 1, 2}};  // no candidate: the first index
  for (const Case& c : cases) {
    EXPECT_EQ(FindFillerDenominator(Ticks(c.ticks), c.first, c.limit), c.expected) << c.ticks;
  }
}

TEST_F(SignaturesTest, CurrentMeterRecord) {
  AddMeter(0, Ticks(kStart + 2 * kBar), 6, 3, 0, 0, false);
  SetCurrentMeter(Ticks(kStart + 2 * kBar + 5));
  const CurrentMeterRecord& r = SongEngine().CurrentMeter;
  EXPECT_EQ(r.beatLength, 480);
  EXPECT_EQ(r.barLength, 2880);
  EXPECT_EQ(r.barNumber, 2);
  EXPECT_EQ(r.positionFromSongStart, Ticks(2 * kBar));
  EXPECT_EQ(r.divisionLength, 240);
  SetCurrentMeterByBar(1);
  EXPECT_EQ(r.barLength, 3840);
  SetCurrentMeterByBar(30);
  EXPECT_EQ(r.barLength, 2880);
  // Positions beyond the end look at the last bar before it.
  SetCurrentMeter(Ticks(0x3FFFFFFF));
  EXPECT_EQ(r.barLength, 2880);
  // A stored division index above 12 is reset to 7 on the way.
  CEv* six8 = SignatureListEvents(0);
  while (!IsMeterEvent(six8) || MeterNumerator(six8) != 6) six8 = six8->NextMain();
  six8[2].bytes[11] = 40;
  SetCurrentMeter(Ticks(kStart + 2 * kBar + 5));
  EXPECT_EQ(MeterDivisionIndex(six8), 7);
}

TEST_F(SignaturesTest, SignaturesOfAFolderCountFromItsRegion) {
  // Folder 8 plays in the root folder one bar after the song start and has
  // its own signature list 4 with a 3/4 meter at its bar 1.
  CSeq* root = GetOrCreateSequence(kRootFolderRef);
  ASSERT_NE(root, nullptr);
  root->SetKindFlags(CSeq::kKindFolder);
  CSeq* folder = GetOrCreateSequence(8);
  ASSERT_NE(folder, nullptr);
  folder->SetKindFlags(CSeq::kKindFolder);
  base::StoreBE32(folder->bytes + CSeq::kSignatureRef, 4);
  std::vector<CEv> launch(kMidiLaunchTemplate.begin(), kMidiLaunchTemplate.end());
  launch[0].SetPosition(Ticks(kStart + kBar));
  launch[0].SetLaunchSeq(8);
  ASSERT_NE(AppendEvents(song(), kRootFolderRef, launch), nullptr);
  EXPECT_EQ(SequenceStartOffset(8), Ticks(kBar));
  ASSERT_NE(GetOrCreateSongObject(kTableSignatures, 4, 0), nullptr);
  ASSERT_NE(AddMeter(4, Ticks(kStart), 4, 2, 0, 0, false), nullptr);
  ASSERT_NE(AddMeter(4, Ticks(kStart + kBar), 3, 2, 0, 0, false), nullptr);

  // Signature lists hold song positions; the folder's positions are one
  // bar earlier. Its position kStart + 10 is song position kStart + kBar + 10.
  std::int64_t p = Ticks(kStart + 10);
  SignatureContext c;
  GetSignatureContext(&p, 8, &c);
  EXPECT_EQ(p, Ticks(kStart + kBar + 10));
  EXPECT_EQ(c.numerator, 3);
  EXPECT_EQ(c.meterAbsPosition, Ticks(kStart + kBar));
  EXPECT_EQ(c.meterPosition, Ticks(kStart));
  p = Ticks(kStart - 100);
  GetSignatureContext(&p, 8, &c);
  EXPECT_EQ(c.numerator, 4);
  EXPECT_EQ(c.nextMeterAbsPosition, Ticks(kStart + kBar));
  EXPECT_EQ(c.nextMeterPosition, Ticks(kStart));
  // The song's own list knows nothing of the folder's meters.
  EXPECT_EQ(Context(kStart + kBar + 10).numerator, 4);
}

TEST(SignatureScoreHelpers, KeyNames) {
  EXPECT_EQ(KeyName(7), "C ");
  EXPECT_EQ(KeyName(23), "A ");
  EXPECT_EQ(KeyName(0), "Cb");
  EXPECT_EQ(KeyName(14), "C#");
  EXPECT_EQ(KeyName(15), "??");
  EXPECT_EQ(KeyName(31), "??");
  EXPECT_EQ(KeyName(-1), "??");
  EXPECT_EQ(KeyName(99), "??");
  ResetEngineState();
  EXPECT_EQ(CurrentKeyName(), "C ");
}

TEST(SignatureScoreHelpers, KeySignatureLayout) {
  KeySignatureStyle style;
  style.clef = 0;
  style.naturalWidth = 6;
  style.flatWidth = 5;
  style.sharpWidth = 7;
  style.lineSpacing = 10;
  style.y = 100;
  style.staffSize = 16;  // twice the standard size
  // D major after C: two sharps, no naturals.
  KeySignatureLayout d = LayoutKeySignature(9, 7, style);
  EXPECT_EQ(d.naturals, 0);
  EXPECT_EQ(d.widthWithout, (2 * 7 + 4) * 2);
  EXPECT_EQ(d.widthWith, d.widthWithout);
  ASSERT_EQ(d.glyphs.size(), 2u);
  EXPECT_EQ(d.glyphs[0].glyph, kGlyphSharp);
  EXPECT_EQ(d.glyphs[0].y, 100 + (2 * 10 + 1) / 2);  // first sharp position 2
  EXPECT_EQ(d.glyphs[1].y, 100 + (5 * 10 + 1) / 2);  // 2 - 4 + 7
  EXPECT_EQ(d.glyphs[1].x - d.glyphs[0].x, 14);
  // C after D: two naturals where the sharps were, nothing else.
  KeySignatureLayout c = LayoutKeySignature(7, 9, style);
  EXPECT_EQ(c.naturals, 2);
  EXPECT_EQ(c.widthWithout, 0);
  EXPECT_EQ(c.widthWith, (2 * 6 + 4) * 2);
  ASSERT_EQ(c.glyphs.size(), 2u);
  EXPECT_EQ(c.glyphs[1].glyph, kGlyphNatural);
  EXPECT_EQ(c.glyphs[1].y, d.glyphs[1].y);
  // G after D: the last sharp is cancelled, then G's sharp.
  KeySignatureLayout g = LayoutKeySignature(8, 9, style);
  EXPECT_EQ(g.naturals, 1);
  ASSERT_EQ(g.glyphs.size(), 2u);
  EXPECT_EQ(g.glyphs[0].glyph, kGlyphNatural);
  EXPECT_EQ(g.glyphs[0].y, d.glyphs[1].y);
  EXPECT_EQ(g.glyphs[1].glyph, kGlyphSharp);
  // F after B flat: one flat cancelled, unless suppressed.
  EXPECT_EQ(LayoutKeySignature(6, 5, style).naturals, 1);
  style.suppressNaturals = true;
  EXPECT_EQ(LayoutKeySignature(6, 5, style).naturals, 0);
  EXPECT_EQ(LayoutKeySignature(7, 9, style).naturals, 2) << "always for C";
  // Other clefs and hidden key signatures take no room.
  style.clef = 10;
  EXPECT_EQ(LayoutKeySignature(9, 7, style).widthWith, 0);
  style.clef = 0;
  style.hideKeySignatures = true;
  EXPECT_TRUE(LayoutKeySignature(9, 7, style).glyphs.empty());
}

TEST(SignatureScoreHelpers, TimeSignatureLayout) {
  auto meter = [](int numerator, int denominator, int flags) {
    std::array<CEv, 4> m = kDefaultMeterEvent;
    m[0].bytes[11] = static_cast<std::uint8_t>(numerator);
    m[0].bytes[12] = static_cast<std::uint8_t>(denominator);
    m[2].bytes[9] = static_cast<std::uint8_t>(flags);
    return m;
  };
  auto three4 = meter(3, 2, 0);
  TimeSignatureLayout t = LayoutTimeSignature(three4.data());
  EXPECT_EQ(t.width, 5);
  EXPECT_EQ(t.numeratorGlyphs, (std::vector<std::int32_t>{kGlyphDigitZero + 3}));
  EXPECT_EQ(t.denominatorGlyphs, (std::vector<std::int32_t>{kGlyphDigitZero + 4}));
  auto twelve8 = meter(12, 3, 0);
  t = LayoutTimeSignature(twelve8.data());
  EXPECT_EQ(t.width, 9);
  EXPECT_EQ(t.numeratorGlyphs,
            (std::vector<std::int32_t>{kGlyphDigitZero + 1, kGlyphDigitZero + 2}));
  auto four16 = meter(4, 4, 0);
  EXPECT_EQ(LayoutTimeSignature(four16.data()).width, 9);
  auto common = meter(4, 2, kMeterAsSymbol);
  EXPECT_EQ(LayoutTimeSignature(common.data()).symbol, kGlyphCommonTime);
  auto cut = meter(2, 1, kMeterAsSymbol);
  EXPECT_EQ(LayoutTimeSignature(cut.data()).symbol, kGlyphCutTime);
  EXPECT_EQ(LayoutTimeSignature(cut.data()).width, 5);
  auto hidden = meter(4, 2, kMeterHidden | kMeterAsSymbol);
  EXPECT_EQ(LayoutTimeSignature(hidden.data()).width, 0);
  EXPECT_EQ(LayoutTimeSignature(hidden.data()).symbol, 0);
}

TEST_F(SignaturesTest, SignatureDialogOrVisibilityToggle) {
  EXPECT_EQ(OpenSignatureDialog(), 0) << "nothing selected";
  CEv* meter = AddMeter(0, Ticks(kStart + kBar), 3, 2, 0, 0, false);
  ASSERT_NE(meter, nullptr);
  std::vector<CEv*> shown;
  std::vector<std::int32_t> posted;
  Engine().Hooks.ShowSignatureDialog = [&](CEv* e, std::int32_t, bool) { shown.push_back(e); };
  Engine().Hooks.PostWindowCmd = [&](std::int32_t code) {
    posted.push_back(code);
    return 0;
  };
  EXPECT_EQ(OpenSignatureDialog(), 1);
  EXPECT_EQ(shown, (std::vector<CEv*>{meter}));
  Engine().Hooks.GetEngineModifiers = [] { return kSignatureToggleModifier; };
  EXPECT_EQ(OpenSignatureDialog(), 1);
  EXPECT_EQ(MeterDisplayFlags(meter) & kMeterHidden, kMeterHidden);
  EXPECT_EQ(posted, (std::vector<std::int32_t>{kSignaturesChangedMessage}));
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace pdx::testing
