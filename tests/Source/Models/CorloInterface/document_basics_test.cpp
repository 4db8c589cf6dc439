// The concert document's engine basics: processor load, tempo and tuning
// announced only on a change, track limits and undo through the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Models/model_services.h"
#include "document_fixture.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"
#include "hostapi/host_state.h"
#include "hostapi/plugin_calls.h"
#include "hostapi/transport_calls.h"
#include "hostapi/undo_calls.h"
#include "realtime/realtime_state.h"

namespace pdx::models {
namespace {

class DocumentBasics : public testing::DocumentFixture {
 protected:
  void TearDown() override {
    auto& d = foundation::UserDefaults::Standard();
    d.RemoveObject("NumberOfAudioTracks");
    d.RemoveObject("NumberOfInstrumentTracks");
    Services().critical_alert = nullptr;
    DocumentFixture::TearDown();
  }
};

TEST_F(DocumentBasics, CpuLoadIsTheAverageOfTheProcessors) {
  RealtimeGlobals().WorkerCount = 4;
  HostGlobals().RawLoadForTesting = [](std::int32_t p) {
    return static_cast<std::int16_t>(10 * (p + 1));
  };
  EXPECT_FLOAT_EQ(doc->getCPULoad(), 25.0f);
}

TEST_F(DocumentBasics, TempoAndTuningAreAnnouncedOnlyOnAChange) {
  int tempos = 0, tunings = 0;
  auto& center = foundation::NotificationCenter::Default();
  foundation::ScopedObserver a(center, center.AddObserver(kTempoNotification, doc.get(),
                                                          [&](const foundation::Notification&) {
                                                            ++tempos;
                                                          }));
  foundation::ScopedObserver b(center, center.AddObserver(kTuningChangedNotification, doc.get(),
                                                          [&](const foundation::Notification&) {
                                                            ++tunings;
                                                          }));
  doc->setFollowMIDITempo(false);
  EXPECT_FALSE(doc->followMIDITempo());
  doc->setTempo(doc->tempo());
  EXPECT_EQ(tempos, 0);
  doc->setTempo(90.5f);
  EXPECT_EQ(tempos, 1);
  EXPECT_FLOAT_EQ(doc->tempo(), 90.5f);
  EXPECT_EQ(GetTempo(h), 905000);
  doc->setFollowMIDITempo(true);
  EXPECT_FLOAT_EQ(doc->tempo(), 120.0f);  // the MIDI clock's tempo while following

  doc->setGlobalTuning(doc->globalTuning());
  EXPECT_EQ(tunings, 0);
  doc->setGlobalTuning(-12);
  EXPECT_EQ(tunings, 1);
  EXPECT_EQ(doc->globalTuning(), -12);
}

TEST_F(DocumentBasics, TrackLimits) {
  std::vector<std::string> alerts;
  Services().critical_alert = [&](std::string_view m, std::string_view) {
    alerts.emplace_back(m);
  };
  auto& d = foundation::UserDefaults::Standard();
  d.SetInteger("NumberOfInstrumentTracks", 0);
  EXPECT_TRUE(doc->createTrackPossible('C', true));  // a limit of 0: always
  struct Limited : HvConcertDocument {
    std::int32_t countTracksOfType(std::int32_t) override { return 3; }
  };
  Limited limited;
  d.SetInteger("NumberOfAudioTracks", 3);
  EXPECT_FALSE(limited.createTrackPossible('B', true));
  EXPECT_FALSE(limited.createTrackPossible('B', false));
  d.SetInteger("NumberOfInstrumentTracks", 4);
  EXPECT_TRUE(limited.createTrackPossible('C', true));
  EXPECT_EQ(alerts, std::vector<std::string>{"Can't create Real Instrument Track"});
}

TEST_F(DocumentBasics, UndoAndRedoReachTheEngine) {
  static std::vector<std::string> calls;
  calls.clear();
  HostUndoHooks& hooks = HostUndoServices();
  hooks.PerformUndo = [](std::int32_t) { calls.push_back("undo"); };
  hooks.PerformRedo = [](std::int32_t) { calls.push_back("redo"); };
  doc->undo(0);
  EXPECT_EQ(HostRedrawFlag(), 1);
  doc->undoManager()->Undo();  // the registered step redoes
  EXPECT_EQ(calls, (std::vector<std::string>{"undo", "redo"}));
}

}  // namespace
}  // namespace pdx::models

namespace pdx::models {
namespace {

class DocumentPlugIns : public testing::DocumentFixture {};

TEST_F(DocumentPlugIns, AnEmptySlotAnswersNoWithAnEmptyRecord) {
  _VRPlugInInfo info;
  EXPECT_FALSE(doc->getCurPlugInInfo(master, 0, &info));
  EXPECT_EQ(info.plugInIndex, -1);
  EXPECT_EQ(info.manufacturerID, -1);
  EXPECT_EQ(doc->getNumSlots(master), 15);
  EXPECT_FALSE(doc->getCurPlugInInfo(9999, 0, &info));
  static std::vector<std::int32_t> windows;
  windows.clear();
  PluginServices().PluginWindow = [](std::int32_t, std::int32_t slot, std::int32_t mode) {
    windows.push_back(slot * 10 + mode);
  };
  EXPECT_TRUE(doc->togglePlugIn(master, 3));
  EXPECT_FALSE(doc->openPlugIn(9999, 3));
  EXPECT_EQ(windows, std::vector<std::int32_t>{32});
}

}  // namespace
}  // namespace pdx::models

namespace pdx::models {
namespace {

class DocumentChannelStrip : public testing::DocumentFixture {};

TEST_F(DocumentChannelStrip, NameAndCategoryWithoutDataAndThePath) {
  EXPECT_FALSE(doc->channelStripData(9999, nullptr, nullptr, 63).has_value());
  const std::int32_t audio = AddChannel(conf_kind::kAudio, 0);
  EXPECT_TRUE(doc->setChannelStrip(audio, nullptr, "Rhodes", "Keys", "/strips/rhodes.cst"));
  std::string name, category;
  const auto data = doc->channelStripData(audio, &name, &category, 63);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(name, "Rhodes");
  EXPECT_EQ(category, "Keys");
  EXPECT_EQ(doc->channelStripFullPath(audio), "/strips/rhodes.cst");
  EXPECT_EQ(doc->getChannelStripType(*data), '@');
  EXPECT_FALSE(doc->setChannelStrip(9999, nullptr, "x", nullptr, nullptr));
}

}  // namespace
}  // namespace pdx::models
