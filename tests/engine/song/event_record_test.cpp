// The 16-byte event part: clocks and positions, flags and data bytes,
// lengths, tempo values, extension parts, deletion, initialisers and dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/song/song_fixture.h"
#include "song/event.h"

namespace pdx::testing {
namespace {

using base::LoadBE32;

// A run of parts built by hand; part 0 is the event under test.
struct Parts {
  CEv p[8];
  Parts() {
    for (CEv& part : p) part.InitEndMarker();
  }
};

TEST(ClockTest, PureClockAndSignedLengthNormalise) {
  struct Case {
    std::int64_t raw;
    std::int64_t pure;
    std::int64_t length;
  };
  const Case cases[] = {
      {MakeClock(960, 0x1234ABCD), MakeClock(960, 0x12340000), MakeClock(960, 0x12340000)},
      {MakeClock(-1, 0xFFFF), MakeClock(0x7FFFFFFF, 0), MakeClock(-1, 0)},
      {MakeClock(0x3FFFFFFF, 0), kEndClock, kEndClock},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TPureClock(c.raw).value, c.pure);
    EXPECT_EQ(TSignedPureLength(c.raw).value, c.length);
  }
  // End/none: any high word above 0x3FFFFFFE.
  EXPECT_TRUE(IsEndClock(MakeClock(0x3FFFFFFF, 0)));
  EXPECT_TRUE(IsEndClock(MakeClock(0x3FFFFFFF, 0x12345678)));
  EXPECT_TRUE(IsEndClock(MakeClock(0x7FFFFFFF, 0)));
  EXPECT_FALSE(IsEndClock(MakeClock(0x3FFFFFFE, 0xFFFFFFFF)));
  EXPECT_FALSE(IsEndClock(MakeClock(-1, 0)));
}

TEST(ClockTest, StoredClockReaders) {
  const std::uint8_t stored[8] = {0x80, 0x00, 0x03, 0xC0, 0x12, 0x34, 0x56, 0x90};
  EXPECT_EQ(static_cast<std::uint64_t>(TPureClock::ReadBE(stored)), 0x800003C012345690ull);
  EXPECT_EQ(static_cast<std::uint64_t>(TPureClock::ReadPure(stored)), 0x800003C012340000ull);
  EXPECT_EQ(TPureClock::ReadPosition(stored), MakeClock(960, 0x12340000));
  const std::uint8_t one[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
  const std::uint8_t two[8] = {0, 0, 0, 1, 0x00, 0x01, 0, 0};
  EXPECT_EQ(TPureClock::Add(one, two), MakeClock(2, 0x00000000)) << "carry into the tick word";
}

TEST(ClockTest, MulDivAndNoteLength) {
  EXPECT_EQ(MulDiv(100000, 100000, 1000), 10000000);
  EXPECT_EQ(MulDiv(-7, 3, 2), -10) << "truncates toward zero";
  EXPECT_EQ(MulDiv(5, 5, 0), 0x7FFF0000);
  EXPECT_EQ(NoteLength(4), MakeClock(960, 0));
  EXPECT_EQ(NoteLength(16), MakeClock(240, 0));
}

TEST(EventTest, GetByteClampsIndexAndSignExtends) {
  CEv ev{};
  for (int i = 0; i < 16; ++i) ev.bytes[i] = static_cast<std::uint8_t>(0x70 + i);
  ev.bytes[1] = 0x81;
  struct Case {
    int index;
    int expected;
  };
  const Case cases[] = {{0, -127},  {-5, -127}, {1, -127}, {7, 0x77},
                        {15, 0x7F}, {16, 0x7F}, {99, 0x7F}};
  for (const Case& c : cases) EXPECT_EQ(ev.GetByte(c.index), c.expected) << "index " << c.index;
  ev.SetByte(0, 5);
  ev.SetByte(40, 6);
  EXPECT_EQ(ev.bytes[0], 0x70) << "byte 0 is never addressed";
  EXPECT_EQ(ev.bytes[1], 5);
  EXPECT_EQ(ev.bytes[15], 6);
}

TEST(EventTest, EndMarkerTestLooksAtTheHighWordOnly) {
  CEv ev{};
  ev.InitEndMarker();
  EXPECT_TRUE(ev.IsEnd());
  base::StoreBE32(ev.bytes + 4, 0xFFFF00F1);
  EXPECT_TRUE(ev.IsEnd()) << "any low word";
  base::StoreBE32(ev.bytes, 0x3FFFFFFE);
  EXPECT_FALSE(ev.IsEnd());
  ev.InitExtPart(Type_PrivateExtEv);
  EXPECT_FALSE(ev.IsEnd()) << "an extension part's high word is negative";
}

TEST(EventTest, PositionSetters) {
  Parts parts;
  CEv& ev = parts.p[0];
  ev.MakeShortEvent(MakeClock(38400, 0x12345678), 0x90, 60, 100, 1);
  EXPECT_EQ(ev.GetPosition(), MakeClock(38400, 0x12340000));
  EXPECT_EQ(ev.bytes[6], 0);
  EXPECT_EQ(ev.GetStatus(), 0x90);

  ev.SetPosition(MakeClock(-5, 0));
  EXPECT_EQ(ev.GetPosition(), 0) << "negative clocks store 0";
  EXPECT_EQ(ev.GetStatus(), 0x90) << "status kept";

  ev.SetPositionKeepStatus(MakeClock(-2, 0x00010000));
  EXPECT_EQ(ev.GetClockWord(), static_cast<std::int64_t>(0xFFFFFFFE00010090ull)) << "no clamping";

  ev.SetClockAndStatus(MakeClock(7, 0), 0xB0);
  EXPECT_EQ(ev.GetClockWord(), MakeClock(7, 0xB0));

  CEv& ext = parts.p[1];
  ext.InitExtPart(Type_LengthExtEv);
  const std::int64_t before = ext.GetClockWord();
  ext.SetPosition(MakeClock(100, 0));
  EXPECT_EQ(ext.GetClockWord(), before) << "extension parts have no position";
  ext.SetClockWord(MakeClock(1, 2));
  EXPECT_TRUE(ext.IsExt()) << "the Ext flag is kept";
  EXPECT_EQ(ext.GetClockWord() & 0x7FFFFFFFFFFFFFFF, MakeClock(1, 2));
  EXPECT_EQ(ext.SetExt(false), 2u) << "returns the second word";
  EXPECT_FALSE(ext.IsExt());
}

TEST(EventTest, TickFieldReplacesBits16To47) {
  CEv ev{};
  base::StoreBE64(ev.bytes, 0x8811223344556677ull);
  ev.SetTickField(MakeClock(0x0000AAAA, 0xBBBBCCCC));
  EXPECT_EQ(base::LoadBE64(ev.bytes), 0x8811AAAABBBB6677ull);
  ev.SetTickField(MakeClock(0x7FFFFFFF, 1));
  EXPECT_EQ(base::LoadBE64(ev.bytes), 0x8811FFFF00006677ull);
}

TEST_F(SongFixture, SongRelativeClockUsesTheSongStart) {
  CEv ev{};
  ev.Init(1);
  ev.SetPosition(MakeClock(40000, 0));
  song().SetClock(song_header::kSongStart, MakeClock(1000, 0));
  EXPECT_EQ(ev.GetSongRelClock(), MakeClock(40000 - 1000 + 38400, 0));
  ev.SetSongRelClock(MakeClock(38400, 0));
  EXPECT_EQ(ev.GetPosition(), MakeClock(1000, 0));
  ev.SetSongRelClock(MakeClock(100, 0));
  EXPECT_EQ(ev.GetPosition(), 0) << "negative results become 0";
}

TEST(EventTest, FlagsAndDataBytes) {
  Parts parts;
  CEv& ev = parts.p[0];
  ev.MakeShortEvent(std::int64_t{0}, 0xB0, 7, 0x80, 1);
  EXPECT_EQ(ev.GetData2(), 0x80);
  ev.SetSelected(true);
  ev.SetFlagsWord(ev.GetFlagsWord() | 0x40000000);
  EXPECT_TRUE(ev.IsSelected());
  EXPECT_TRUE(ev.IsInterEv());
  ev.SetSelected(false);
  EXPECT_FALSE(ev.IsSelected());
  EXPECT_TRUE(ev.IsInterEv());

  ev.SetByteBits(10, 0x0F, 0xA5);
  EXPECT_EQ(ev.bytes[10], 0x05);
  ev.SetBitsInByte(10, 0x30, true);
  EXPECT_EQ(ev.bytes[10], 0x35);
  ev.SetBitsInByte(10, 0x01, false);
  EXPECT_EQ(ev.bytes[10], 0x34);
  ev.SetFlagBit28(true);
  EXPECT_EQ(ev.GetFlagsWord() & 0x10000000u, 0x10000000u);

  // 14-bit values: data 2 x 128 + the signed MB1.
  ev.Set14BitValue(0x2345);
  EXPECT_EQ(ev.GetData2(), 0x2345 >> 7);
  EXPECT_EQ(ev.GetMB1(), 0x2345 & 127);
  EXPECT_EQ(ev.Get14BitValue(), 0x2345);
}

TEST(EventTest, LengthIsClampedIntoTheSecondPart) {
  struct Case {
    std::int64_t in;
    std::int64_t stored;
  };
  const Case cases[] = {
      {MakeClock(100, 0), MakeClock(240, 0)},
      {MakeClock(239, 0xFFFF0000), MakeClock(240, 0)},
      {MakeClock(-1, 0), MakeClock(240, 0)},
      {MakeClock(240, 0x12345678), MakeClock(240, 0x12340000)},
      {MakeClock(0x3FFFFFFF, 0), kEndClock},
      {MakeClock(0x3FFFFFFF, 1), kEndClock},
      {MakeClock(0x50000000, 0), kEndClock},
  };
  for (const Case& c : cases) {
    Parts parts;
    parts.p[0].InitNoteEvent();
    parts.p[0].SetLengthClamped(c.in);
    EXPECT_EQ(parts.p[0].GetLength(), c.stored);
    EXPECT_EQ(parts.p[1].GetExtType(), Type_LengthExtEv) << "type byte untouched";
  }
  Parts parts;
  parts.p[0].InitNoteEvent();
  parts.p[0].SetLengthUnclamped(MakeClock(3, 0xFFFFFFFF));
  EXPECT_EQ(parts.p[0].GetLength(), MakeClock(3, 0xFFFF0000));
  parts.p[1].bytes[14] = 0xAB;
  parts.p[1].StoreLengthField(MakeClock(9, 0));
  EXPECT_EQ(parts.p[1].bytes[14], 0xAB) << "bytes 14-15 keep their content";
}

TEST(EventTest, HasLengthFlag) {
  Parts parts;
  CEv& ev = parts.p[0];
  ev.InitNoteEvent();
  ev.SetLengthUnclamped(MakeClock(480, 0));
  EXPECT_EQ(ev.GetLengthIfSet(), kEndClock) << "without the flag";
  ev.SetHasLength(true);
  EXPECT_EQ(ev.GetLengthIfSet(), MakeClock(480, 0));
  EXPECT_FALSE(ev.HasUnboundedLength());
  ev.SetHasLength(false);
  EXPECT_EQ(ev.GetLength(), kEndClock) << "clearing stores the length none";
  EXPECT_EQ(ev.GetLengthIfSet(), kEndClock);
  ev.SetHasLength(true);
  EXPECT_TRUE(ev.HasUnboundedLength());
  ev.SetFlagBit4(true);
  EXPECT_FALSE(ev.HasUnboundedLength());

  // A single-part event has no length part: clearing the flag leaves the
  // next event alone.
  Parts single;
  single.p[0].MakeShortEvent(std::int64_t{0}, 0xB0, 1, 2, 1);
  single.p[1].MakeShortEvent(std::int64_t{0}, 0x90, 60, 64, 1);
  const CEv next = single.p[1];
  single.p[0].SetHasLength(false);
  EXPECT_EQ(std::memcmp(&single.p[1], &next, sizeof next), 0);
}

TEST(EventTest, TempoValuesAreClamped) {
  struct Case {
    std::int32_t in;
    std::int32_t stored;
  };
  const Case cases[] = {
      {10000, 50000}, {50000, 50000}, {1200000, 1200000}, {20000000, 9900000}, {-5, 50000}};
  for (const Case& c : cases) {
    Parts parts;
    parts.p[0].InitTempoEvent(MakeClock(38400, 0), 0, 1200000, 0);
    ASSERT_TRUE(parts.p[0].HasTempoExt());
    EXPECT_TRUE(parts.p[0].SetMB2(static_cast<std::uint32_t>(c.in)));
    EXPECT_EQ(static_cast<std::int32_t>(parts.p[0].GetMB2()), c.stored) << c.in;
    EXPECT_EQ(base::LoadBES32(parts.p[1].bytes + 4), c.stored);
  }
  Parts plain;
  plain.p[0].MakeShortEvent(std::int64_t{0}, 0xB0, 7, 0, 1);
  EXPECT_FALSE(plain.p[0].SetMB2(10000));
  EXPECT_EQ(LoadBE32(plain.p[0].bytes + 12), 10000u) << "unclamped for other events";
}

TEST(EventTest, TempoEventInitialisers) {
  Parts parts;
  CEv& ev = parts.p[0];
  ev.InitTempoEvent(MakeClock(38400, 0), 0x123456789ll, 10, 5);
  EXPECT_EQ(ev.GetStatus(), 0x60);
  EXPECT_EQ(ev.GetData1(), 0x7F);
  EXPECT_EQ(ev.GetPosition(), MakeClock(38400, 0));
  EXPECT_EQ(ev.GetMB2(), 50000u);
  EXPECT_EQ(LoadBE32(parts.p[1].bytes + 8), 0u) << "high word of the sample position";
  EXPECT_EQ(LoadBE32(parts.p[1].bytes + 12), 0x23456789u);
  EXPECT_EQ(parts.p[1].bytes[1] >> 5, 5);

  // The default tempo event, with a tempo curve part behind it.
  parts.p[2].InitExtPart(Type_TempoCurv);
  parts.p[2].bytes[9] = 0x55;
  ev.InitDefaultTempoEvent();
  EXPECT_EQ(ev.GetPosition(), 0);
  EXPECT_EQ(ev.GetMB2(), 50000u);
  EXPECT_EQ(parts.p[2].GetExtType(), Type_TempoCurv);
  EXPECT_EQ(parts.p[2].bytes[9], 0) << "the curve part is initialised";
}

TEST(EventTest, ExtensionTypeCodes) {
  CEv ev{};
  ev.InitExtPart(Type_LengthExtEv);
  EXPECT_EQ(ev.GetExtType(), 137);
  ev.bytes[0] = 0xA0;
  ev.bytes[1] = 0x90;
  EXPECT_EQ(ev.GetExtType(), 0xA090);
  ev.SetExtType(0xA012);
  EXPECT_EQ(ev.bytes[0], 0xA0);
  EXPECT_EQ(ev.bytes[1], 0x12);
  ev.SetExtType(Type_Magic);
  EXPECT_EQ(ev.GetExtType(), Type_Magic);
  CEv main{};
  main.Init(1);
  EXPECT_EQ(main.GetExtType(), 0);
}

TEST(EventTest, StandardPartCounts) {
  struct Case {
    std::uint8_t status;
    int parts;
  };
  const Case cases[] = {{0x00, 0}, {0x10, 3}, {0x12, 2}, {0x20, 5}, {0x24, 5}, {0x28, 5}, {0x30, 3},
                        {0x40, 0}, {0x50, 1}, {0x60, 0}, {0x70, 1}, {0x80, 1}, {0x91, 2}, {0xA0, 1},
                        {0xB5, 1}, {0xC0, 1}, {0xD0, 1}, {0xE0, 1}, {0xF0, 0}};
  for (const Case& c : cases) {
    CEv ev{};
    ev.Init(1);
    ev.SetStatus(c.status);
    EXPECT_EQ(ev.GetPartCount(), c.parts) << std::hex << int{c.status};
  }
}

TEST(EventTest, CountingParts) {
  // Extension parts behind a main part -> CountParts (5 once the fifth part is one).
  const int expected[] = {1, 2, 3, 4, 5, 5};
  for (int ext = 0; ext <= 5; ++ext) {
    Parts parts;
    parts.p[0].MakeShortEvent(std::int64_t{0}, 0x20, 0, 0, 1);
    for (int i = 1; i <= ext; ++i) parts.p[i].InitExtPart(Type_PrivateExtEv);
    EXPECT_EQ(parts.p[0].DistanceToNextMain(), ext + 1);
    EXPECT_EQ(parts.p[0].CountParts(), expected[ext]) << ext;
    EXPECT_EQ(parts.p[0].HasThirdPart(), ext >= 2);
  }
}

TEST(EventTest, FindOptionalExtensionParts) {
  // A note whose only extension part is its length part.
  Parts note;
  note.p[0].InitNoteEvent();
  EXPECT_EQ(note.p[0].FindExtPart(Type_LengthExtEv, false), nullptr);
  EXPECT_EQ(note.p[0].FindExtPart(Type_Color, false), nullptr);
  // With optional parts behind the length part.
  note.p[2].InitExtPart(Type_Accent);
  note.p[3].InitExtPart(Type_Color);
  EXPECT_EQ(note.p[0].FindExtPart(Type_Color, false), &note.p[3]);
  EXPECT_EQ(note.p[0].FindExtPart(Type_Accent, false), &note.p[2]);

  // A tempo event skips its two standard parts only with the flag.
  Parts tempo;
  tempo.p[0].InitTempoEvent(0, 0, 1200000, 0);
  tempo.p[2].InitExtPart(Type_TempoCurv);
  EXPECT_EQ(tempo.p[0].FindExtPart(Type_TempoCurv, true), &tempo.p[2]);
  EXPECT_EQ(tempo.p[0].FindExtPart(Type_TempoCurv, false), nullptr)
      << "family 0x60 has no fixed layout";

  // Family 0x70: one standard part; data 59-61 have no optional parts.
  Parts seventy;
  seventy.p[0].MakeShortEvent(std::int64_t{0}, 0x70, 50, 0, 1);
  seventy.p[1].InitExtPart(Type_Color);
  EXPECT_EQ(seventy.p[0].FindExtPart(Type_Color, false), &seventy.p[1]);
  seventy.p[0].bytes[11] = 60;
  EXPECT_EQ(seventy.p[0].FindExtPart(Type_Color, false), nullptr);

  // A standard part that is missing ends the search.
  Parts launch;
  launch.p[0].MakeShortEvent(std::int64_t{0}, 0x20, 0, 0, 1);
  launch.p[1].InitExtPart(Type_LengthExtEv);
  launch.p[2].Init(1);
  EXPECT_EQ(launch.p[0].FindExtPart(Type_LengthExtEv, false), nullptr);
}

TEST(EventTest, OwnExtensionParts) {
  struct Case {
    std::uint8_t before_status;  // 0: the part before is an extension part of type 173
    std::int32_t type;
    bool own;
  };
  const Case cases[] = {
      {0xB0, Type_LengthExtEv, true}, {0xB0, Type_Original, true}, {0xB0, Type_Color, false},
      {0x90, Type_Color, true},       {0x80, Type_Color, true},    {0x24, Type_Color, true},
      {0x50, Type_Color, true},       {0x10, Type_Color, true},    {0x30, Type_Color, true},
      {0x31, Type_Color, false},      {0x00, Type_Color, true},
  };
  for (const Case& c : cases) {
    Parts parts;
    if (c.before_status == 0) {
      parts.p[0].InitExtPart(Type_AuMatrix);
    } else {
      parts.p[0].MakeShortEvent(std::int64_t{0}, c.before_status, 0, 0, 1);
    }
    parts.p[1].InitExtPart(c.type);
    EXPECT_EQ(parts.p[1].IsOwnExtPart(), c.own)
        << std::hex << int{c.before_status} << " " << std::dec << c.type;
    if (c.before_status != 0) {
      EXPECT_EQ(parts.p[0].NextPartIsOwnExt(), c.own);
    }
  }
  CEv main{};
  main.Init(1);
  EXPECT_FALSE(main.IsOwnExtPart());
}

TEST(EventTest, MarkDeleted) {
  Parts parts;
  parts.p[0].MakeShortEvent(MakeClock(500, 0), 0x90, 60, 64, 1);
  parts.p[0].SetSelected(true);
  parts.p[1].InitExtPart(Type_LengthExtEv);
  parts.p[2].MakeShortEvent(MakeClock(700, 0), 0xB0, 1, 2, 1);
  parts.p[3].InitExtPart(Type_Color);
  // parts.p[4] is the end marker.
  parts.p[0].MarkDeleted();
  EXPECT_EQ(parts.p[0].GetPosition(), MakeClock(500, 0)) << "a main part keeps its position";
  EXPECT_EQ(parts.p[0].GetStatus(), 0);
  EXPECT_EQ(LoadBE32(parts.p[0].bytes + 8), 0x0000FFFFu);
  EXPECT_EQ(LoadBE32(parts.p[0].bytes + 12), 0xFFFFFFFFu);
  EXPECT_TRUE(parts.p[0].IsDeleted());

  parts.p[1].MarkDeleted();
  EXPECT_FALSE(parts.p[1].IsExt());
  EXPECT_EQ(parts.p[1].GetPosition(), MakeClock(700, 0)) << "the next main part's position";

  parts.p[3].MarkDeleted();
  EXPECT_EQ(parts.p[3].GetPosition(), MakeClock(0x3FFFFFFE, 0xFFFF0000)) << "just before the end";
  EXPECT_FALSE(parts.p[3].IsEnd());
}

TEST(EventTest, KindTests) {
  CEv ev{};
  ev.MakeShortEvent(std::int64_t{0}, 0x93, 60, 0, 1);
  EXPECT_TRUE(ev.IsNote());
  EXPECT_FALSE(ev.IsNoteOn()) << "velocity 0";
  ev.SetMB2(1u << 24);
  EXPECT_TRUE(ev.IsNoteOn());
  struct Case {
    std::uint8_t status;
    std::uint32_t kind;
  };
  for (const Case& c :
       {Case{0x20, kLaunchKindMidi}, Case{0x24, kLaunchKindAudio}, Case{0x28, kLaunchKind28},
        Case{0x22, kLaunchKindNone}, Case{0x90, kLaunchKindNone}}) {
    ev.SetStatus(c.status);
    EXPECT_EQ(ev.GetLaunchKind(), c.kind);
  }
  ev.SetStatus(0x22);
  EXPECT_TRUE(ev.IsLaunch());
  EXPECT_FALSE(ev.IsMidiLaunch());
  ev.SetStatus(0x12);
  EXPECT_TRUE(ev.IsStatus12());
  CEv ext{};
  ext.InitExtPart(0x90);  // an extension part whose bytes look like a note
  ext.bytes[7] = 0x90;
  EXPECT_FALSE(ext.IsNote());
  EXPECT_FALSE(ext.IsLaunch());
}

TEST(EventTest, Initialisers) {
  Parts note;
  note.p[0].InitNoteEvent();
  EXPECT_EQ(note.p[0].GetStatus(), 0x90);
  EXPECT_EQ(note.p[0].GetData2(), 64);
  EXPECT_EQ(note.p[0].GetLength(), MakeClock(1, 0));

  Parts three;
  three.p[0].InitStatus30Event();
  EXPECT_EQ(three.p[0].GetStatus(), 0x30);
  EXPECT_EQ(three.p[1].bytes[7], 0x30);
  EXPECT_EQ(three.p[1].GetExtType(), Type_PrivateExtEv);
  EXPECT_EQ(three.p[2].GetExtType(), Type_PrivateExtEv);

  CEv reals{};
  reals.InitRealsExt(0x86, 6, 1, 2, 3, 4, MakeClock(960, 0));
  EXPECT_EQ(reals.GetExtType(), Type_RealsExtEv);
  EXPECT_EQ(reals.ReadPartLength(), MakeClock(960, 0));
  CEv copy{};
  copy.InitExtPart(Type_Color);
  copy.StoreLengthField(MakeClock(5, 0));
  copy.AssignRealsExt(reals);
  EXPECT_TRUE(copy.SameExtPayload(reals));
  EXPECT_EQ(copy.GetExtType(), Type_RealsExtEv);
  EXPECT_EQ(copy.ReadPartLength(), 0) << "rebuilt as a fresh part";
  copy.bytes[6] = 0;
  EXPECT_FALSE(copy.SameExtPayload(reals));
  reals.AssignRealsExt(reals);
  EXPECT_EQ(reals.ReadPartLength(), MakeClock(960, 0))
      << "assigning a part to itself changes nothing";

  CEv f0{};
  f0.InitStatusF0();
  EXPECT_EQ(f0.GetStatus(), 0xF0);
  EXPECT_FALSE(f0.IsExt());
}

TEST(EventTest, DumpLines) {
  Parts parts;
  CEv& ev = parts.p[0];
  ev.MakeShortEvent(MakeClock(38400, 0), 0x90, 60, 100, 1);
  ev.SetMB1(-1);
  ev.SetFlagsWord(ev.GetFlagsWord() | 0xC0000000u);
  const std::string line = DumpEvent(&ev);
  EXPECT_EQ(line.rfind("CEv    (0x", 0), 0u) << line;
  EXPECT_NE(
      line.find("): 0000960000000090 c000ffff64000000 : Ext 0, PureClock 0000960000000000, MB0 90, "
                "MB1 ffffffff, MB2 64000000 InterEv Selected"),
      std::string::npos)
      << line;

  CEv& ext = parts.p[1];
  ext.InitExtPart(Type_LengthExtEv);
  const std::string ext_line = DumpEvent(&ext);
  EXPECT_NE(ext_line.find(": Ext 1"), std::string::npos);
  EXPECT_EQ(ext_line.find("PureClock"), std::string::npos);
  EXPECT_NE(DumpEventBytes(&ext).find("Type_LengthExtEv"), std::string::npos);
  EXPECT_NE(DumpEventBytes(&ev).find("(ohne SeqOffset), MB0 90, MB1 ff, MB2 64"),
            std::string::npos);

  EXPECT_EQ(std::string(ExtEvTypeName(Type_Magic)).rfind("Type_Magic ", 0), 0u);
  EXPECT_EQ(std::string(ExtEvTypeName(150)).rfind("unknown ExtEv", 0), 0u);
  EXPECT_EQ(std::string(ExtEvTypeName(Type_Indep)).size(),
            std::string(ExtEvTypeName(Type_Original)).size())
      << "padded to a common column";
}

// --- in a song ---

class EventInSongTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    seq_ = 4;
    ASSERT_NE(MakeSequence(seq_), nullptr);
  }
  CEv* First() { return GetSeqEvents(song().GetSeq(seq_)); }
  std::int32_t seq_ = 0;
};

