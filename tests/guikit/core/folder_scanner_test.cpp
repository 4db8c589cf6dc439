// The folder scanner and file search: name order, depth limits, links to
// folders and files, link loops, the cancel check and the cursor.
#include "core/folder_scanner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolbox/files.h"

namespace pdx::guikit {
namespace {

namespace fs = std::filesystem;

class FolderScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(std::getenv("XDG_DATA_HOME")) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub" / "deep");
    for (const char* f :
         {"knob.png", "knob.PNG", "b.png", "a.txt", "sub/c.png", "sub/deep/d.png"}) {
      std::ofstream(root_ / f) << "x";
    }
  }
  void TearDown() override {
    SetUserCancelCheck(nullptr);
    fs::remove_all(root_);
  }
  GFileSpec Folder(const fs::path& p) {
    FSSpec spec{};
    EXPECT_EQ(toolbox::PathToSpec(p, &spec), noErr);
    return GFileSpec(spec, 0, FourCC("****"), 0);
  }
  static std::vector<std::string> Names(GFileSearch& s) {
    std::vector<std::string> out;
    for (const GFileSpec& f : s.Found()) {
      fs::path p;
      EXPECT_EQ(toolbox::SpecPath(f.Spec(), &p), noErr);
      out.push_back(p.parent_path().filename().string() + "/" + p.filename().string());
    }
    return out;
  }
  fs::path root_;
};

TEST_F(FolderScannerTest, FindsMatchingFilesInNameOrderCaseSensitively) {
  GFileSearch s;
  ASSERT_TRUE(s.Find(Folder(root_), "*.png", -1));
  const std::string top = root_.filename().string();
  EXPECT_EQ(Names(s), (std::vector<std::string>{top + "/b.png", top + "/knob.png", "sub/c.png",
                                                "deep/d.png"}));
  // Exactly the pattern's name also matches.
  GFileSearch exact;
  ASSERT_TRUE(exact.Find(Folder(root_), "knob.PNG", -1));
  EXPECT_EQ(exact.Found().size(), 1u);
}

TEST_F(FolderScannerTest, MaximumDepth) {
  GFileSearch s;
  ASSERT_TRUE(s.Find(Folder(root_), "*.png", 1));
  EXPECT_EQ(s.Found().size(), 2u);
  ASSERT_TRUE(s.Find(Folder(root_), "*.png", 2));
  EXPECT_EQ(s.Found().size(), 3u);
}

TEST_F(FolderScannerTest, FollowsLinksAndEndsLinkLoops) {
  fs::create_directory_symlink(root_, root_ / "sub" / "deep" / "loop");
  fs::create_directory_symlink(root_ / "sub", root_ / "again");
  fs::create_symlink(root_ / "b.png", root_ / "z-link.png");
  GFileSearch s;
  ASSERT_TRUE(s.Find(Folder(root_), "*.png", -1));
  const std::string top = root_.filename().string();
  // "again" (before "b.png" in name order) leads into sub, which is then
  // not walked a second time; the loop back to the start folder is not
  // walked again; the link to a file is a file named like the link.
  EXPECT_EQ(Names(s), (std::vector<std::string>{"sub/c.png", "deep/d.png", top + "/b.png",
                                                top + "/knob.png", top + "/z-link.png"}));
}

TEST_F(FolderScannerTest, CancelStopsTheWalkAndKeepsWhatWasFound) {
  static int calls;
  calls = 0;
  SetUserCancelCheck([] { return ++calls > 3; });
  GFileSearch s;
  EXPECT_TRUE(s.Find(Folder(root_), "*", -1));
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(s.Found().size(), 3u);  // a.txt, b.png, knob.PNG
}

TEST_F(FolderScannerTest, CursorAndFailures) {
  GFileSearch s;
  ASSERT_TRUE(s.Find(Folder(root_ / "sub"), "*.png", -1));
  fs::path p;
  ASSERT_EQ(toolbox::SpecPath(s.Current().Spec(), &p), noErr);
  EXPECT_EQ(p.filename(), "c.png");
  EXPECT_TRUE(s.Next());
  EXPECT_FALSE(s.Next());
  EXPECT_FALSE(s.Next());
  FSSpec empty{};
  FSMakeFSSpec(0, 0, nullptr, &empty);
  // The file record is packed: compare copies of its fields.
  const SInt32 parent = s.Current().Spec().parID, emptyParent = empty.parID;
  EXPECT_EQ(parent, emptyParent);
  EXPECT_EQ(toolbox::SpecName(s.Current().Spec()), toolbox::SpecName(empty));
  EXPECT_FALSE(s.Find(Folder(root_), "*.gif", -1));
  EXPECT_FALSE(s.Find(Folder(root_ / "knob.png"), "*", -1));
}

}  // namespace
}  // namespace pdx::guikit
