#include "Application/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/system_log.h"
#include "foundation/bundle.h"
#include "foundation/property_list.h"
#include "foundation/user_defaults.h"
#include "foundation/xdg_paths.h"
#include "korvath/hardware_utilities.h"

namespace pdx {
namespace {

namespace fs = std::filesystem;
using foundation::Array;
using foundation::Dictionary;
using foundation::UserDefaults;
using foundation::Value;

// A scratch resource folder and local support folder for each test, with
// the hardware facts and the document provider put back afterwards.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("PDX_TEST_HOME");
    ASSERT_NE(home, nullptr);
    root_ = fs::path(home) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    resources_ = root_ / "resources";
    local_ = root_ / "local";
    fs::create_directories(resources_);
    fs::create_directories(local_);
    ::setenv("XDG_DATA_DIRS", local_.c_str(), 1);
    foundation::Bundle::SetMainResourceRoot(resources_);
    WriteList("BasePreferences", Dictionary{{"scanConcerts", Value(true)}});
    WriteList("SafetyBuffer",
              Array{Value(Dictionary{{"SB_Key", Value(10)}}),
                    Value(Dictionary{{"SB_Key", Value(20)}, {"SB_Other", Value("on")}})});
  }
  void TearDown() override {
    korvath::KtHardwareUtilities::sharedHardwareUtilities().SetFactsForTesting(std::nullopt);
    HvPreferences::setDocumentResourceFolderProvider(nullptr);
    HvPreferences::resetDocumentScanningForTesting();
    HvPreferences::releaseSharedInstance();
    foundation::Bundle::SetMainResourceRoot({});
  }

  void WriteList(const std::string& name, const Value& value) {
    ASSERT_TRUE(foundation::WritePropertyListFile(resources_ / (name + ".plist"), value).ok());
  }
  static void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  fs::path root_, resources_, local_;
};

TEST_F(PreferencesTest, MergesTheListsOfTheProcessorInOrder) {
  korvath::KtHardwareUtilities::sharedHardwareUtilities().SetFactsForTesting(
      korvath::HardwareFacts{korvath::kCpuTypePowerPC, korvath::kCpuSubtypePowerPC970, 2});
  EXPECT_EQ(HvPreferences::preferenceSuffixes(), (std::vector<std::string>{"", "G5", "2", "G52"}));
  WriteList(
      "BasePreferences",
      Dictionary{
          {"MergeA", Value(1)}, {"MergeB", Value(1)}, {"MergeC", Value(1)}, {"MergeD", Value(1)}});
  WriteList("BasePreferencesG5",
            Dictionary{{"MergeB", Value(2)}, {"MergeC", Value(2)}, {"MergeD", Value(2)}});
  WriteList("BasePreferences2", Dictionary{{"MergeC", Value(3)}, {"MergeD", Value(3)}});
  WriteList("BasePreferencesG52", Dictionary{{"MergeD", Value(4)}});
  const Dictionary merged = HvPreferences::registerPreferenceDefaults();
  auto& d = UserDefaults::Standard();
  EXPECT_EQ(d.IntegerForKey("MergeA"), 1);
  EXPECT_EQ(d.IntegerForKey("MergeB"), 2);
  EXPECT_EQ(d.IntegerForKey("MergeC"), 3);
  EXPECT_EQ(d.IntegerForKey("MergeD"), 4);  // the last list wins
  EXPECT_EQ(merged.size(), 4u);

  // Other processors: G4 without the 970 subtype, Intel otherwise; a
  // variant that does not exist adds nothing.
  korvath::KtHardwareUtilities::sharedHardwareUtilities().SetFactsForTesting(
      korvath::HardwareFacts{korvath::kCpuTypePowerPC, 9, 1});
  EXPECT_EQ(HvPreferences::processorKind(), "G4");
  korvath::KtHardwareUtilities::sharedHardwareUtilities().SetFactsForTesting(
      korvath::HardwareFacts{7 | 0x01000000, 3, 8});
  EXPECT_EQ(HvPreferences::preferenceSuffixes(),
            (std::vector<std::string>{"", "Intel", "8", "Intel8"}));
  EXPECT_EQ(HvPreferences::registerPreferenceDefaults().size(), 4u);
}

