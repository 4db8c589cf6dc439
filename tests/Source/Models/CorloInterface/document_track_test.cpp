// Tracks through the host interface and the document: lookups by number,
// handle and identifier, renaming (only a real change reaches the engine
// and marks the document), flags and the channel's track.
#include <gtest/gtest.h>

#include "CorloInterface/df_channel.h"
#include "document_fixture.h"
#include "base/engine_state.h"
#include "hostapi/track_calls.h"
#include "song/sequence.h"
#include "song/track_list.h"

namespace pdx::models {
namespace {

class DocumentTrack : public testing::DocumentFixture {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    aux = AddChannel(conf_kind::kAux, 0);
    inst = AddChannel(conf_kind::kInst, 0);
    CSongContextGuard guard(h);
    const std::int32_t root = Song()->RootFolderRef();
    ASSERT_GE(InsertTrackForObject(root, 1, aux), 0);
    ASSERT_GE(InsertTrackForObject(root, 2, inst), 0);
    count = Song()->GetSeq(root)->CountTracks(1);
  }
  std::int32_t aux = 0, inst = 0, count = 0;
  static constexpr std::int32_t base = 0;
};

TEST_F(DocumentTrack, LookupsByNumberHandleAndIdentifier) {
  ASSERT_GE(count, 2);
  _VrTrack* t = doc->createTrackHandle();
  EXPECT_FALSE(doc->findTrackWithHandle(t, count));  // one past the last
  EXPECT_EQ(t->index, -1);                           // untouched
  ASSERT_TRUE(doc->findTrackWithHandle(t, base));
  EXPECT_EQ(doc->getGInstIDWithHandle(t), aux);
  EXPECT_EQ(doc->getTrackIDWithHandle(t), base);
  EXPECT_EQ(doc->getChannelTypeWithHandle(t), conf_kind::kAux);
  EXPECT_EQ(doc->getControllerGroupWithHandle(t), -1);
  EXPECT_EQ(GetTrackAudioChannelKind(t), 2);
  doc->deleteTrackHandle(t);
  EXPECT_EQ(doc->getGInstIDWithID(base + 1), inst);
  EXPECT_EQ(doc->getTrackIDWithGInstID(inst), base + 1);
  EXPECT_FALSE(doc->getTrackNameWithID(count).has_value());
}

TEST_F(DocumentTrack, RenamingToTheSameNameChangesNothing) {
  // The engine's track naming (its text records) as a recorder.
  static std::vector<std::string> names;
  names.clear();
  Engine().Hooks.GetOrMakeTrackNameObject = [](std::int32_t, std::int32_t) { return 1; };
  Engine().Hooks.SetTextRecordText = [](std::int32_t, const char* text) { names.push_back(text); };
  const std::string name = doc->getTrackNameWithID(base).value_or("?");
  doc->setTrackNameWithID(base, name);
  EXPECT_FALSE(doc->isDirty());
  EXPECT_TRUE(names.empty());
  doc->setTrackNameWithID(base, "\xE2\x98\x83");  // a snowman has no Mac Roman form
  EXPECT_FALSE(doc->isDirty());
  EXPECT_TRUE(names.empty());
  DfChannel channel(doc.get(), aux, 0);
  EXPECT_EQ(channel.trackID(), base);
  channel.setName("Caf\xC3\xA9 Keys");
  EXPECT_TRUE(doc->isDirty());
  EXPECT_EQ(names, std::vector<std::string>{"Caf\x8E Keys"});  // Mac Roman
}

TEST_F(DocumentTrack, TrackFlags) {
  EXPECT_EQ(GetTrackFlag(h, base), 0);
  SetTrackFlag(h, base, 1);
  EXPECT_EQ(GetTrackFlag(h, base), 1);
  SetTrackFlag(h, base, -3);
  EXPECT_EQ(GetTrackFlag(h, base), 0);
  EXPECT_EQ(GetTrackFlag(h, count), 0);
  EXPECT_EQ(GetTrackSequenceNumber(h, count), -1);
}

}  // namespace
}  // namespace pdx::models
