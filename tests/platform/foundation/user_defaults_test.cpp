#include "foundation/user_defaults.h"

#include <gtest/gtest.h>

#include "platform/foundation/property_list_samples.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/system_log.h"
#include "foundation/property_list.h"
#include "foundation/xdg_paths.h"

namespace pdx::foundation {
namespace {

namespace fs = std::filesystem;

// Each test gets its own settings folder under the test process's scratch
// config home.
class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = AppConfigFolder() / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(folder_);
  }
  std::unique_ptr<UserDefaults> Open(std::vector<std::string> arguments = {}) {
    return std::make_unique<UserDefaults>("org.pendralux.Test", folder_, std::move(arguments));
  }
  fs::path folder_;
};

TEST_F(UserDefaultsTest, ArgumentsOverrideApplicationOverridesRegistration) {
  {
    auto saved = Open();
    saved->SetInteger("Both", 2);
    saved->SetInteger("Saved", 2);
    ASSERT_TRUE(saved->Synchronize());
  }
  auto d = Open({"-Both", "1", "-Forced", "YES", "--headless", "ignored"});
  d->RegisterDefaults({{"Both", Value(3)},
                       {"Saved", Value(3)},
                       {"Registered", Value(3)},
                       {"Forced", Value(false)}});
  EXPECT_EQ(d->IntegerForKey("Both"), 1);        // argument domain
  EXPECT_EQ(d->IntegerForKey("Saved"), 2);       // application domain
  EXPECT_EQ(d->IntegerForKey("Registered"), 3);  // registration domain
  EXPECT_TRUE(d->BoolForKey("Forced"));
  EXPECT_TRUE(d->ObjectIsForcedForKey("Both"));
  EXPECT_FALSE(d->ObjectIsForcedForKey("Saved"));
  EXPECT_FALSE(d->HasKey("-headless"));
  EXPECT_FALSE(d->HasKey("headless"));

  // A set value still loses to the argument; removing it uncovers the
  // registered one, which is never saved.
  d->SetInteger("Both", 20);
  EXPECT_EQ(d->IntegerForKey("Both"), 1);
  d->RemoveObject("Saved");
  EXPECT_EQ(d->IntegerForKey("Saved"), 3);
  ASSERT_TRUE(d->Synchronize());
  auto file = ReadPropertyListFile(d->file_path());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(*file, Value(Dictionary{{"Both", Value(20)}}));

  const Dictionary merged = d->DictionaryRepresentation();
  EXPECT_EQ(merged.at("Both"), Value("1"));
  EXPECT_EQ(merged.at("Saved"), Value(3));
  EXPECT_EQ(merged.at("Registered"), Value(3));
}

TEST_F(UserDefaultsTest, RegistrationMergesAndLaterKeysWin) {
  auto d = Open();
  d->RegisterDefaults({{"A", Value(1)}, {"B", Value(1)}});
  d->RegisterDefaults({{"B", Value(2)}, {"C", Value(2)}});
  EXPECT_EQ(d->RegistrationDomain(),
            (Dictionary{{"A", Value(1)}, {"B", Value(2)}, {"C", Value(2)}}));
  EXPECT_FALSE(d->HasUnsavedChanges());
}