TEST_F(PreferencesTest, AMissingRequiredListStopsTheProgram) {
  fs::remove(resources_ / "BasePreferences.plist");
  EXPECT_DEATH(HvPreferences::registerPreferenceDefaults(), "BasePreferences.plist missing");
  fs::remove(resources_ / "SafetyBuffer.plist");
  WriteList("BasePreferences", Dictionary{});
  EXPECT_DEATH(HvPreferences::sharedInstance()->setAudioSafetyBuffer(0),
               "SafetyBuffer.plist missing");
}

TEST_F(PreferencesTest, SafetyBufferPresetsGoIntoTheUserDefaults) {
  auto prefs = HvPreferences::sharedInstance();
  prefs->setAudioSafetyBuffer(1);
  EXPECT_EQ(UserDefaults::Standard().IntegerForKey("SB_Key"), 20);
  EXPECT_EQ(UserDefaults::Standard().StringForKey("SB_Other"), "on");
  prefs->setAudioSafetyBuffer(0);
  EXPECT_EQ(UserDefaults::Standard().IntegerForKey("SB_Key"), 10);
  base::SystemLogCapture log;
  prefs->setAudioSafetyBuffer(5);  // no such setting: nothing changes
  prefs->setAudioSafetyBuffer(-1);
  EXPECT_EQ(UserDefaults::Standard().IntegerForKey("SB_Key"), 10);
  EXPECT_EQ(log.Count("SafetyBuffer.plist has no setting"), 2);
}

TEST(Preferences, LatencyCodeCountsSignificantBits) {
  struct Case {
    std::int64_t frames;
    std::int32_t code;
  };
  for (const Case c :
       {Case{0, -10}, Case{-5, -10}, Case{1, -9}, Case{32, -4}, Case{64, -3}, Case{96, -3},
        Case{128, -2}, Case{256, -1}, Case{511, -1}, Case{512, 0}, Case{1024, 1}, Case{2048, 2}}) {
    EXPECT_EQ(HvPreferences::audioLatencyEnumOf(c.frames), c.code) << c.frames;
  }
}

TEST(Preferences, RecentListsKeepTheNewestFirst) {
  auto list = [](std::initializer_list<const char*> items) {
    Array a;
    for (const char* i : items) a.emplace_back(i);
    return a;
  };
  Array a = list({"a", "b", "c", "d"});
  HvPreferences::addRecentObject(Value("e"), a, 3);
  EXPECT_EQ(a, list({"e", "a", "b"}));
  a = list({"a", "b", "c", "d"});
  HvPreferences::addRecentObject(Value("c"), a, 3);  // a known entry moves up, nothing drops
  EXPECT_EQ(a, list({"c", "a", "b", "d"}));
  a = list({"a", "b"});
  HvPreferences::addRecentObject(Value("z"), a, 0);  // capacity 0 keeps one
  EXPECT_EQ(a, list({"z"}));
}

TEST_F(PreferencesTest, RecentChannelStripSettingsPerTypeWithTildePaths) {
  auto prefs = HvPreferences::sharedInstance();
  UserDefaults::Standard().SetInteger(kNumberOfRecentCSTsKey, 0);  // means ten
  const fs::path home = foundation::HomeFolder();
  for (int i = 0; i < 12; ++i)
    prefs->addRecentChannelStripSetting(home / ("strip" + std::to_string(i) + ".cst"), 0x43);
  const Array recent = prefs->recentChannelStripSettingsForTrackType(0x43);
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front().as_string(), "~/strip11.cst");
  EXPECT_EQ(recent.back().as_string(), "~/strip2.cst");
  EXPECT_TRUE(prefs->recentChannelStripSettingsForTrackType(0x44).empty());
  ASSERT_TRUE(UserDefaults::Standard().DictionaryForKey(kRecentCSTsKey)->count("67"));
}

