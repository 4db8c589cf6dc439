// The handle record, the current handle and the song-context guard.
#include <gtest/gtest.h>

#include "base/endian.h"
#include "core/project_lifecycle.h"
#include "host_fixture.h"
#include "hostapi/host_callbacks.h"
#include "korvath/memory.h"

namespace pdx {
namespace {

class HostFrame : public testing::HostFixture {};

TEST_F(HostFrame, HandlesAreZeroFilledCurrentAndReleasedWhole) {
  const std::int64_t blocks = korvath::LiveBlockCount();
  VRDOCUMENT* h = CreateDocumentHandle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetCurrentDocumentHandle(), h);
  EXPECT_EQ(h->engineDocument, nullptr);
  for (int slot = 0; slot < kHostCallbackSlotCount; ++slot)
    EXPECT_EQ(GetHostCallback(h, slot).function, nullptr) << slot;
  EXPECT_EQ(korvath::LiveBlockCount(), blocks + 1);

  // A handle whose song was never read: closing changes nothing.
  EXPECT_EQ(CloseDocumentHandle(h), 0);
  EXPECT_EQ(GetCurrentDocumentHandle(), h);

  SetMessage151Callback(h, nullptr, "x:", [](void*, const char*, const void*) { return 0; });
  ReleaseDocumentHandle(h);  // frees its callbacks with it
  EXPECT_EQ(GetCurrentDocumentHandle(), nullptr);
  EXPECT_EQ(korvath::LiveBlockCount(), blocks);
  ReleaseDocumentHandle(nullptr);
}

TEST_F(HostFrame, TheGuardLeavesTheHandlesDocumentCurrent) {
  VRDOCUMENT* a = NewSongHandle();
  VRDOCUMENT* b = NewSongHandle();
  CSong* song_a = a->engineDocument->songMemory->get();
  CSong* song_b = b->engineDocument->songMemory->get();
  ASSERT_NE(song_a, song_b);
  {
    CSongContextGuard guard(a);
    EXPECT_EQ(guard.songOnEntry(), song_b);  // b was made last
    EXPECT_EQ(Engine().CurrentSong, song_a);
  }
  // Nothing is restored when the guard goes.
  EXPECT_EQ(Engine().CurrentDocument, a->engineDocument);
  EXPECT_EQ(Engine().CurrentSong, song_a);

  // Host calls go through the guard: after one on b, b is current.
  SetDocumentOwner(b, nullptr);
  EXPECT_EQ(Engine().CurrentSong, song_b);

  // A null handle selects no document and no song.
  EXPECT_FALSE(SelectDocumentHandle(nullptr));
  EXPECT_EQ(Engine().CurrentDocument, nullptr);
  EXPECT_EQ(Engine().CurrentSong, nullptr);
  // Nor does a handle whose song has not been read: a call for it never
  // works on the song that was current.
  SelectDocumentHandle(a);
  VRDOCUMENT* empty = NewHandle();
  EXPECT_TRUE(SelectDocumentHandle(empty));
  EXPECT_EQ(Engine().CurrentDocument, nullptr);
  EXPECT_EQ(Engine().CurrentSong, nullptr);
}

TEST_F(HostFrame, ClosingReleasesTheRecordAndClearsTheCurrentHandle) {
  VRDOCUMENT* keep = NewSongHandle();
  VRDOCUMENT* h = NewSongHandle();
  DocStruct* record = h->engineDocument;
  SetCurrentDocumentHandle(h);
  EXPECT_EQ(CloseDocumentHandle(h), 0);
  EXPECT_EQ(h->engineDocument, nullptr);
  EXPECT_EQ(GetCurrentDocumentHandle(), nullptr);
  for (DocStruct* d = EngineDocumentList(); d != nullptr; d = d->next) EXPECT_NE(d, record);
  EXPECT_EQ(Engine().CurrentDocument, nullptr);
  EXPECT_EQ(EngineDocumentList(), keep->engineDocument);
}

TEST_F(HostFrame, OwnerFileReferenceChangedWordAndFrontDocument) {
  VRDOCUMENT* h = NewSongHandle();
  HostDocument owner;
  EXPECT_EQ(SetDocumentOwner(h, &owner), 0);
  EXPECT_EQ(h->engineDocument->hostDocument, &owner);

  h->engineDocument->fileSpec = MakeDocFileSpec("Concert", 3, 77);
  ResetDocumentFileReference(h);
  EXPECT_EQ(h->engineDocument->fileSpec.vRefNum, kNoFileVolume);
  EXPECT_EQ(h->engineDocument->fileSpec.parID, 77);  // only the volume says "no file"

  EXPECT_EQ(GetDocumentChanged(nullptr), 0);
  SetDocumentChanged(h->engineDocument, 1);
  EXPECT_EQ(GetDocumentChanged(h->engineDocument), 1);

  VRDOCUMENT* other = NewSongHandle();
  EXPECT_EQ(ActivateDocument(h), 1);
  EXPECT_EQ(h->engineDocument->frontOrder, 0);
  EXPECT_EQ(other->engineDocument->frontOrder, 1);
  EXPECT_EQ(ActivateDocument(nullptr), 1);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

// A channel is named by its instance identifier; kind and record number
// come from its configuration record (16-bit words at bytes 4 and 6).
TEST_F(HostFrame, ChannelsNamedAcrossTheBoundary) {
  std::uint8_t record[16] = {};
  base::StoreBE16(record + 4, 0x43);
  base::StoreBE16(record + 6, 5);
  EXPECT_EQ(ChannelTypeOfRecord(record), 0x43);
  EXPECT_EQ(ChannelIndexOfRecord(record), 5);
  EXPECT_EQ(ChannelTypeOfRecord(nullptr), 0);

  // A song without audio objects or configuration names no channel.
  VRDOCUMENT* h = NewSongHandle();
  CSongContextGuard guard(h);
  ChannelRef ref{4, -1, -1};
  EXPECT_EQ(ChannelRecordOfInstance(4), nullptr);
  EXPECT_FALSE(ResolveChannelRef(ref));
  EXPECT_EQ(ref.channelType, -1);  // untouched
  EXPECT_EQ(InstanceOfChannel(0x43, 0), 0);
}

}  // namespace
}  // namespace pdx
