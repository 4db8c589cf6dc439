// The listing of empty seams: each table visits its members with their
// owner, a fresh engine start-up lists by owner what nobody installed, an
// installed seam leaves the list, and the start-up logs it once.
#include "hostapi/empty_seams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/system.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "environment/audio_config_state.h"
#include "environment/env_state.h"
#include "environment/inline_operations.h"
#include "host_fixture.h"
#include "hostapi/engine_startup.h"
#include "environment/driver_neighbours.h"
#include "realtime/sequencer_state.h"

namespace pdx {
namespace {

struct Visit {
  std::string owner;
  std::string name;
  bool installed;
};

template <typename Table>
std::vector<Visit> VisitsOf(const Table& table) {
  std::vector<Visit> visits;
  ForEachSeam(table, [&visits](std::string_view owner, std::string_view name, bool installed) {
    visits.push_back({std::string(owner), std::string(name), installed});
  });
  return visits;
}

bool Lists(const std::vector<EmptySeams>& listing, std::string_view owner, std::string_view name) {
  for (const EmptySeams& group : listing) {
    if (group.owner == owner)
      return std::find(group.names.begin(), group.names.end(), name) != group.names.end();
  }
  return false;
}

// Every member once, with an owner; an empty table has nothing installed.
template <typename Table>
void ExpectWholeEmptyTable(std::size_t members) {
  const Table table{};
  const std::vector<Visit> visits = VisitsOf(table);
  EXPECT_EQ(visits.size(), members);
  std::set<std::string> names;
  for (const Visit& v : visits) {
    EXPECT_FALSE(v.owner.empty()) << v.name;
    EXPECT_FALSE(v.installed) << v.name;
    EXPECT_TRUE(names.insert(v.name).second) << v.name << " visited twice";
  }
}

TEST(EmptySeams, EachTableVisitsEveryMemberOnceWithItsOwner) {
  ExpectWholeEmptyTable<EngineHooks>(143);
  ExpectWholeEmptyTable<ProjectServiceHooks>(62);
  ExpectWholeEmptyTable<DriverNeighbourHooks>(60);
  ExpectWholeEmptyTable<SequencerNeighbours>(34);
  ExpectWholeEmptyTable<AudioConfigServices>(35);
  ExpectWholeEmptyTable<DrawingServices>(10);
  ExpectWholeEmptyTable<EnvInteraction>(12);
}

TEST(EmptySeams, AnInstalledMemberIsReportedInstalled) {
  DriverNeighbourHooks driver{};
  driver.BuildPluginCatalogue = [](std::int32_t) {};
  SequencerNeighbours sequencer{};
  sequencer.RunHook = +[] {};
  for (const Visit& v : VisitsOf(driver)) {
    EXPECT_EQ(v.installed, v.name == "BuildPluginCatalogue") << v.name;
    if (v.name == "BuildPluginCatalogue") {
      EXPECT_EQ(v.owner, seam_owner::kPlugInHost);
    }
  }
  for (const Visit& v : VisitsOf(sequencer)) EXPECT_EQ(v.installed, v.name == "RunHook") << v.name;
}

TEST(EmptySeams, TheBuiltInPluginRegistryBelongsToThePluginHost) {
  const std::set<std::string> registry{"AcquirePluginRegistry", "ReleasePluginRegistry",
                                       "CreateBuiltInPlugin", "ReleaseBuiltInPlugin"};
  std::size_t seen = 0;
  for (const Visit& v : VisitsOf(DriverNeighbourHooks{}))
    if (registry.count(v.name)) {
      EXPECT_EQ(v.owner, seam_owner::kPlugInHost) << v.name;
      ++seen;
    }
  EXPECT_EQ(seen, registry.size());
}

// A whole engine on the null audio device (its threads run).
class EmptySeamsThreads : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    system_.emplace();
    system_scope_.emplace(*system_);
    was_listing_ = EmptySeamListing();
    SetEmptySeamListing(true);
  }
  void TearDown() override {
    DriverHooks().BuildPluginCatalogue = nullptr;
    while (EngineStartCount() > 0) EngineShutdown();
    SetEmptySeamListing(was_listing_);
    HostFixture::TearDown();
    system_scope_.reset();
    system_.reset();
  }
  static EngineStartRecord Record() {
    EngineStartRecord r{};
    r.programName = "Pendralux";
    r.audioLatency = -1;
    return r;
  }
  int EmptySeamLines() const { return log_->Count("Empty seams ("); }