TEST(Preferences, SettingsFolderNamesByChannelType) {
  struct Case {
    std::int32_t type;
    const char* folder;
    const char* content;  // null: none
  };
  const Case cases[] = {
      {0x40, "Track", "Real"},          {0x41, "Input", nullptr},   {0x42, "Track", "Real"},
      {0x43, "Instrument", "Software"}, {0x44, "Output", nullptr},  {0x45, "Bus", nullptr},
      {0x46, "Master", "Master"},       {0x47, "Unknown", nullptr}, {0x4B, "Unknown", nullptr},
      {0x4C, "Output", nullptr},        {-1, "Unknown", nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(HvPreferences::trackSettingsFolderName(c.type), c.folder) << c.type;
    const auto content = HvPreferences::trovellaTrackSettingsFolderName(c.type);
    if (c.content == nullptr) {
      EXPECT_FALSE(content.has_value()) << c.type;
    } else {
      EXPECT_EQ(content, c.content) << c.type;
    }
  }
  EXPECT_EQ(HvPreferences::channelStripPrefnameForTrackType(0x45), "DefaultCSTPath_Bus");
}

TEST_F(PreferencesTest, DefaultChannelStripFallsBackToTheFactoryDefault) {
  auto prefs = HvPreferences::sharedInstance();
  UserDefaults::Standard().SetObject(kDefaultCSTKey,
                                     Value(Dictionary{{"67", Value("Grand Piano.cst")}}));
  const fs::path factory = prefs->factoryTrackSettingsFolder(0x43) / "Grand Piano.cst";
  EXPECT_EQ(prefs->defaultChannelStripPathForTrackType(0x43), factory);
  EXPECT_EQ(factory.parent_path().filename(), "Instrument");

  const fs::path mine = root_ / "My Piano.cst";
  Touch(mine);
  prefs->setDefaultChannelStripPath(mine.string(), 0x43);
  EXPECT_EQ(prefs->defaultChannelStripPathForTrackType(0x43), mine);
  fs::remove(mine);  // a stored file that is gone: the factory default again
  EXPECT_EQ(prefs->defaultChannelStripPathForTrackType(0x43), factory);
}

TEST_F(PreferencesTest, OpenPanelFoldersAreRememberedAndMadeAgain) {
  auto prefs = HvPreferences::sharedInstance();
  const fs::path folder = root_ / "concerts";
  fs::create_directories(folder);
  prefs->setCurrentOpenPanelDirectory(folder, "concert");
  EXPECT_EQ(prefs->currentOpenPanelDirectoryForType("concert"), folder);
  fs::remove_all(folder);  // made again when asked
  EXPECT_EQ(prefs->currentOpenPanelDirectoryForType("concert"), folder);
  EXPECT_TRUE(fs::is_directory(folder));

  prefs->setCurrentOpenPanelDirectory("/private/tmp", "layout");
  EXPECT_FALSE(prefs->currentOpenPanelDirectoryForType("layout").has_value());
  const fs::path locked = root_ / "locked";
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0500);
  if (::access(locked.c_str(), W_OK) != 0) {  // (root may write anyway)
    prefs->setCurrentOpenPanelDirectory(locked, "patch");
    EXPECT_FALSE(prefs->currentOpenPanelDirectoryForType("patch").has_value());
  }
  ::chmod(locked.c_str(), 0700);
  // A home folder path is kept in "~" form.
  const fs::path in_home = foundation::HomeFolder() / "pdx-open-panel-test";
  fs::create_directories(in_home);
  prefs->setCurrentOpenPanelDirectory(in_home, "device");
  EXPECT_EQ(UserDefaults::Standard().StringForKey("HvCurrentOpenPanelPath_device"),
            "~/pdx-open-panel-test");
  fs::remove_all(in_home);
}

