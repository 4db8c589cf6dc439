// Song data through the host interface: read into a document, handed back
// byte for byte, older versions and the other byte order converted, every
// read song at 120 BPM, and the failures that leave the engine as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/endian.h"
#include "core/project_lifecycle.h"
#include "core/song_data_stream.h"
#include "core/song_data_swap.h"
#include "host_fixture.h"
#include "hostapi/document_song_data.h"
#include "hostapi/engine_startup.h"
#include "hostapi/host_state.h"
#include "song/sequence.h"
#include "song/tempo.h"
#include "song/tuning.h"

namespace pdx {
namespace {

class DocumentSongData : public testing::HostFixture {
 protected:
  // The song data of a new song saved at `tempo`.
  std::vector<std::uint8_t> SavedSong(std::int32_t tempo) {
    VRDOCUMENT* h = NewSongHandle();
    SetSongStartTempo(h, tempo);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(CopyDocumentSongData(h, 0, nullptr)));
    EXPECT_GT(data.size(), 3860u);
    EXPECT_EQ(CopyDocumentSongData(h, static_cast<std::int32_t>(data.size()), data.data()),
              static_cast<std::int32_t>(data.size()));
    Release(h);
    return data;
  }
  std::int32_t Read(const std::vector<std::uint8_t>& data, VRDOCUMENT* h,
                    const std::string& name = "Concert") {
    return ReadDocumentSongData(data.data(), static_cast<std::int32_t>(data.size()),
                                ScratchPath(name).c_str(), h);
  }
  // The tempo the engine plays the song start at, and the first tempo
  // event of a tempo list.
  static std::int32_t StartTempo(VRDOCUMENT* h) {
    return SongStartTempo(h->engineDocument->songMemory->get());
  }
  static CEv* FirstTempo(VRDOCUMENT* h, std::int32_t list) {
    CSong* song = h->engineDocument->songMemory->get();
    std::uint8_t* block = song->GetTempoListRaw(list);
    if (block == nullptr || block == song->Sentinel()) return nullptr;
    return SkipExtParts(FirstEventOfBlock(block));
  }
  // The chord events of the global list at the song start (root, type).
  static std::vector<std::pair<int, int>> KeyEvents(VRDOCUMENT* h) {
    std::vector<std::pair<int, int>> out;
    CSong* song = h->engineDocument->songMemory->get();
    CEv* first = GetSeqEvents(song->GetSeq(kGlobalSequenceRef));
    CEv* end = song->FindEndEvent(first);
    for (CEv* ev = SkipExtParts(first); ev < end && !ev->IsEnd(); ev = ev->NextMain()) {
      if (ev->GetStatus() == kChordStatus && ev->GetMB1() == kChordDataWord)
        out.emplace_back(ev[1].bytes[1], ev->bytes[12]);
    }
    return out;
  }
};

TEST_F(DocumentSongData, ReadsSongDataAndHandsTheSameBytesBack) {
  const std::vector<std::uint8_t> data = SavedSong(1200000);
  VRDOCUMENT* h = NewHandle();
  ASSERT_EQ(Read(data, h), 0);
  ASSERT_NE(h->engineDocument, nullptr);
  EXPECT_EQ(Engine().CurrentDocument, h->engineDocument);
  EXPECT_EQ(h->engineDocument->active, 1);
  EXPECT_EQ(GetDocumentFileName(h->engineDocument), "Concert");
  EXPECT_EQ(HostGlobals().LoadingCounter, 0);

  // Size first (the song is written into its block), then exactly that
  // many bytes of the block.
  const std::int32_t size = CopyDocumentSongData(h, 0, nullptr);
  ASSERT_GT(size, 3860);
  std::vector<std::uint8_t> back(static_cast<std::size_t>(size) + 8, 0xEE);
  EXPECT_EQ(CopyDocumentSongData(h, size, back.data()), size);
  const std::uint8_t* block = h->engineDocument->songMemory->data();
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + size, block));
  EXPECT_EQ(back[static_cast<std::size_t>(size)], 0xEE);  // nothing beyond

  // Read again, the handed-back bytes give the same song data once more.
  back.resize(static_cast<std::size_t>(size));
  VRDOCUMENT* again = NewHandle();
  ASSERT_EQ(Read(back, again, "Concert 2"), 0);
  std::vector<std::uint8_t> third(
      static_cast<std::size_t>(CopyDocumentSongData(again, 0, nullptr)));
  CopyDocumentSongData(again, static_cast<std::int32_t>(third.size()), third.data());
  // (All but the capacity end, which tells how much memory the block has.)
  ASSERT_EQ(third.size(), back.size());
  for (int i = song_header::kCapacityEnd; i < song_header::kCapacityEnd + 4; ++i)
    third[static_cast<std::size_t>(i)] = back[static_cast<std::size_t>(i)];
  EXPECT_EQ(third, back);
  // A handle without a song has no data.
  EXPECT_EQ(CopyDocumentSongData(NewHandle(), 0, nullptr), 0);
}