TEST_F(EventInSongTest, AddExtPartInsertsBehindTheEventsParts) {
  ASSERT_NE(AppendEvents(
                song(), seq_,
                {Note(38400), LengthPart(240), ExtPart(Type_Accent), Note(39000), LengthPart(240)}),
            nullptr);
  CEv* note = First();
  CEv* added = note->AddExtPart(Type_Color);
  ASSERT_EQ(added, note + 3);
  EXPECT_EQ(added->GetExtType(), Type_Color);
  EXPECT_EQ(added[1].GetPosition(), MakeClock(39000, 0)) << "the next event follows";
  EXPECT_EQ(note->FindExtPart(Type_Color, false), added);

  // Called on an extension part it works on the following main event.
  CEv* second = note + 4;
  CEv* two = (note + 1)->AddExtPart(Type_AudioLaunch);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two, second + 2);
  EXPECT_EQ(two->GetExtType(), Type_AudioLaunch);
  const CEv cleared{};
  EXPECT_EQ(std::memcmp(&two[1], &cleared, sizeof cleared), 0) << "the second part comes cleared";
  EXPECT_TRUE(two[2].IsEnd());
  CEv* four = note->AddExtPart(Type_AuMtrxSec);
  ASSERT_EQ(four, note + 4);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(std::memcmp(&four[i], &cleared, sizeof cleared), 0);
  EXPECT_TRUE(four[4].IsNote());

  CEv* end = song().FindEndEvent(First());
  EXPECT_EQ(end->AddExtPart(Type_Color), nullptr);
}