  std::optional<audio::System> system_;
  std::optional<audio::ScopedSystem> system_scope_;
  bool was_listing_ = false;
};

TEST_F(EmptySeamsThreads, StartUpListsEmptySeamsByOwnerButNotTheInstalledOnes) {
  const EngineStartRecord record = Record();
  ASSERT_EQ(EngineStartup(&record), 0);
  const std::vector<EmptySeams> listing = ListEmptySeams();

  // Later subsystems own empty seams, each group names its seams once.
  for (std::string_view owner : {seam_owner::kPlugInHost, seam_owner::kWindowToolkit,
                                 seam_owner::kUndo, seam_owner::kArrangeEditing}) {
    EXPECT_GT(EmptySeamCount(listing, owner), 0u) << owner;
  }
  EXPECT_TRUE(Lists(listing, seam_owner::kPlugInHost, "CreateEnginePlugIn"));
  EXPECT_TRUE(Lists(listing, seam_owner::kUndo, "MakeUndoStep"));
  std::set<std::string> owners;
  for (const EmptySeams& group : listing) {
    EXPECT_TRUE(owners.insert(group.owner).second) << group.owner << " listed twice";
    EXPECT_FALSE(group.names.empty()) << group.owner;
    EXPECT_EQ(EmptySeamCount(listing, group.owner), group.names.size());
  }

  // What the start-up installs is not listed: the sequencer's wake and
  // main routine, the MIDI driver, the status text, the audio engine's
  // start, the audio configuration's services.
  EXPECT_FALSE(Lists(listing, seam_owner::kAudioEngine, "WakeSequencerTask"));
  EXPECT_FALSE(Lists(listing, seam_owner::kAudioEngine, "SequencerThreadMain"));
  EXPECT_FALSE(Lists(listing, seam_owner::kAudioEngine, "ScanSamplerInstruments"));
  EXPECT_FALSE(Lists(listing, seam_owner::kEnvironment, "MidiDriverMode"));
  EXPECT_FALSE(Lists(listing, seam_owner::kHostInterface, "SetStatusTextLocalized"));
  EXPECT_FALSE(Lists(listing, seam_owner::kEnvironment, "ReadAllAudioConfigurations"));
  EXPECT_FALSE(Lists(listing, seam_owner::kEnvironment, "DisableAllRecordChannels"));
}

TEST_F(EmptySeamsThreads, InstallingASeamTakesItOffTheList) {
  const EngineStartRecord record = Record();
  ASSERT_EQ(EngineStartup(&record), 0);
  const std::vector<EmptySeams> before = ListEmptySeams();
  ASSERT_TRUE(Lists(before, seam_owner::kPlugInHost, "BuildPluginCatalogue"));

  DriverHooks().BuildPluginCatalogue = [](std::int32_t) {};
  const std::vector<EmptySeams> after = ListEmptySeams();
  EXPECT_FALSE(Lists(after, seam_owner::kPlugInHost, "BuildPluginCatalogue"));
  EXPECT_EQ(EmptySeamCount(after, seam_owner::kPlugInHost),
            EmptySeamCount(before, seam_owner::kPlugInHost) - 1);
}

TEST_F(EmptySeamsThreads, StartUpLogsOneLinePerOwnerOnce) {
  const EngineStartRecord record = Record();
  ASSERT_EQ(EngineStartup(&record), 0);
  ASSERT_EQ(EngineStartup(&record), 0);  // a second start only counts
  const std::vector<EmptySeams> listing = ListEmptySeams();
  EXPECT_EQ(EmptySeamLines(), static_cast<int>(listing.size()));
  for (const EmptySeams& group : listing) {
    std::string line = "Empty seams (" + group.owner + "): " + group.names.front();
    EXPECT_EQ(log_->Count(line), 1) << line;
  }
  EXPECT_EQ(log_->Count("Empty seams (the plug-in host): "), 1);
  EXPECT_TRUE(log_->Contains("CreateEnginePlugIn, "));
}

TEST_F(EmptySeamsThreads, StartUpLogsNothingWhenTheListingIsOff) {
  SetEmptySeamListing(false);
  const EngineStartRecord record = Record();
  ASSERT_EQ(EngineStartup(&record), 0);
  EXPECT_EQ(EmptySeamLines(), 0);
}

}  // namespace
}  // namespace pdx