TEST_F(PreferencesTest, SupportFoldersAndFilesInSearchOrder) {
  auto prefs = HvPreferences::sharedInstance();
  const fs::path document = root_ / "concert-resources";
  const fs::path user = HvPreferences::userLibraryFolder();
  const fs::path local = HvPreferences::localLibraryFolder();
  EXPECT_EQ(local, local_ / "Pendralux" / "Corlo");
  for (const fs::path& base : {document, user, local, resources_}) {
    fs::create_directories(base / "Pendralux Callbacks");
    Touch(base / "Pendralux Callbacks" / "launch.scpt");
  }
  Touch(resources_ / "Pendralux Callbacks" / "quit.scpt");

  // Without a document provider the document folder is never asked.
  EXPECT_EQ(prefs->buildSupportFolderList("Pendralux Callbacks", true),
            (std::vector<fs::path>{user / "Pendralux Callbacks", local / "Pendralux Callbacks",
                                   resources_ / "Pendralux Callbacks"}));
  HvPreferences::setDocumentResourceFolderProvider([document] { return document; });
  EXPECT_EQ(prefs->buildSupportFolderList("Pendralux Callbacks", true).front(),
            document / "Pendralux Callbacks");
  EXPECT_EQ(prefs->buildSupportFolderList("Pendralux Callbacks", false).front(),
            user / "Pendralux Callbacks");
  EXPECT_EQ(prefs->getSupportFile("launch.scpt", "Pendralux Callbacks", true),
            document / "Pendralux Callbacks" / "launch.scpt");
  EXPECT_EQ(prefs->getSupportFile("launch.scpt", "Pendralux Callbacks", false),
            user / "Pendralux Callbacks" / "launch.scpt");
  EXPECT_EQ(prefs->getSupportFile("quit.scpt", "Pendralux Callbacks", false),
            resources_ / "Pendralux Callbacks" / "quit.scpt");
  EXPECT_FALSE(prefs->getSupportFile("open.scpt", "Pendralux Callbacks", true).has_value());
  // A folder is no file, and a file no folder.
  EXPECT_TRUE(prefs->buildSupportFileList("Pendralux Callbacks", false).empty());
  EXPECT_TRUE(prefs->buildSupportFolderList("Pendralux Callbacks/launch.scpt", false).empty());
}

TEST_F(PreferencesTest, IconsInNumericOrderAndFoundByFileName) {
  auto prefs = HvPreferences::sharedInstance();
  const fs::path images = resources_ / "Images";
  for (const char* name : {"Icon 10.png", "icon 2.PNG", "Icon 1.png", "notes.txt", "Drum.tiff"})
    Touch(images / name);
  const auto& paths = prefs->iconPaths();
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[0].filename(), "Drum.tiff");
  EXPECT_EQ(paths[1].filename(), "Icon 1.png");
  EXPECT_EQ(paths[2].filename(), "icon 2.PNG");
  EXPECT_EQ(paths[3].filename(), "Icon 10.png");
  EXPECT_EQ(prefs->icons().size(), 4u);
  EXPECT_EQ(prefs->iconPathAtIndex(3), images / "Icon 10.png");
  EXPECT_FALSE(prefs->iconPathAtIndex(4).has_value());
  // A path written on another computer finds the local file of its name.
  EXPECT_EQ(prefs->indexOfIconWithPath("/Volumes/Other/Images/Icon 10.png"), 3u);
  EXPECT_EQ(prefs->iconForPath("/Volumes/Other/Images/Icon 1.png")->path, images / "Icon 1.png");
  EXPECT_FALSE(prefs->indexOfIconWithPath("/elsewhere/missing.png").has_value());
  EXPECT_EQ(prefs->iconForPath("/elsewhere/missing.png"), nullptr);
}

TEST(Preferences, NumericCompareOrdersDigitRunsByValue) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  for (const Case c : {Case{"Icon 2", "Icon 10", -1}, Case{"icon 10", "ICON 10", 0},
                       Case{"a9", "a010", -1}, Case{"a010", "a10", 0}, Case{"abc", "abd", -1},
                       Case{"x", "x1", -1}, Case{"B", "a", 1}, Case{"007", "7", 0}}) {
    const int r = numericCompare(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace pdx