TEST_F(DocumentSongData, EveryReadSongStartsAt120Bpm) {
  const std::vector<std::uint8_t> data = SavedSong(900000);
  VRDOCUMENT* h = NewHandle();
  ASSERT_EQ(Read(data, h), 0);
  EXPECT_EQ(StartTempo(h), 1200000);
  for (const std::int32_t list : {0, 4}) {
    CEv* first = FirstTempo(h, list);
    ASSERT_NE(first, nullptr) << list;
    EXPECT_EQ(first->GetPosition().High(), kSongStartTicks);
    EXPECT_EQ(TempoEventTempo(first), 1200000);
  }
  // At 120 BPM a bar (3840 ticks) after the start is two seconds later.
  CSong* song = h->engineDocument->songMemory->get();
  const std::int64_t bar = PositionToSmpteUnits(song, MakeClock(kSongStartTicks + 3840, 0)) -
                           PositionToSmpteUnits(song, MakeClock(kSongStartTicks, 0));
  const FrameRateRecord& rate = SongFrameRate(song);
  EXPECT_NEAR(static_cast<double>(bar) / rate.x80, 2.0, 0.01);
}

TEST_F(DocumentSongData, SongDataInTheOtherByteOrderIsConverted) {
  VRDOCUMENT* source = NewSongHandle();
  SetSongStartTempo(source, 1500000);
  const std::vector<std::uint8_t> swapped = CopySongDataInOtherOrder(source->engineDocument);
  ASSERT_GT(swapped.size(), 3860u);
  EXPECT_EQ(base::LoadBE32(swapped.data()), kSongIdentSwapped);
  const std::int16_t version =
      base::LoadBES16(std::vector<std::uint8_t>{swapped[5], swapped[4]}.data());
  EXPECT_EQ(SongDataVersion(swapped.data(), static_cast<std::int32_t>(swapped.size())), version);

  VRDOCUMENT* h = NewHandle();
  ASSERT_EQ(Read(swapped, h), 0);
  CSong* song = h->engineDocument->songMemory->get();
  EXPECT_TRUE(song->HasValidIdent());  // big-endian in memory now
  EXPECT_EQ(StartTempo(h), 1200000);
}

TEST_F(DocumentSongData, OlderVersionsGetAKeyEventForTheirStoredKey) {
  std::vector<std::uint8_t> data = SavedSong(1200000);
  data[song_header::kKey] = 9;  // A
  struct Case {
    std::int16_t version;
    bool converted;
  };
  for (const Case c : {Case{1349, true}, Case{1350, false}}) {
    std::vector<std::uint8_t> old = data;
    base::StoreBE16(old.data() + 4, static_cast<std::uint16_t>(c.version));
    VRDOCUMENT* h = NewHandle();
    ASSERT_EQ(Read(old, h), 0) << c.version;
    const auto keys = KeyEvents(h);
    if (c.converted) {
      // Root 9 + 48 (keys above 5 sit an octave up), type 1.
      EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{57, 1}})) << c.version;
      bool has_key_event = false;
      EXPECT_EQ(GetSongKey(h, &has_key_event), 9);
      EXPECT_TRUE(has_key_event);
    } else {
      EXPECT_TRUE(keys.empty()) << c.version;
    }
    EXPECT_EQ(StartTempo(h), 1200000);
    Release(h);
  }
}

TEST_F(DocumentSongData, FailuresLeaveThePreviousDocumentCurrent) {
  VRDOCUMENT* previous = NewSongHandle();
  const std::vector<std::uint8_t> data = SavedSong(1200000);
  SelectDocumentHandle(previous);
  DocStruct* const current = Engine().CurrentDocument;
  const auto count_documents = [] {
    int n = 0;
    for (DocStruct* d = EngineDocumentList(); d != nullptr; d = d->next) ++n;
    return n;
  };
  const int documents = count_documents();
  const auto unchanged = [&](const char* what) {
    EXPECT_EQ(Engine().CurrentDocument, current) << what;
    EXPECT_EQ(count_documents(), documents) << what;  // the new record released once
    EXPECT_EQ(HostGlobals().LoadingCounter, 0) << what;
  };

  VRDOCUMENT* h = NewHandle();
  const auto size = static_cast<std::int32_t>(data.size());
  // Paths that do not resolve: 2.
  EXPECT_EQ(ReadDocumentSongData(data.data(), size, "/nonexistent-folder/x/Concert", h), 2);
  unchanged("folder missing");
  EXPECT_EQ(ReadDocumentSongData(data.data(), size, nullptr, h), 2);
  const std::string long_path(1100, 'a');
  EXPECT_EQ(ReadDocumentSongData(data.data(), size, long_path.c_str(), h), 2);
  unchanged("path too long");
  // A song block that cannot be made, and data too short to be read: 1.
  Engine().SongMemoryLimit = 4096;
  EXPECT_EQ(Read(data, h), 1);
  unchanged("no memory");
  Engine().SongMemoryLimit = 0;
  EXPECT_EQ(Read(std::vector<std::uint8_t>(3, 0xAB), h), 1);
  EXPECT_TRUE(responder_.panels().size() >= 1);
  unchanged("three bytes");
  EXPECT_EQ(h->engineDocument, nullptr);

  // Data that is no song is refused by the song's loader, which gives the
  // document a new empty song instead (and says so).
  EXPECT_EQ(Read(std::vector<std::uint8_t>(5000, 0x5A), h), 0);
  ASSERT_NE(h->engineDocument, nullptr);
  EXPECT_TRUE(h->engineDocument->songMemory->get()->HasValidIdent());
  EXPECT_EQ(StartTempo(h), 1200000);
}

