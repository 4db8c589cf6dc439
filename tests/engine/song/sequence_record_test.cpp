// The sequence record: header size and track-byte escapes, track entries
// and their flags, names, parameter blocks, track switches and handles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/song/song_fixture.h"
#include "song/track_handle.h"
#include "song/track_list.h"

namespace pdx::testing {
namespace {

using base::LoadBE16;
using base::LoadBE32;
using base::LoadBES16;

// A free-standing sequence record with room for tracks and events.
struct Record {
  alignas(2) std::uint8_t bytes[814 + 60 * 8 + 16 * 4]{};
  CSeq* seq() { return reinterpret_cast<CSeq*>(bytes); }
  CTrackEntry* entry(int i) { return reinterpret_cast<CTrackEntry*>(bytes + 814 + 60 * i); }
  // A folder with n tracks and an end event behind them.
  explicit Record(int tracks = 0) {
    seq()->SetHeaderSize(814 + 60 * tracks);
    seq()->SetTrackBytes(60 * tracks);
    seq()->SetKindFlags(CSeq::kKindFolder);
    reinterpret_cast<CEv*>(bytes + 814 + 60 * tracks)->InitEndMarker();
  }
};

TEST(SequenceRecordTest, HeaderSizeEscape) {
  Record r;
  CSeq* s = r.seq();
  s->SetHeaderSize(1000);
  s->AddHeaderSize(40000);
  EXPECT_EQ(LoadBES16(s->bytes), -4711);
  EXPECT_EQ(LoadBE32(s->bytes + 4), 41000u);
  s->AddHeaderSize(-40000);
  EXPECT_EQ(LoadBES16(s->bytes), -4711) << "once escaped it stays escaped";
  EXPECT_EQ(LoadBE32(s->bytes + 4), 1000u);
  EXPECT_EQ(s->GetHeaderSize(), 1000u);
}

TEST(SequenceRecordTest, TrackBytesEscapeGoesBothWays) {
  Record r;
  CSeq* s = r.seq();
  s->SetTrackBytes(32700);
  s->AddTrackBytes(120);
  EXPECT_EQ(LoadBES16(s->bytes + 546), -4711);
  EXPECT_EQ(LoadBE32(s->bytes + 12), 32820u);
  s->AddTrackBytes(-120);
  EXPECT_EQ(LoadBES16(s->bytes + 546), 32700);
  EXPECT_EQ(LoadBE32(s->bytes + 12), 0u) << "the 32-bit count is cleared below 32768";
}

TEST(SequenceRecordTest, TrackCountsAndLookups) {
  Record r(3);
  r.entry(1)->SetFlag2(true);
  CSeq* s = r.seq();
  EXPECT_EQ(s->CountTracks(0), 3);
  EXPECT_EQ(s->CountTracks(1), 2);
  EXPECT_EQ(s->GetTrackEntry(3), nullptr);
  EXPECT_EQ(s->GetTrackEntry(-1), nullptr);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(s->GetTrackEntry(2)) - s->bytes, 934);
  EXPECT_EQ(s->GetTrackEntryCounted(2, 1), nullptr) << "bounded by the mode-1 count";
  EXPECT_NE(s->GetTrackEntryCounted(1, 1), nullptr);
  EXPECT_EQ(GetSeqEvents(s), reinterpret_cast<CEv*>(s->bytes + 814 + 180));
}

TEST(SequenceRecordTest, TrackEntryFlagsAndGroups) {
  Record r(3);
  CTrackEntry* e = r.entry(2);
  EXPECT_EQ(e->GetGroupStart(), e) << "no continuation bit";
  r.entry(1)->SetContinuation(true);
  e->SetContinuation(true);
  EXPECT_EQ(e->GetGroupStart(), r.entry(0));

  e->SetFlag6Clear(false);
  EXPECT_EQ(e->bytes[2] & 0x40, 0x40) << "stored inverted";
  EXPECT_FALSE(e->IsFlag6Clear());
  e->SetFlag3Bit3(true);
  e->SetMuteBit(true);
  e->SetSwitch2Bit(true);
  EXPECT_EQ(e->bytes[3], 0x0B);
  e->SetFlag52Bit1(true);
  EXPECT_EQ(e->bytes[52], 0x03);
  e->SetEnvObject(0x1234);
  EXPECT_EQ(LoadBE32(e->bytes + 8), 0x1234u);
  e->SetByte1(9);
  EXPECT_EQ(e->GetByte1(), 9);
}

TEST(SequenceRecordTest, Names) {
  // Every test starts from a fresh engine.
  ResetEngineState();
  Record r;
  CSeq* s = r.seq();
  s->SetName("Bass");
  EXPECT_STREQ(s->GetNamePtr(), "Bass");
  // Long names are cut without splitting a character; byte 587 stays 0.
  s->SetName("0123456789012345678901234567\xC3\xA9xyz");
  EXPECT_STREQ(s->GetNamePtr(), "0123456789012345678901234567\xC3\xA9");
  s->SetName("01234567890123456789012345678\xC3\xA9");
  EXPECT_STREQ(s->GetNamePtr(), "01234567890123456789012345678");
  EXPECT_EQ(s->bytes[587], 0);

  s->SetNameWithUnicode(" Str\xC3\xA9ichers", 32);
  EXPECT_STREQ(reinterpret_cast<const char*>(s->bytes + 556), " Str\xC3\xA9ichers");
  EXPECT_EQ(s->GetUnicodeName(), u" Stréichers");
  // Text that is not UTF-8 leaves the Unicode name as it was.
  s->SetNameWithUnicode(" \xFF", 32);
  EXPECT_EQ(s->GetUnicodeName(), u" Stréichers");
  s->SetNameWithUnicode(nullptr, 32);
  EXPECT_EQ(s->GetUnicodeName(), u"");

  s->SetLocalizedName("MIDI Region");
  EXPECT_EQ(s->bytes[556], ' ');
  EXPECT_STREQ(s->GetNamePtr(), "MIDI Region");
}

TEST(SequenceRecordTest, RecordClock592IsClamped) {
  struct Case {
    std::int64_t in;
    std::int64_t stored;
  };
  const Case cases[] = {{MakeClock(100, 0), MakeClock(240, 0)},
                        {MakeClock(240, 0), MakeClock(240, 0)},
                        {MakeClock(0x3FFE3DFF, 5), MakeClock(0x3FFE3DFF, 0)},
                        {MakeClock(0x12345, 0x10000), MakeClock(0x12345, 0x10000)}};
  for (const Case& c : cases) {
    Record r;
    SetRecordClock592(r.seq(), c.in);
    EXPECT_EQ(r.seq()->GetClock592(), c.stored);
  }
  Record r;
  base::StoreBES64(r.bytes + 756, MakeClock(960, 0x1234FFFF));
  EXPECT_EQ(GetRecordLength756(r.seq()), MakeClock(960, 0x12340000));
  EXPECT_EQ(GetRecordLength756SongRel(r.seq()), MakeClock(960 + 38400, 0x12340000));
}

TEST(SequenceRecordTest, ParameterBlocks) {
  SeqParamBlock80 a{};
  SeqParamBlock80::Init(&a, -14, 0xFF, 0xFE, 0xFD);
  EXPECT_EQ(LoadBES16(a.bytes), -14);
  EXPECT_EQ(a.bytes[34], 0xFF);
  EXPECT_EQ(a.bytes[33], 0xFE);
  EXPECT_EQ(a.bytes[35], 0xFD);
  EXPECT_EQ(a.RealsPart()->GetExtType(), Type_RealsExtEv);
  EXPECT_EQ(a.bytes[36 + 1], 6);
  EXPECT_EQ(a.bytes[36 + 6], 0x86);

  SeqParamBlock80 b{};
  std::memset(b.bytes, 0x11, sizeof b.bytes);
  SeqParamBlock80::Assign(&b, &a);
  EXPECT_EQ(std::memcmp(b.bytes, a.bytes, 36), 0);
  EXPECT_EQ(std::memcmp(b.bytes + 52, a.bytes + 52, 28), 0);
  EXPECT_TRUE(b.RealsPart()->SameExtPayload(*a.RealsPart()));
  EXPECT_EQ(b.RealsPart()->ReadPartLength(), 0) << "the part is rebuilt";

  SeqParamBlock p{};
  std::memset(p.bytes, 7, sizeof p.bytes);
  SeqParamBlock q{};
  SeqParamBlock::CopyFields(&q, &p);
  EXPECT_EQ(std::memcmp(q.bytes, p.bytes, 36), 0);
  SeqParamBlock::Clear(&q);
  EXPECT_EQ(q.bytes[35], 0);
}

TEST(SequenceRecordTest, TakeFolders) {
  Record r(3);
  EXPECT_FALSE(r.seq()->IsTakeFolder());
  TrackIndex first;
  FirstPlainTakeTrack(&first, r.seq());
  EXPECT_EQ(first.index, -1) << "no take folder";
  r.seq()->SetKindFlags(CSeq::kKindFolder | CSeq::kKindAudioTakeFolder);
  EXPECT_TRUE(r.seq()->IsTakeFolder());
  r.entry(0)->bytes[3] = 0x08;
  r.entry(1)->bytes[3] = 0x02;
  FirstPlainTakeTrack(&first, r.seq());
  EXPECT_EQ(first.index, 2);
  r.entry(2)->bytes[3] = 0x0A;
  FirstPlainTakeTrack(&first, r.seq());
  EXPECT_EQ(first.index, -1);
}

// --- switches that follow the channel strip, and propagation ---

class TrackSwitchTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ASSERT_EQ(InsertTrackRecord(4, -1, 0), 1);
    ASSERT_EQ(InsertTrackRecord(4, -1, 0), 2);
    ASSERT_EQ(InsertTrackRecord(8, -1, 0), 1);
    Track(4, 1)->SetEnvObject(40);
    Track(4, 2)->SetEnvObject(40);
    Track(8, 1)->SetEnvObject(40);
  }
  CTrackEntry* Track(std::int32_t folder, std::int32_t n) { return song().GetSeqTrack(folder, n); }
};

