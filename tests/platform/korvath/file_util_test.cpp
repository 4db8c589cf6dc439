// The core library's file utilities and key-code converter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvath/compat/file_util.h"
#include "toolbox/files.h"

namespace pdx::testing {
namespace {

namespace fs = std::filesystem;

class KorvathFileUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("pdx-korvath-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "Recordings");
    std::ofstream(root_ / "Recordings" / "take.wav") << "x";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // The colon path of a folder below the test's root.
  std::string ColonPath(const fs::path& p) {
    std::string out = toolbox::kVolumeName;
    for (const fs::path& part : p.relative_path()) out += ":" + part.string();
    return out;
  }
  fs::path root_;
};

TEST(KorvathFileNames, CuttingExtensions) {
  struct Case {
    const char* name;
    const char* extension;
    const char* result;
  };
  const Case cases[] = {{"Lead Synth.cst", ".cst", "Lead Synth"},
                        {"Lead Synth.CST", ".cst", "Lead Synth"},
                        {"Lead Synth.pst", ".cst", "Lead Synth.pst"},
                        {".cst", ".cst", ""},
                        {"cst", ".cst", "cst"}};
  for (const Case& c : cases) {
    char name[64];
    std::strcpy(name, c.name);
    CFileUtilCutExtension(name, c.extension);
    EXPECT_STREQ(name, c.result) << c.name;
  }
}

TEST_F(KorvathFileUtil, SpecificationsFromPathsAndBack) {
  const std::string folder = ColonPath(root_ / "Recordings");
  FSSpec spec{};
  EXPECT_EQ(CFileUtilMakeFSSpecFromPath(&spec, folder.c_str(), "take.wav", 0), noErr);
  EXPECT_EQ(CFileUtilMakeFSSpecFromPath(&spec, folder.c_str(), "new.wav", 0), fnfErr);
  EXPECT_EQ(toolbox::SpecName(spec), "new.wav");
  EXPECT_EQ(CFileUtilMakeFSSpecFromPath(&spec, (folder + ":missing:").c_str(), "x.wav", 0),
            dirNFErr);
  EXPECT_EQ(CFileUtilMakeFSSpecFromPath(&spec, "Elsewhere:folder:", nullptr, 0), nsvErr);
  EXPECT_EQ(CFileUtilMakeFSSpecFromPath(&spec, (root_ / "Recordings").c_str(), nullptr, 0), noErr)
      << "a POSIX path works too";

  // The full path: the volume, then the folders with ':' between them.
  char buffer[512];
  ASSERT_EQ(CFileUtilMakeFullPath(&spec, buffer, sizeof buffer, 0), noErr);
  EXPECT_STREQ(buffer, "Root");
  EXPECT_EQ(std::string(buffer + 5), ColonPath(root_ / "Recordings").substr(5) + ":");
  EXPECT_EQ(CFileUtilMakeFullPath(&spec, buffer, 8, 0), paramErr);
  EXPECT_STREQ(buffer, "");

  // The same file by two specifications.
  FSSpec again{};
  ASSERT_EQ(CFileUtilMakeFSSpecFromPath(&again, buffer[0] ? buffer : folder.c_str(), nullptr, 0),
            noErr);
  EXPECT_TRUE(CFileUtilCompareFSSpec(&spec, &again));
  FSSpec other{};
  ASSERT_EQ(CFileUtilMakeFSSpecFromPath(&other, folder.c_str(), "take.wav", 0), noErr);
  EXPECT_FALSE(CFileUtilCompareFSSpec(&spec, &other));
}

TEST_F(KorvathFileUtil, FileReferences) {
  FSSpec spec{};
  ASSERT_EQ(CFileUtilMakeFSSpecFromPath(&spec, ColonPath(root_).c_str(), "Recordings", 0), noErr);
  CFileRef from_spec(spec);
  EXPECT_EQ(from_spec.PosixPath(), (root_ / "Recordings").string());
  CFileRef from_path((root_ / "Recordings" / "take.wav").string());
  FSSpec found{};
  EXPECT_TRUE(from_path.GetSpec(&found));
  EXPECT_EQ(toolbox::SpecName(found), "take.wav");
  CFileRef missing((root_ / "Recordings" / "none.wav").string());
  EXPECT_FALSE(missing.GetSpec(&found));
}

TEST(KorvathFileNames, AudioFileSuffixes) {
  const std::uint8_t* wave = CFileUtilGetPointAudioFileType(FourCC("WAVE"));
  ASSERT_NE(wave, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(wave + 5), ".wav");
  EXPECT_STREQ(reinterpret_cast<const char*>(wave + 12), ".L.wav");
  EXPECT_STREQ(reinterpret_cast<const char*>(wave + 19), ".R.wav");
  const std::uint8_t* sd2 = CFileUtilGetPointAudioFileType(FourCC("Sd2f"));
  ASSERT_NE(sd2, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(sd2 + 5), "");
  EXPECT_EQ(CFileUtilGetPointAudioFileType(FourCC("MPG3")), nullptr);
}

TEST(KorvathKeyCodes, LayoutModifiersAndDeadKeys) {
  std::uint32_t dead = 0;
  struct Case {
    std::uint32_t key;
    const char* text;
  };
  const Case cases[] = {{0, "a"},   {0x200 | 0, "A"},     {0x400 | 14, "E"},
                        {18, "1"},  {0x200 | 18, "!"},    {49, " "},
                        {36, "\r"}, {0x1000 | 8, "\x03"}, {10, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(KTKeyCodeConverter::translateKeyCode(c.key, &dead, false), c.text) << c.key;
    EXPECT_EQ(dead, 0u);
  }
  EXPECT_EQ(KTKeyCodeConverter::translateKeyCode(0, &dead, true), "A");
  // Option-e, then e: an acute accent on the e; then a consonant: both.
  EXPECT_EQ(KTKeyCodeConverter::translateKeyCode(0x800 | 14, &dead, false), "");
  EXPECT_NE(dead, 0u);
  EXPECT_EQ(KTKeyCodeConverter::translateKeyCode(14, &dead, false), "\u00E9");
  EXPECT_EQ(dead, 0u);
  KTKeyCodeConverter::translateKeyCode(0x800 | 32, &dead, false);
  EXPECT_EQ(KTKeyCodeConverter::translateKeyCode(0x200 | 32, &dead, false), "\u00DC");
  KTKeyCodeConverter::translateKeyCode(0x800 | 45, &dead, false);
  EXPECT_EQ(KTKeyCodeConverter::translateKeyCode(1, &dead, false), "\u02DCs");
  KTKeyCodeConverter::translateKeyCode(0x800 | 50, &dead, false);
  EXPECT_EQ(KTKeyCodeConverter::translateKeyCode(49, &dead, false), "`");
  // Without a state to keep, a dead key types its accent.
  EXPECT_EQ(KTKeyCodeConverter::translateKeyCode(0x800 | 14, nullptr, false), "\u00B4");
}

}  // namespace
}  // namespace pdx::testing