TEST_F(DocumentSongData, GlobalTuningIsWholeCentsInEightBits) {
  VRDOCUMENT* h = NewSongHandle();
  struct Case {
    float cents;
    std::int8_t read;
  };
  for (const Case c : {Case{-12.7f, -12}, Case{12.7f, 12}, Case{0.0f, 0}, Case{200.0f, -56}}) {
    SetGlobalTuning(h, c.cents);
    EXPECT_EQ(GetGlobalTuning(h), c.read) << c.cents;
  }
  SetGlobalTuning(h, 7.0f);
  CTuning& tuning = SongTuning(h->engineDocument->songMemory->get());
  EXPECT_FLOAT_EQ(tuning.mSongTuning, 7.0f);
  EXPECT_EQ(GetGlobalTuning(NewHandle()), 0);  // no song
  // Whatever float a damaged song holds reads as a whole number.
  tuning.mSongTuning = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(GetGlobalTuning(h), 0);
  tuning.mSongTuning = 1.0e30f;
  EXPECT_EQ(GetGlobalTuning(h), 0);  // 2000000000 cut to 8 bits
  tuning.mSongTuning = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(GetGlobalTuning(h), 0);
}

TEST_F(DocumentSongData, IdleDoesNothingWhileSongDataIsRead) {
  VRDOCUMENT* h = NewSongHandle();
  ++HostGlobals().LoadingCounter;
  EXPECT_EQ(EngineIdle(h), 0);
  EXPECT_EQ(EngineIdle(nullptr), 0);
  --HostGlobals().LoadingCounter;
  EXPECT_EQ(EngineIdle(h), 1);
}

TEST_F(DocumentSongData, SongKeyAndOptions) {
  VRDOCUMENT* h = NewSongHandle();
  bool has = true;
  CSong* song = h->engineDocument->songMemory->get();
  song->SetByte(song_header::kKey, 4);
  EXPECT_EQ(GetSongKey(h, &has), 4);
  EXPECT_FALSE(has);
  static int transposed = 0;
  Engine().Hooks.TransposeAllRegions = [](std::int32_t by) { transposed = by; };
  EXPECT_EQ(SetSongKey(h, 2, true), 4);
  EXPECT_EQ(GetSongKey(h, &has), 2);
  EXPECT_TRUE(has);
  EXPECT_EQ(transposed, -2);
  SetSongKey(h, 7, false);  // replaces the key event
  EXPECT_EQ(KeyEvents(h), (std::vector<std::pair<int, int>>{{55, 1}}));

  SetSongFlagsA(h, 0, 1);
  EXPECT_EQ(song->Byte(kSongOptionByte) & 0x07, 0x03);
  EXPECT_EQ(song->Byte(kSongOptionMirror), song->Byte(kSongOptionByte));
  SetSongFlagsA(h, 1, 0);
  EXPECT_EQ(song->Byte(kSongOptionByte) & 0x07, 0x00);
  SetSongFlagB(h, true);
  EXPECT_EQ(song->Byte(kSongOptionByte) & 0x04, 0x04);
  SetSongByte311Mode(h, 3);
  EXPECT_EQ(song->Byte(kSongByte311) & 0x11, 0x11);
  SetSongByte311Mode(h, 2);
  EXPECT_EQ(song->Byte(kSongByte311) & 0x11, 0x01);
  SetSongByte311Mode(h, 1);
  EXPECT_EQ(song->Byte(kSongByte311) & 0x11, 0x00);
  SetSongByte324(h, 5);
  EXPECT_EQ(song->Byte(kSongByte324), 1);
  SetSongByte324(h, -5);
  EXPECT_EQ(song->Byte(kSongByte324), 0);

  EXPECT_EQ(CallCurrentDocumentHook(kDeactivateHookOffset, 0), 0);  // none installed
  song->SetByte(song_data::kSongChangeFlags, 0x01);
  EXPECT_EQ(IsDocumentChangedOrBusy(h), 2);
  song->SetByte(song_data::kSongChangeFlags, 0x00);
  h->engineDocument->changed = 1;
  EXPECT_EQ(IsDocumentChangedOrBusy(h), 1);
  h->engineDocument->changed = 0;
  EXPECT_EQ(IsDocumentChangedOrBusy(h), 0);
  SetSavingDocument(1);
  EXPECT_EQ(SavingDocument(), 1);
}

}  // namespace
}  // namespace pdx