TEST_F(TrackSwitchTest, StoredBitsWithoutChannelStrip) {
  CTrackEntry* e = Track(4, 1);
  EXPECT_EQ(e->SetMute(true), 0);
  EXPECT_TRUE(e->IsMute());
  EXPECT_TRUE(e->GetEffectiveMute());
  EXPECT_FALSE(Track(4, 2)->IsMute()) << "no propagation for an unfrozen object";
  EXPECT_EQ(e->SetSwitch2(true), 0);
  EXPECT_TRUE(e->GetEffectiveSwitch2());
  EXPECT_FALSE(e->HasLinkedMute());
}

TEST_F(TrackSwitchTest, ChannelStripStateWhenThePreferenceIsSet) {
  Engine().TrackSwitchesFollowChannelStrip = true;
  int strip_mute = 2;
  int calls = 0;
  Engine().Hooks.GetChannelStripMute = [&](std::int32_t object) {
    return object == 40 ? strip_mute : -1;
  };
  Engine().Hooks.SetChannelStripMute = [&](std::int32_t, bool on) {
    ++calls;
    return on ? 1 : 0;
  };
  CTrackEntry* e = Track(4, 1);
  EXPECT_FALSE(e->GetEffectiveMute()) << "state 2: bit 0 clear";
  strip_mute = 1;
  EXPECT_TRUE(e->GetEffectiveMute());
  EXPECT_TRUE(e->HasLinkedMute());
  EXPECT_EQ(e->SetMute(true), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(e->IsMute()) << "the stored bit is not touched";
  // An object without channel strip falls back to the stored bit.
  e->SetEnvObject(44);
  EXPECT_FALSE(e->GetEffectiveMute());
  EXPECT_EQ(e->SetMute(true), 0);
  EXPECT_TRUE(e->IsMute());
}

TEST_F(TrackSwitchTest, FrozenObjectPropagatesOverAllTracks) {
  Engine().Hooks.GetFreezeState = [](std::int32_t) { return 1; };
  std::vector<int> posted;
  Engine().Hooks.PostWindowCmd = [&](std::int32_t code) {
    posted.push_back(code);
    return 0;
  };
  EXPECT_EQ(Track(4, 1)->SetMute(true), 2);
  EXPECT_TRUE(Track(4, 1)->IsMute());
  EXPECT_TRUE(Track(4, 2)->IsMute());
  EXPECT_TRUE(Track(8, 1)->IsMute());
  EXPECT_EQ(posted, std::vector<int>{259});

  // Tracks of the object disagree: the change is refused with the alert.
  Track(8, 1)->SetSwitch2Bit(true);
  EXPECT_EQ(Track(4, 1)->SetSwitch2(true), -1);
  EXPECT_FALSE(Track(4, 1)->IsSwitch2());
  EXPECT_FALSE(Track(4, 2)->IsSwitch2());
  ASSERT_EQ(AlertMessages().size(), 1u);
  EXPECT_EQ(AlertMessages()[0], "Current track is frozen.");
}

// --- track handles ---

class TrackHandleTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    for (int i = 0; i < 3; ++i) ASSERT_GE(InsertTrackRecord(kRootFolderRef, -1, 0), 1);
    song().GetSeqTrack(kRootFolderRef, 2)->SetFlag2(true);
    song().GetSeqTrack(kRootFolderRef, 3)->SetFlag2(true);
    song().GetSeqTrack(kRootFolderRef, 1)->SetEnvObject(16);
    MakeSequence(12);
  }
  // A MIDI region on the root folder that plays sequence `seq` for object `object`.
  void AddLaunch(std::int32_t object, std::int32_t seq) {
    CEv launch[5];
    launch[0].MakeShortEvent(kSongStartClock, 0x20, 0, 0, 1);
    launch[1].InitExtPart(Type_LengthExtEv);
    base::StoreBES32(launch[1].bytes + 4, object);
    launch[2].InitExtPart(Type_PrivateExtEv);
    base::StoreBES32(launch[2].bytes + 4, seq);
    launch[3].InitExtPart(Type_RealsExtEv);
    launch[4].InitExtPart(Type_PrivateExtEv);
    ASSERT_NE(AppendEvents(song(), kRootFolderRef, std::vector<CEv>(launch, launch + 5)), nullptr);
  }
};