TEST_F(EventInSongTest, AddExtPartFailsWithoutRoom) {
  ASSERT_NE(AppendEvents(song(), seq_, {Note(38400), LengthPart(240)}), nullptr);
  ASSERT_EQ(ins(song().UsedEnd(), static_cast<std::int32_t>(Room()) - 8), 0);
  CEv* note = First();
  EXPECT_EQ(note->AddExtPart(Type_Color), nullptr);
  EXPECT_EQ(note->DistanceToNextMain(), 2);
}

TEST_F(EventInSongTest, FirstEventRepairsStrayExtensionParts) {
  ASSERT_NE(AppendEvents(song(), seq_,
                         {ExtPart(Type_Color), ExtPart(Type_Accent), Note(38400), LengthPart(240)}),
            nullptr);
  CSeq* seq = song().GetSeq(seq_);
  CEv* first = GetFirstEvent(seq);
  EXPECT_EQ(first, GetSeqEvents(seq) + 2);
  EXPECT_TRUE(first->IsNote());
  for (int i = 0; i < 2; ++i) {
    CEv* p = GetSeqEvents(seq) + i;
    EXPECT_FALSE(p->IsExt());
    EXPECT_TRUE(p->IsDeleted());
    EXPECT_EQ(p->GetPosition(), 0);
  }
  // Once repaired, the deleted parts are ordinary main parts.
  EXPECT_EQ(GetFirstEvent(seq), GetSeqEvents(seq));
}

