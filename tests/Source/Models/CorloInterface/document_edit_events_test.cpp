// The concert document's MIDI and channel bridge: note input channels,
// undoable channel creation and deletion, the master that cannot be
// deleted, signed pan, routing kinds, the notifications and the
// parameter assertion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Models/model_services.h"
#include "document_fixture.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"
#include "hostapi/channel_calls.h"

namespace pdx::models {
namespace {

class DocumentEditEvents : public testing::DocumentFixture {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    auto& center = foundation::NotificationCenter::Default();
    for (const char* name :
         {kChannelAddedNotification, kChannelRemovedNotification, kDfChannelStateChanged}) {
      observers_.emplace_back(
          center, center.AddObserver(name, doc.get(), [this](const foundation::Notification& n) {
            posted.push_back(n.name);
            if (auto it = n.user_info.find(kDfChannelStateChangedReason); it != n.user_info.end())
              reasons.push_back(std::string(it->second.as_string()));
          }));
    }
  }
  void TearDown() override {
    observers_.clear();
    foundation::UserDefaults::Standard().RemoveObject("keyboardMIDIChannel");
    DocumentFixture::TearDown();
  }
  std::vector<std::string> posted;
  std::vector<std::string> reasons;
  std::vector<foundation::ScopedObserver> observers_;
};

TEST_F(DocumentEditEvents, NoteInputUsesTheKeyboardChannel) {
  ASSERT_NE(CreateEnvObject(kEnvChannelStrip, -1, kLiveMidiObject, -1), nullptr);
  auto& defaults = foundation::UserDefaults::Standard();
  struct Case {
    std::int64_t stored;
    std::int32_t channel;
    std::uint8_t status;
  };
  for (const Case& c : {Case{1, 0, 0x90}, Case{1, 16, 0x9F}, Case{5, 0, 0x94},
                        Case{0, 0, 0x90} /* a stored 0 is channel 1 */, Case{40, 0, 0x9F}}) {
    defaults.SetInteger("keyboardMIDIChannel", c.stored);
    events.clear();
    doc->sendNoteOn(60, 100, 0, c.channel);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, c.status) << c.stored << " " << c.channel;
  }
  events.clear();
  doc->sendNoteOff(60, 0, 3);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].status, 0x82);
}

TEST_F(DocumentEditEvents, CreationIsUndoneAndRedoneWithTypeIndexAndChannels) {
  const std::int32_t first = AddChannel(conf_kind::kAux, 0);
  ASSERT_EQ(DeleteChannel(h, first), kHostOK);
  const std::int32_t id = doc->createChannelWithType(conf_kind::kAux, 0, 2, true, {});
  ASSERT_GT(id, 0);
  EXPECT_EQ(doc->getChannels(id), 2);
  EXPECT_EQ(doc->undoManager()->UndoActionName(), "Create Channel");
  doc->undoManager()->Undo();
  EXPECT_EQ(doc->getChannelType(id), 0);
  doc->undoManager()->Redo();
  const std::int32_t again = FindObjectOfRecord(Record(conf_kind::kAux, 0));
  ASSERT_GT(again, 0);
  EXPECT_EQ(doc->getChannelType(again), conf_kind::kAux);
  EXPECT_EQ(doc->getChannelIndexWithGInstID(again), 0);
  EXPECT_EQ(doc->getChannels(again), 2);
  EXPECT_EQ(posted, (std::vector<std::string>{kChannelAddedNotification,
                                              kChannelRemovedNotification,
                                              kChannelAddedNotification}));
}

TEST_F(DocumentEditEvents, TheMasterIsNeverDeleted) {
  doc->deleteChannel(master, true, {});
  EXPECT_EQ(doc->getChannelType(master), kMasterChannelType);
  EXPECT_FALSE(doc->undoManager()->CanUndo());
  EXPECT_TRUE(posted.empty());
  const auto lines = log_->Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Cannot delete channel with instID " + std::to_string(master));
}

TEST_F(DocumentEditEvents, SignedPanAndRoutingKinds) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  events.clear();
  EXPECT_TRUE(doc->setPanSigned64(aux, -64));
  EXPECT_TRUE(doc->setPanSigned64(aux, 63));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].value, 0u);
  EXPECT_EQ(events[1].value, 127u << 24);
  Record(conf_kind::kAux, 0)->SetU8(SAUCONFNODE::kPan, 64);
  EXPECT_EQ(doc->getPanSigned64(aux), 0);
  EXPECT_TRUE(doc->isDirty());

  Top()->SetS16(52, 10);  // first output
  EXPECT_TRUE(doc->setChannelRouting(aux, 3, 'F'));
  EXPECT_EQ(Record(conf_kind::kAux, 0)->Output(), 3);
  std::int32_t index = -9, kind = -9;
  EXPECT_TRUE(doc->getChannelRouting(aux, &index, &kind));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(kind, 'L');
  EXPECT_TRUE(doc->setChannelRouting(aux, 2, 'E'));
  EXPECT_TRUE(doc->getChannelRouting(aux, &index, &kind));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(kind, 'E');
  EXPECT_EQ(reasons.size(), 2u);
  EXPECT_FALSE(doc->setChannelRouting(aux, 2, 'Q'));
  EXPECT_EQ(reasons.size(), 2u);  // nothing posted
  EXPECT_TRUE(doc->setChannelRouting(aux, -1, 'E'));
  EXPECT_FALSE(doc->getChannelRouting(aux, &index, &kind));
}

TEST_F(DocumentEditEvents, UnknownChannelsGiveTheNeutralAnswers) {
  EXPECT_EQ(doc->getChannels(9999), 2);
  EXPECT_EQ(doc->getNumLevels(9999), 1);
  EXPECT_FALSE(doc->isMute(9999));
  EXPECT_FALSE(doc->setMute(9999, true));
  EXPECT_FALSE(doc->setChannels(9999, 2));
  EXPECT_EQ(reasons, std::vector<std::string>{kReasonNumChaChanged});  // posted all the same
  std::uint8_t s = 0, d1 = 0, d2 = 0;
  EXPECT_FALSE(doc->midiQueueGetEvent(&s, &d1, &d2));
  EXPECT_EQ(s, 0xFF);
  EXPECT_EQ(d1, 0xFF);
  EXPECT_EQ(d2, 0xFF);
  EXPECT_THROW(doc->getInputLevelMeter(master, 2), InternalInconsistencyException);
  EXPECT_EQ(doc->getInputLevelMeter(master, 1), 0.0f);
}

TEST_F(DocumentEditEvents, SharedRecordsAreLoggedOncePerDocument) {
  AddChannel(conf_kind::kAux, 0);
  Record(conf_kind::kAux, 0)->SetS8(SAUCONFNODE::kInUse, 2);
  const auto before = log_->Lines().size();
  doc->checkAudioObjects();
  doc->checkAudioObjects();
  const auto lines = log_->Lines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back().rfind("Audio object with type 66, index 0 used 2 times", 0), 0u);
}

}  // namespace
}  // namespace pdx::models