TEST_F(TrackHandleTest, MakeAndListHandles) {
  CSeq* root = song().GetSeq(kRootFolderRef);
  _VrTrack h;
  MakeTrackHandle(&h, root, &song(), 2, 0);
  EXPECT_EQ(h.folder, kRootFolderRef);
  EXPECT_EQ(h.index, 2);
  MakeTrackHandle(&h, root, &song(), 2, 1);
  EXPECT_EQ(h.index, -1) << "mode 1 counts one track";
  EXPECT_EQ(h.mode, 0);
  MakeTrackHandle(&h, root, &song(), -1, 0);
  EXPECT_EQ(h.index, -1);
  EXPECT_EQ(h.song, &song());

  std::vector<_VrTrack> list;
  ListTrackHandles(&list, root, &song());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].index, 2);
  std::vector<_VrTrack> root_list;
  song().RootFolderQueryB(&root_list);
  EXPECT_EQ(root_list.size(), 3u);

  MakeTrackHandle(&h, root, &song(), 0, 0);
  EXPECT_TRUE(h.IsFlag2OfNext());
  EXPECT_EQ(h.CountFlag2From(), 2);
  h.index = 2;
  EXPECT_FALSE(h.IsFlag2OfNext());
  EXPECT_EQ(h.CountFlag2From(), 1);
}

