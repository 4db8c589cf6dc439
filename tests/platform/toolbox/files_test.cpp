// File specifications, references and folder lookup over the persisted
// directory catalogue.
#include "toolbox/files.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/system_log.h"
#include "foundation/xdg_paths.h"
#include "toolbox/compat/files.h"
#include "toolbox/compat/text.h"

namespace pdx::testing {
namespace {

namespace fs = std::filesystem;

// A Pascal name.
struct PName {
  explicit PName(const std::string& s) {
    bytes[0] = static_cast<unsigned char>(s.size());
    std::memcpy(bytes + 1, s.data(), s.size() < 255 ? s.size() : 255);
  }
  unsigned char bytes[256] = {};
};

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::path(std::getenv("PDX_TEST_HOME")) /
        ("files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "folder" / "inner");
    std::ofstream(root_ / "folder" / "file.txt") << "data";
  }
  SInt32 Id(const fs::path& p) { return static_cast<SInt32>(toolbox::CatalogIdForPath(p)); }
  fs::path root_;
};

TEST(FSSpecLayout, SeventyBytesAsStored) {
  EXPECT_EQ(sizeof(FSSpec), 70u);
  EXPECT_EQ(offsetof(FSSpec, vRefNum), 0u);
  EXPECT_EQ(offsetof(FSSpec, parID), 2u);
  EXPECT_EQ(offsetof(FSSpec, name), 6u);
}

TEST_F(FilesTest, SpecificationsOfFilesAndFolders) {
  const SInt32 folder = Id(root_ / "folder");
  ASSERT_GE(folder, 16);
  FSSpec spec;
  EXPECT_EQ(FSMakeFSSpec(kRootVolumeRefNum, folder, PName("file.txt").bytes, &spec), noErr);
  EXPECT_EQ(spec.vRefNum, kRootVolumeRefNum);
  EXPECT_EQ(SInt32{spec.parID}, folder);
  EXPECT_EQ(toolbox::SpecName(spec), "file.txt");

  // A missing file in an existing folder: fnfErr with the file record made.
  EXPECT_EQ(FSMakeFSSpec(kRootVolumeRefNum, folder, PName("new.txt").bytes, &spec), fnfErr);
  EXPECT_EQ(toolbox::SpecName(spec), "new.txt");

  // An empty name names the folder itself, by its parent and name.
  EXPECT_EQ(FSMakeFSSpec(kRootVolumeRefNum, folder, PName("").bytes, &spec), noErr);
  EXPECT_EQ(SInt32{spec.parID}, Id(root_));
  EXPECT_EQ(toolbox::SpecName(spec), "folder");

  const struct {
    SInt16 volume;
    SInt32 dir;
    std::string name;
    OSErr expected;
  } errors[] = {
      {-2, folder, "file.txt", nsvErr},
      {kRootVolumeRefNum, 0x7FFFFF00, "file.txt", dirNFErr},
      {kRootVolumeRefNum, folder, "a/b", bdNamErr},
      {kRootVolumeRefNum, folder, "..", bdNamErr},
      {kRootVolumeRefNum, folder, std::string(64, 'x'), bdNamErr},
  };
  for (const auto& e : errors)
    EXPECT_EQ(FSMakeFSSpec(e.volume, e.dir, PName(e.name).bytes, &spec), e.expected) << e.name;
}

TEST_F(FilesTest, ReferencesAndPaths) {
  FSRef ref;
  Boolean is_dir = 2;
  const std::string file = (root_ / "folder" / "file.txt").string();
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, &is_dir), noErr);
  EXPECT_EQ(is_dir, 0);
  UInt8 path[1024];
  ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), file);
  EXPECT_EQ(FSRefMakePath(&ref, path, static_cast<UInt32>(file.size())), pathTooLongErr);

  FSCatalogInfo info{};
  FSSpec spec;
  FSRef parent;
  HFSUniStr255 name{};
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoParentDirID, &info, &name, &spec,
                             &parent),
            noErr);
  EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_EQ(static_cast<SInt32>(info.parentDirID), Id(root_ / "folder"));
  EXPECT_EQ(info.dataLogicalSize, 4u);
  EXPECT_EQ(name.length, 8);
  EXPECT_EQ(name.unicode[0], 'f');
  EXPECT_EQ(SInt32{spec.parID}, Id(root_ / "folder"));

  // Specification -> reference -> path, and the folder's own specification.
  FSRef again;
  ASSERT_EQ(FSpMakeFSRef(&spec, &again), noErr);
  ASSERT_EQ(FSRefMakePath(&again, path, sizeof path), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), file);
  FSSpec own{kRootVolumeRefNum, Id(root_ / "folder"), {0}};
  ASSERT_EQ(FSpMakeFSRef(&own, &again), noErr);
  ASSERT_EQ(FSRefMakePath(&again, path, sizeof path), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), (root_ / "folder").string());

  const std::string missing = (root_ / "nothing").string();
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(missing.c_str()), &ref, nullptr), fnfErr);
  toolbox::SetPascalName(spec.name, "gone.txt");
  EXPECT_EQ(FSpMakeFSRef(&spec, &ref), fnfErr);
}