TEST_F(UserDefaultsTest, SavedValuesSurviveARestart) {
  const Value nested(Dictionary{{"list", Value(Array{Value("a"), Value(Data{1, 2})})}});
  {
    auto d = Open();
    d->SetInteger("Count", -42);
    d->SetBool("Flag", true);
    d->SetDouble("Rate", 44100.5);
    d->SetString("Name",
                 "Gr\xC3\xBC\xC3\x9F"
                 "e");
    EXPECT_TRUE(d->SetObject("Nested", nested));
    EXPECT_TRUE(d->HasUnsavedChanges());
    ASSERT_TRUE(d->Synchronize());
    EXPECT_FALSE(d->HasUnsavedChanges());
  }
  EXPECT_TRUE(fs::exists(folder_ / "org.pendralux.Test.plist"));
  auto d = Open();
  EXPECT_EQ(d->IntegerForKey("Count"), -42);
  EXPECT_TRUE(d->BoolForKey("Flag"));
  EXPECT_EQ(d->DoubleForKey("Rate"), 44100.5);
  EXPECT_EQ(d->StringForKey("Name"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(d->ObjectForKey("Nested"), nested);
  ASSERT_TRUE(d->DictionaryForKey("Nested").has_value());
  EXPECT_EQ(d->DictionaryForKey("Nested")->size(), 1u);
  EXPECT_FALSE(d->HasUnsavedChanges());
}

TEST_F(UserDefaultsTest, UnsavedChangesAreSavedWhenDestroyed) {
  Open()->SetInteger("Late", 7);
  EXPECT_EQ(Open()->IntegerForKey("Late"), 7);
}

TEST_F(UserDefaultsTest, AbsentKeyIsToldApartFromZero) {
  auto d = Open();
  d->SetInteger("Zero", 0);
  d->SetBool("Off", false);
  d->SetString("Empty", "");
  for (const char* key : {"Zero", "Off", "Empty"}) {
    EXPECT_TRUE(d->HasKey(key)) << key;
    EXPECT_TRUE(d->ObjectForKey(key).has_value()) << key;
    EXPECT_EQ(d->IntegerForKey(key), 0) << key;
  }
  EXPECT_FALSE(d->HasKey("Missing"));
  EXPECT_FALSE(d->ObjectForKey("Missing").has_value());
  EXPECT_EQ(d->IntegerForKey("Missing"), 0);
  EXPECT_FALSE(d->BoolForKey("Missing"));
  EXPECT_EQ(d->DoubleForKey("Missing"), 0.0);
  EXPECT_FALSE(d->StringForKey("Missing").has_value());
  EXPECT_EQ(d->StringForKey("Empty"), "");
  EXPECT_FALSE(d->ArrayForKey("Missing").has_value());
  ASSERT_TRUE(d->Synchronize());
  auto again = Open();
  EXPECT_TRUE(again->HasKey("Zero"));
  EXPECT_EQ(again->ObjectForKey("Zero"), Value(0));
}

TEST_F(UserDefaultsTest, TypedGettersConvert) {
  auto d = Open({"-Count", "5", "-Ratio", "0.25", "-Yes", "YES", "-List", "(a, \"b c\")", "-Dict",
                 "{ k = v; }", "-Blob", "<0102>", "-Offset", "-3", "-Broken", "(a", "-Text",
                 "hello world"});
  EXPECT_EQ(d->IntegerForKey("Count"), 5);
  EXPECT_EQ(d->DoubleForKey("Count"), 5.0);
  EXPECT_EQ(d->StringForKey("Count"), "5");
  EXPECT_EQ(d->DoubleForKey("Ratio"), 0.25);
  EXPECT_TRUE(d->BoolForKey("Yes"));
  EXPECT_EQ(d->ArrayForKey("List"), (Array{Value("a"), Value("b c")}));
  EXPECT_EQ(d->DictionaryForKey("Dict"), (Dictionary{{"k", Value("v")}}));
  EXPECT_EQ(d->DataForKey("Blob"), (Data{1, 2}));
  EXPECT_EQ(d->IntegerForKey("Offset"), -3);   // a value may start with '-'
  EXPECT_EQ(d->StringForKey("Broken"), "(a");  // not a list: kept as typed
  EXPECT_EQ(d->StringForKey("Text"), "hello world");
  EXPECT_FALSE(d->ArrayForKey("Count").has_value());
  EXPECT_FALSE(d->StringForKey("List").has_value());

  d->SetDouble("Real", 2.5);
  d->SetBool("On", true);
  EXPECT_EQ(d->StringForKey("Real"), "2.5");
  EXPECT_EQ(d->StringForKey("On"), "1");
  EXPECT_EQ(d->IntegerForKey("Real"), 2);
  EXPECT_EQ(d->IntegerForKey("On"), 1);
}

TEST(UserDefaults, ParsesArgumentPairs) {
  struct Case {
    std::vector<std::string> args;
    Dictionary expected;
  };
  const Case cases[] = {
      {{"-A", "1", "-B", "two"}, {{"A", Value("1")}, {"B", Value("two")}}},
      {{"file.song", "-A", "1"}, {{"A", Value("1")}}},
      {{"--headless", "-A", "1"}, {{"A", Value("1")}}},
      {{"-A", "-B"}, {{"A", Value("-B")}}},
      {{"-A"}, {}},
      {{"-", "x"}, {}},
      {{"-A", "1", "-A", "2"}, {{"A", Value("2")}}},
      {{"-A", " (x) "}, {{"A", Value(Array{Value("x")})}}},
      {{"-A", "\"quoted\""}, {{"A", Value("quoted")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(UserDefaults::ParseArguments(c.args), c.expected);
  }
}

TEST_F(UserDefaultsTest, RefusesValuesAPropertyListCannotHold) {
  auto d = Open();
  base::SystemLogCapture log;
  EXPECT_FALSE(d->SetObject("Bad", Value(Array{Value()})));
  EXPECT_FALSE(d->SetObject("Bad", Value("\xFF")));
  EXPECT_TRUE(log.Contains("not setting \"Bad\""));
  EXPECT_FALSE(d->HasKey("Bad"));
  EXPECT_FALSE(d->HasUnsavedChanges());
  d->SetInteger("Gone", 1);
  EXPECT_TRUE(d->SetObject("Gone", Value()));  // null removes
  EXPECT_FALSE(d->HasKey("Gone"));
}

TEST_F(UserDefaultsTest, DamagedFileIsLoggedAndKeptAside) {
  fs::create_directories(folder_);
  const fs::path file = folder_ / "org.pendralux.Test.plist";
  { std::ofstream(file) << "<plist><dict><key>Lost</key>"; }
  base::SystemLogCapture log;
  auto d = Open();
  EXPECT_TRUE(log.Contains("org.pendralux.Test.plist")) << ::testing::PrintToString(log.Lines());
  EXPECT_FALSE(d->HasKey("Lost"));
  d->SetInteger("New", 1);
  ASSERT_TRUE(d->Synchronize());
  fs::path aside = file;
  aside += ".damaged";
  ASSERT_TRUE(fs::exists(aside));
  std::ifstream in(aside);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "<plist><dict><key>Lost</key>");
  EXPECT_EQ(Open()->IntegerForKey("New"), 1);

  // A list whose top is not a dictionary is damaged too.
  ASSERT_TRUE(WritePropertyListFile(file, Value(Array{})).ok());
  log.Clear();
  EXPECT_TRUE(Open()->ApplicationDomain().empty());
  EXPECT_TRUE(log.Contains("not a dictionary"));
}

TEST_F(UserDefaultsTest, SynchronizePicksUpAnotherWritersChanges) {
  auto reader = Open();
  EXPECT_FALSE(reader->HasKey("Shared"));
  {
    auto writer = Open();
    writer->SetString("Shared", "from the writer");
    ASSERT_TRUE(writer->Synchronize());
  }
  EXPECT_FALSE(reader->HasKey("Shared"));  // read at construction only...
  ASSERT_TRUE(reader->Synchronize());      // ...and again when synchronized
  EXPECT_EQ(reader->StringForKey("Shared"), "from the writer");
}

TEST_F(UserDefaultsTest, SaveFailureKeepsChangesUnsaved) {
  // The settings folder's place is taken by a file, so it cannot be created.
  fs::create_directories(folder_.parent_path());
  { std::ofstream(folder_) << "in the way"; }
  auto d = Open();
  d->SetInteger("Pending", 1);
  base::SystemLogCapture log;
  EXPECT_FALSE(d->Synchronize());
  EXPECT_TRUE(d->HasUnsavedChanges());
  EXPECT_TRUE(log.Contains("User defaults: cannot create"))
      << ::testing::PrintToString(log.Lines());
  fs::remove(folder_);
  EXPECT_TRUE(d->Synchronize());
}

TEST(UserDefaults, DomainMustBeAPlainFileName) {
  for (const char* bad : {"", ".", "..", ".hidden", "a/b", "../x"}) {
    EXPECT_THROW(UserDefaults(bad, AppConfigFolder()), std::invalid_argument) << bad;
  }
}

TEST(UserDefaults, StandardInstanceLivesInTheConfigFolder) {
  UserDefaults& standard = UserDefaults::Standard();
  EXPECT_EQ(&standard, &UserDefaults::Standard());
  EXPECT_EQ(standard.domain(), UserDefaults::kStandardDomain);
  EXPECT_EQ(standard.file_path(), AppConfigFolder() / "org.pendralux.Pendralux.plist");
  // The test main points the config home at a scratch folder.
  const char* scratch = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(AppConfigFolder(), fs::path(scratch) / "Pendralux");
}

TEST(XdgPaths, HonourTheEnvironmentAndIgnoreRelativePaths) {
  const std::string saved_config = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home_env = std::getenv("HOME");
  const std::string saved_home = saved_home_env != nullptr ? saved_home_env : "";
  const char* saved_dirs_env = std::getenv("XDG_DATA_DIRS");
  const std::string saved_dirs = saved_dirs_env != nullptr ? saved_dirs_env : "";

  ::setenv("HOME", "/home/performer", 1);
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(XdgConfigHome(), fs::path("/home/performer/.config"));
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(AppConfigFolder(), fs::path("/home/performer/.config/Pendralux"));
  ::setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
  EXPECT_EQ(AppConfigFolder(), fs::path("/elsewhere/Pendralux"));
  ::setenv("XDG_DATA_DIRS", "/opt/share:relative::/usr/share", 1);
  EXPECT_EQ(XdgDataDirs(), (std::vector<fs::path>{"/opt/share", "/usr/share"}));
  ::unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(XdgDataDirs(), (std::vector<fs::path>{"/usr/local/share", "/usr/share"}));

  ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  if (saved_home_env != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
  if (saved_dirs_env != nullptr) ::setenv("XDG_DATA_DIRS", saved_dirs.c_str(), 1);
}

// Several threads set, read and save at once.
class UserDefaultsThreads : public UserDefaultsTest {};

TEST_F(UserDefaultsThreads, ConcurrentUse) {
  auto d = Open();
  d->RegisterDefaults({{"Base", Value(1)}});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&d, t] {
      const std::string key = "Key" + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        d->SetInteger(key, i);
        EXPECT_EQ(d->IntegerForKey(key), i);
        EXPECT_EQ(d->IntegerForKey("Base"), 1);
        if (i % 50 == 0) d->Synchronize();
        (void)d->DictionaryRepresentation();
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(d->Synchronize());
  auto again = Open();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(again->IntegerForKey("Key" + std::to_string(t)), 199);
}

}  // namespace
}  // namespace pdx::foundation