TEST_F(TrackHandleTest, SequenceFoundThroughTheTopLevelLaunches) {
  _VrTrack h;
  song().RootFolderQuery(&h, 0, 0);
  EXPECT_EQ(h.GetSeqRef(), -1);
  EXPECT_EQ(h.GetSeqRecord(), song().SentinelSeq());
  EXPECT_EQ(h.GetSeqRefOrDefault(), kRootFolderRef);
  EXPECT_FALSE(h.HasEvents());

  AddLaunch(20, 8);
  AddLaunch(16, 12);
  EXPECT_EQ(h.GetSeqRef(), 12);
  EXPECT_TRUE(h.HasSeq());
  EXPECT_EQ(h.GetSeqRecord(), song().GetSeq(12));
  EXPECT_FALSE(h.HasEvents());
  ASSERT_NE(AppendEvents(song(), 12, {ShortEvent(38400, 0xB0, 7, 100)}), nullptr);
  EXPECT_TRUE(h.HasEvents());
  SongEventIterator it;
  h.GetEvents(&it, 7);
  EXPECT_EQ(it.event->GetStatus(), 0xB0);
  EXPECT_EQ(it.value, 7);

  // The object sequence of a sequence follows the same rule.
  CSeq* seq = song().GetSeq(12);
  seq->SetObjectRef(20);
  EXPECT_EQ(seq->GetObjectSeq(song()), 8);
  EXPECT_EQ(seq->GetObjectSeqRecord(song()), song().GetSeq(8));
  seq->SetObjectRef(-1);
  EXPECT_FALSE(seq->HasObjectSeq(song()));
  EXPECT_EQ(seq->GetObjectSeqRecord(song()), song().SentinelSeq());
}

TEST_F(TrackHandleTest, NamesThroughHooks) {
  _VrTrack h;
  song().RootFolderQuery(&h, 1, 0);
  std::vector<std::string> stored;
  Engine().Hooks.GetOrMakeTrackNameObject = [](std::int32_t track, std::int32_t folder) {
    return track == 2 && folder == kRootFolderRef ? 36 : 0;
  };
  Engine().Hooks.SetTextRecordText = [&](std::int32_t ref, const char* text) {
    stored.push_back(std::to_string(ref) + ":" + text);
  };
  EXPECT_EQ(h.SetName("Drums"), 36);
  EXPECT_EQ(stored, std::vector<std::string>{"36:Drums"});
  h.index = 0;
  EXPECT_EQ(h.SetName("Bass"), 0);
  EXPECT_EQ(stored.size(), 1u);

  std::vector<std::int32_t> inserted;
  Engine().Hooks.InsertRegionLaunch = [&](std::int32_t folder, std::int64_t, std::int32_t seq,
                                          std::int32_t track, std::int32_t) {
    inserted = {folder, seq, track};
    return static_cast<CEv*>(nullptr);
  };
  h.InsertRegion(kSongStartClock, 12, 0);
  EXPECT_EQ(inserted, (std::vector<std::int32_t>{kRootFolderRef, 12, 1}));
}

}  // namespace
}  // namespace pdx::testing