TEST_F(EventInSongTest, CompactEventsRemovesDeletedEventsWithTheirParts) {
  ASSERT_NE(AppendEvents(song(), seq_,
                         {Note(100), LengthPart(240), Note(200), LengthPart(240),
                          ExtPart(Type_Color), Note(300), LengthPart(240)}),
            nullptr);
  CEv* first = First();
  first[2].MarkDeleted();
  const std::uint32_t used = song().Word(song_header::kUsedEnd);
  EXPECT_EQ(CompactEvents(first), 1);
  EXPECT_EQ(song().Word(song_header::kUsedEnd), used - 48);
  EXPECT_EQ(first[2].GetPosition(), MakeClock(300, 0));
  EXPECT_TRUE(first[4].IsEnd());
  EXPECT_EQ(CompactEvents(first), 0) << "nothing left to remove";
}

TEST(EventListTest, WalksOverLists) {
  CEv list[8];
  list[0].MakeShortEvent(MakeClock(10, 0), 0x90, 60, 64, 1);
  list[1].InitExtPart(Type_LengthExtEv);
  list[2].MakeShortEvent(MakeClock(20, 0), 0xB0, 1, 1, 1);
  list[3].MakeShortEvent(MakeClock(30, 0), 0x24, 0, 0, 1);
  for (int i = 4; i < 7; ++i) list[i].InitExtPart(Type_PrivateExtEv);
  list[7].InitEndMarker();
  EXPECT_EQ(FirstLaunchFrom(list), &list[3]);
  EXPECT_EQ(FirstLaunchFrom(&list[1]), &list[3]);
  EXPECT_EQ(FirstLaunchFrom(&list[4]), &list[7]);
  EXPECT_EQ(SkipEventsBefore(list, MakeClock(20, 0)), &list[2]);
  EXPECT_EQ(SkipEventsBefore(list, MakeClock(11, 0)), &list[2]);
  EXPECT_EQ(SkipEventsBefore(list, kEndClock), &list[7]);
  CEv* empty = EmptyEventList();
  EXPECT_TRUE(empty->IsEnd());
  EXPECT_EQ(empty->GetClockWord(), MakeClock(0x3FFFFFFF, 0xFFFF0000));
  EXPECT_EQ(FirstLaunchFrom(empty), empty);
}

}  // namespace
}  // namespace pdx::testing