TEST_F(FilesTest, DirectoryIdentifiersSurviveARestart) {
  const SInt32 inner = Id(root_ / "folder" / "inner");
  const SInt32 folder = Id(root_ / "folder");
  EXPECT_NE(inner, folder);
  EXPECT_EQ(Id(root_ / "folder" / "inner" / ""), inner) << "normalised paths";
  toolbox::ReloadDirectoryCatalog();
  EXPECT_EQ(toolbox::CatalogPathForId(static_cast<std::uint32_t>(inner)),
            root_ / "folder" / "inner");
  EXPECT_EQ(Id(root_ / "folder"), folder);
  EXPECT_EQ(toolbox::CatalogPathForId(static_cast<std::uint32_t>(fsRtDirID)), fs::path("/"));

  // A damaged line is skipped (and logged); the others still resolve.
  {
    std::ofstream out(toolbox::DirectoryCatalogFile(), std::ios::app);
    out << "garbage line\n"
        << "12x\t/nowhere\n";
  }
  base::SystemLogCapture log;
  toolbox::ReloadDirectoryCatalog();
  EXPECT_EQ(toolbox::CatalogPathForId(static_cast<std::uint32_t>(inner)),
            root_ / "folder" / "inner");
  EXPECT_EQ(log.Count("2 damaged line(s) skipped"), 1);
  // A new identifier never reuses a stored one.
  fs::create_directories(root_ / "later");
  EXPECT_GT(Id(root_ / "later"), inner);
}

TEST_F(FilesTest, FoldersByDomainAndType) {
  SInt16 volume = 0;
  SInt32 dir = 0;
  const fs::path support = foundation::AppDataFolder();
  fs::remove_all(support / "Audio Presets");
  EXPECT_EQ(FindFolder(kUserDomain, kAudioPresetsFolderType, kDontCreateFolder, &volume, &dir),
            fnfErr);
  EXPECT_EQ(FindFolder(kUserDomain, kAudioPresetsFolderType, kCreateFolder, &volume, &dir), noErr);
  EXPECT_EQ(volume, kRootVolumeRefNum);
  EXPECT_EQ(toolbox::CatalogPathForId(static_cast<std::uint32_t>(dir)), support / "Audio Presets");
  EXPECT_EQ(FindFolder(kUserDomain, FourCC("zzzz"), kCreateFolder, &volume, &dir), fnfErr);

  // The user's music folder from the XDG user directories.
  {
    std::ofstream out(foundation::XdgConfigHome() / "user-dirs.dirs");
    out << "# written by a test\nXDG_MUSIC_DIR=\"" << (root_ / "My Music").string() << "\"\n";
  }
  EXPECT_EQ(FindFolder(kUserDomain, kMusicDocumentsFolderType, kCreateFolder, &volume, &dir),
            noErr);
  EXPECT_EQ(toolbox::CatalogPathForId(static_cast<std::uint32_t>(dir)), root_ / "My Music");
  fs::remove(foundation::XdgConfigHome() / "user-dirs.dirs");
}

TEST(VolumeInfo, OneVolume) {
  Str255 name{};
  HParamBlockRec pb{};
  pb.volumeParam.ioVolIndex = 1;
  pb.volumeParam.ioNamePtr = name;
  ASSERT_EQ(PBHGetVInfoSync(&pb), noErr);
  EXPECT_EQ(pb.volumeParam.ioVRefNum, kRootVolumeRefNum);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), toolbox::kVolumeName);
  pb.volumeParam.ioVolIndex = 2;
  EXPECT_EQ(PBHGetVInfoSync(&pb), nsvErr);
  pb.volumeParam.ioVolIndex = 0;
  pb.volumeParam.ioVRefNum = -7;
  EXPECT_EQ(PBHGetVInfoSync(&pb), nsvErr);
}

TEST(CharacterByteTypes, ByScript) {
  const char* utf8 = "a\xC3\xA9\xE2\x82\xAC!";  // a é € !
  const SInt16 expected[] = {0, -1, 1, -1, 2, 1, 0, 0};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(CharacterByteType(utf8, static_cast<SInt16>(i), smUnicodeScript), expected[i]) << i;
  EXPECT_EQ(CharacterByteType(utf8, 1, smRoman), 0);
  // Shift-JIS: the second byte of a character may look like '/'.
  const char* sjis = "\x81/a/";
  EXPECT_EQ(CharacterByteType(sjis, 0, smJapanese), -1);
  EXPECT_EQ(CharacterByteType(sjis, 1, smJapanese), 1);
  EXPECT_EQ(CharacterByteType(sjis, 3, smJapanese), 0);
  // A lead byte without its continuation is a single byte.
  EXPECT_EQ(CharacterByteType("\xC3x", 0, smUnicodeScript), 0);
}

}  // namespace
}  // namespace pdx::testing
