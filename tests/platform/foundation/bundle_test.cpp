#include "foundation/bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "base/system_log.h"

namespace pdx::foundation {
namespace {

namespace fs = std::filesystem;

// A scratch resource folder under the test's own home.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("PDX_TEST_HOME");
    ASSERT_NE(home, nullptr);
    root_ =
        fs::path(home) / "bundle" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_);
    saved_env_ = Env("PENDRALUX_RESOURCES");
    ::unsetenv("PENDRALUX_RESOURCES");
  }
  void TearDown() override {
    if (saved_env_) {
      ::setenv("PENDRALUX_RESOURCES", saved_env_->c_str(), 1);
    } else {
      ::unsetenv("PENDRALUX_RESOURCES");
    }
    Bundle::SetMainResourceRoot({});
  }
  static std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  void Touch(const fs::path& rel) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << "x";
  }

  fs::path root_;
  std::optional<std::string> saved_env_;
};

TEST_F(BundleTest, FindsResourcesByNameTypeAndSubfolder) {
  Touch("Info.plist");
  Touch("sub/mesh.obj");
  Touch("en.lproj/Localizable.strings");
  Touch("en.lproj/Info.plist");  // hidden by the unlocalised one
  Touch("English.lproj/Only.txt");
  Touch("en.lproj/sub/local.obj");
  Bundle b(root_);
  struct Case {
    const char* name;
    const char* type;
    const char* sub;
    const char* expected;  // relative to the root, or null for none
  };
  const Case cases[] = {
      {"Info", "plist", "", "Info.plist"},
      {"Info", ".plist", "", "Info.plist"},
      {"Info.plist", "", "", "Info.plist"},
      {"mesh", "obj", "sub", "sub/mesh.obj"},
      {"local", "obj", "sub", "en.lproj/sub/local.obj"},
      {"Localizable", "strings", "", "en.lproj/Localizable.strings"},
      {"Only", "txt", "", "English.lproj/Only.txt"},
      {"mesh", "obj", "", nullptr},
      {"missing", "txt", "", nullptr},
      {"", "plist", "", nullptr},
      {"../Info", "plist", "sub", nullptr},
      {"mesh", "obj", "../", nullptr},
      {"mesh", "obj", "/", nullptr},
      {"Info", "plist", "sub/..", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = b.PathForResource(c.name, c.type, c.sub);
    if (c.expected == nullptr) {
      EXPECT_FALSE(found.has_value())
          << c.name << " in " << c.sub << ": " << found.value_or(fs::path()).string();
    } else {
      ASSERT_TRUE(found.has_value()) << c.name << " in " << c.sub;
      EXPECT_EQ(*found, (root_ / c.expected).lexically_normal()) << c.name;
    }
  }
  b.SetPreferredLocalizations({"de"});
  EXPECT_FALSE(b.PathForResource("Localizable", "strings").has_value());
}

TEST_F(BundleTest, ListsResourcesOfAType) {
  Touch("b.plist");
  Touch("a.plist");
  Touch("c.txt");
  Touch("en.lproj/a.plist");
  Touch("en.lproj/z.plist");
  fs::create_directories(root_ / "folder.plist");  // folders are not listed
  Bundle b(root_);
  EXPECT_EQ(
      b.PathsForResourcesOfType("plist"),
      (std::vector<fs::path>{root_ / "a.plist", root_ / "b.plist", root_ / "en.lproj/z.plist"}));
  EXPECT_EQ(b.URLsForResourcesOfType(".txt").size(), 1u);
  EXPECT_EQ(b.PathsForResourcesOfType("", "en.lproj").size(), 2u);
  EXPECT_TRUE(b.PathsForResourcesOfType("plist", "missing").empty());
  EXPECT_TRUE(b.PathsForResourcesOfType("plist", "..").empty());
}

TEST_F(BundleTest, MainBundleFolderSearch) {
  // The build tree's program finds the repository's data folder.
  const fs::path data = fs::path(PDX_SOURCE_DIR) / "data";
  EXPECT_EQ(Bundle::FindMainResourceRoot(), data);
  EXPECT_TRUE(Bundle(data).PathForResource("README").has_value());
  EXPECT_EQ(Bundle::Main().ResourcePath(), data);
  EXPECT_TRUE(Bundle::Main().PathForResource("README").has_value());

  // An installed program finds <prefix>/share/pendralux.
  fs::create_directories(root_ / "prefix/bin");
  fs::create_directories(root_ / "prefix/share/pendralux");
  EXPECT_EQ(Bundle::FindMainResourceRoot(root_ / "prefix/bin/pendralux"),
            root_ / "prefix/share/pendralux");
  EXPECT_EQ(Bundle::FindMainResourceRoot(root_ / "elsewhere/bin/pendralux"), data);

  // The environment outranks both; a wrong one is reported and skipped.
  ::setenv("PENDRALUX_RESOURCES", root_.c_str(), 1);
  EXPECT_EQ(Bundle::FindMainResourceRoot(root_ / "prefix/bin/pendralux"), root_);
  ::setenv("PENDRALUX_RESOURCES", (root_ / "nope").c_str(), 1);
  base::SystemLogCapture log;
  EXPECT_EQ(Bundle::FindMainResourceRoot(root_ / "prefix/bin/pendralux"),
            root_ / "prefix/share/pendralux");
  EXPECT_TRUE(log.Contains("PENDRALUX_RESOURCES is not a folder"));

  // Tests and odd installs set the folder outright.
  Touch("Set.txt");
  Bundle::SetMainResourceRoot(root_);
  EXPECT_EQ(Bundle::Main().PathForResource("Set", "txt"), root_ / "Set.txt");
}

TEST_F(BundleTest, LocalizedStringsFromTables) {
  fs::create_directories(root_ / "en.lproj");
  std::ofstream(root_ / "en.lproj/Localizable.strings")
      << "/* the learn button */\n\"Learning\" = \"Lernen\";\n"
         "\"Quote\" = \"say \\\"hi\\\"\"; // trailing comment\n"
         "\"Number\" = 3;\n\"List\" = (a, b);\n";
  {
    // UTF-16, little-endian, with its byte-order mark: "Learning" = "Lerne\u00f1";
    const std::u16string text = u"\"Learning\" = \"Lerne\u00f1\";";
    std::ofstream out(root_ / "en.lproj/Other.strings", std::ios::binary);
    out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
    for (char16_t u : text) out.put(static_cast<char>(u & 0xFF)).put(static_cast<char>(u >> 8));
  }
  std::ofstream(root_ / "Bad.strings") << "\"a\" = ";
  std::ofstream(root_ / "Empty.strings") << "\n  \n";

  Bundle b(root_);
  base::SystemLogCapture log;
  struct Case {
    const char* key;
    const char* value;
    const char* table;
    std::string expected;
  };
  const Case cases[] = {
      {"Learning", "", "", "Lernen"},
      {"Learning", "Default", "Localizable", "Lernen"},
      {"Quote", "", "", "say \"hi\""},
      {"Number", "", "", "3"},   // unquoted words are strings too
      {"List", "", "", "List"},  // not a string: left out
      {"Missing", "Default", "", "Default"},
      {"Missing", "", "", "Missing"},
      {"Learning", "", "Other", "Lerne\xC3\xB1"},
      {"a", "", "Bad", "a"},
      {"a", "", "Bad", "a"},
      {"a", "fallback", "Empty", "fallback"},
      {"a", "", "NoSuchTable", "a"},
      {"a", "", "../Bad", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b.LocalizedString(c.key, c.value, c.table), c.expected) << c.key << " " << c.table;
  }
  EXPECT_EQ(log.Count("strings table ignored"), 1);  // the damaged one, once
}

}  // namespace
}  // namespace pdx::foundation
