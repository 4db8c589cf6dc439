// Support folders by kind, settings locations, project folders, path
// conversions, the song's movie file, remembered folders and byte-string
// copying.
#include "core/support_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/cstring_copy.h"
#include "core/engine_documents.h"
#include "core/remembered_folders.h"
#include "engine/song/song_fixture.h"
#include "foundation/xdg_paths.h"
#include "toolbox/compat/text.h"
#include "toolbox/files.h"

namespace pdx::testing {
namespace {

namespace fs = std::filesystem;

fs::path PathOf(const FSSpec& spec) {
  fs::path p;
  EXPECT_EQ(toolbox::SpecPath(spec, &p), noErr);
  return p;
}

FSSpec SpecOf(const fs::path& p) {
  FSSpec spec;
  EXPECT_EQ(toolbox::PathToSpec(p, &spec), noErr) << p;
  return spec;
}

// Every test runs against a scratch file system: the XDG folders of the
// test process, a scratch "local" data folder and music folder.
class SupportFolderTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    scratch_ = fs::path(std::getenv("PDX_TEST_HOME")) / "support";
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "local");
    ::setenv("XDG_DATA_DIRS", (scratch_ / "local").c_str(), 1);
    std::ofstream(foundation::XdgConfigHome() / "user-dirs.dirs")
        << "XDG_MUSIC_DIR=\"" << (scratch_ / "Music").string() << "\"\n";
    fs::remove_all(foundation::AppDataFolder());
    fs::remove_all(foundation::AppConfigFolder());
    fs::remove_all(foundation::AppCacheFolder());
  }
  void TearDown() override {
    Engine().CurrentDocument = nullptr;
    SongFixture::TearDown();
  }
  // A song document in a folder of the scratch area.
  void PlaceSongIn(const fs::path& folder) {
    fs::create_directories(folder);
    document_.fileSpec.vRefNum = kRootVolumeRefNum;
    document_.fileSpec.parID = static_cast<std::int32_t>(toolbox::CatalogIdForPath(folder));
    Engine().CurrentDocument = &document_;
  }
  fs::path scratch_;
  DocStruct document_;
};

TEST_F(SupportFolderTest, UndoFolderOnAFreshInstallation) {
  const fs::path corlo = foundation::AppDataFolder() / "Corlo";
  ASSERT_FALSE(fs::exists(corlo));
  FSSpec out;
  ASSERT_EQ(GetSupportFolder(&out, kFolderUndo), noErr);
  EXPECT_EQ(PathOf(out), corlo / "Undo");
  EXPECT_EQ(out.name[0], 0) << "a folder's own specification";
  EXPECT_TRUE(fs::is_directory(corlo / "Undo"));
}

TEST_F(SupportFolderTest, KindsResolveToTheirFolders) {
  const fs::path data = foundation::AppDataFolder();
  const fs::path local = scratch_ / "local" / "Pendralux";
  const struct {
    std::int16_t kind;
    fs::path folder;
  } cases[] = {
      {kFolderUserSettings, data / "Corlo"},
      {kFolderUserMusic, scratch_ / "Music" / "Corlo"},
      {kFolderPreferences, foundation::AppConfigFolder()},
      {10, foundation::AppConfigFolder()},
      {kFolderTemp, data / "Corlo" / "Temp"},
      {kFolderLocalCorlo, local / "Corlo"},
      {kFolderUserCorlo, data / "Corlo"},
      {kFolderCaches, foundation::AppCacheFolder() / "Corlo"},
      {kFolderUserPresets, data / "Audio Presets"},
      {kFolderLocalPresets, local / "Audio Presets"},
      {kFolderFactorySamples, local / "Corlo" / "Quillex Factory Samples"},
      {kFolderFactorySettings, local / "Corlo"},
      {kFolderLocalSupport, local},
  };
  for (const auto& c : cases) {
    FSSpec out;
    ASSERT_EQ(GetSupportFolder(&out, c.kind), noErr) << c.kind;
    EXPECT_EQ(PathOf(out), c.folder) << c.kind;
  }
}

TEST_F(SupportFolderTest, KindsWithoutAFolder) {
  for (std::int16_t kind : {0, 14, 22, 23, 25, 26, -1}) {
    FSSpec out;
    EXPECT_EQ(GetSupportFolder(&out, kind), dirNFErr) << kind;
  }
  EXPECT_FALSE(FolderGlobals().SupportFolders.LocationsBuilt) << "the file system is not touched";
  EXPECT_FALSE(fs::exists(foundation::AppDataFolder()));
  // A folder that is found but never created.
  FSSpec out;
  fs::remove_all(scratch_ / "local");
  EXPECT_EQ(GetSupportFolder(&out, kFolderLocalSupport), fnfErr);
}

TEST_F(SupportFolderTest, SettingsLocationsKeepUnresolvedEntries) {
  // Only the user's "Tarnwell" exists.
  fs::create_directories(foundation::AppDataFolder() / "Tarnwell");
  const SettingsLocation* list = SettingsLocations();
  const char* labels[] = {"User", "Factory", "Tarnwell", "Tarnwell", "Corlo 6 Series", "Bramwick"};
  const std::int16_t kinds[] = {1, 2, 6, 5, 3, 4};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(list[i].name, labels[i]);
    EXPECT_EQ(list[i].kind, kinds[i]);
  }
  EXPECT_EQ(list[6].name, nullptr);
  EXPECT_EQ(list[6].kind, kFolderListEnd);

  FSSpec out;
  EXPECT_EQ(GetSupportFolder(&out, kFolderUserTarnwell), noErr);
  EXPECT_EQ(PathOf(out), foundation::AppDataFolder() / "Tarnwell");
  EXPECT_EQ(GetSupportFolder(&out, kFolderLocalTarnwell), dirNFErr);
  EXPECT_EQ(FindLocation(kFolderLocalTarnwell)->volume, 0);
  EXPECT_EQ(LocationFolderSpec(FindLocation(kFolderBramwick), &out), dirNFErr);
  // Created later, an entry stays unresolved: the list is never rebuilt.
  fs::create_directories(scratch_ / "local" / "Pendralux" / "Tarnwell");
  EXPECT_EQ(GetSupportFolder(&out, kFolderLocalTarnwell), dirNFErr);

  // Walking the list: kind-4 entries are skipped unless asked for.
  std::vector<std::int16_t> walked;
  for (const SettingsLocation* e = list; e != nullptr; e = NextLocation(e, false))
    walked.push_back(e->kind);
  EXPECT_EQ(walked, (std::vector<std::int16_t>{1, 2, 6, 5, 3}));
  EXPECT_EQ(NextLocation(FindLocation(kFolderSeriesApplications), true)->kind, kFolderBramwick);
}

TEST_F(SupportFolderTest, FilesInsideAKindsFolder) {
  FSSpec folder;
  ASSERT_EQ(GetSupportFolder(&folder, kFolderUserCorlo), noErr);
  const fs::path corlo = PathOf(folder);
  fs::create_directories(corlo / "a" / "b");
  fs::create_directories(corlo.parent_path() / "CorloX");
  EXPECT_EQ(IsInSupportFolder(SpecOf(corlo / "a" / "b" / "x.pst"), kFolderUserCorlo), 1);
  EXPECT_EQ(IsInSupportFolder(SpecOf(corlo.parent_path() / "x.pst"), kFolderUserCorlo), 0);
  EXPECT_EQ(IsInSupportFolder(SpecOf(corlo.parent_path() / "CorloX" / "x.pst"), kFolderUserCorlo),
            0)
      << "a folder whose name only begins like it";
  EXPECT_EQ(IsInSupportFolder(SpecOf(corlo / "x.pst"), kFolderLocalTarnwell), 0)
      << "an unresolved kind";
}

TEST_F(SupportFolderTest, ProjectFoldersAndPaths) {
  FSSpec out;
  EXPECT_EQ(GetProjectSubfolder(&out, 0), fnfErr) << "no song document";
  const fs::path project = scratch_ / "Project";
  PlaceSongIn(project);
  EXPECT_EQ(GetProjectSubfolder(&out, 5), kUnknownProjectSubfolder);
  ASSERT_EQ(GetProjectSubfolder(&out, 3), noErr);
  EXPECT_EQ(PathOf(out), project / "Bounces");
  ASSERT_EQ(GetProjectSubfolder(&out, 0), noErr);
  EXPECT_EQ(PathOf(out), project);

  fs::create_directories(project / "Audio Files");
  std::ofstream(project / "Audio Files" / "take.wav") << "x";
  FSSpec spec{};
  toolbox::SetPascalName(spec.name, "take.wav");
  EXPECT_EQ(FindInProjectFolder(&spec, "Audio Files"), 1);
  EXPECT_EQ(PathOf(spec), project / "Audio Files" / "take.wav");
  toolbox::SetPascalName(spec.name, "other.wav");
  EXPECT_EQ(FindInProjectFolder(&spec, "Audio Files"), 0);

  const std::string path = (project / "Audio Files" / "take.wav").string();
  ASSERT_EQ(FSSpecFromPath(&path, &spec), 1);
  std::string back;
  ASSERT_EQ(PathFromFSSpec(&back, spec), 1);
  EXPECT_EQ(back, path);
  EXPECT_EQ(FSSpecFromPath(nullptr, &spec), 0);
  const std::string missing = (project / "missing").string();
  EXPECT_EQ(FSSpecFromPath(&missing, &spec), 0);
}

TEST_F(SupportFolderTest, TheMovieRecordIsStoredInTheSong) {
  EXPECT_EQ(MovieRecord(nullptr), nullptr);
  EXPECT_EQ(HasMovieFile(nullptr), 0);
  EXPECT_EQ(GetMovieFixedValue(), 0.0f);
  const fs::path project = scratch_ / "Show";
  fs::create_directories(project);
  std::ofstream(project / "clip.mov") << "movie";
  const FSSpec movie = SpecOf(project / "clip.mov");
  ASSERT_EQ(SetMovieFileFromFSSpec(&movie), 1);
  EXPECT_EQ(SetMovieFileFromFSSpec(nullptr), 0);
  std::uint8_t* record = MovieRecord(nullptr);
  ASSERT_NE(record, nullptr);
  std::uint32_t size = 0;
  song().GetConfigObject(kMovieRecordRef, &size);
  EXPECT_EQ(size, kMovieRecordBlockSize);
  // Big-endian in the song, at its fixed offsets.
  EXPECT_EQ(base::LoadBES16(record + movie_record::kVolume), kRootVolumeRefNum);
  EXPECT_EQ(base::LoadBES32(record + movie_record::kDirectory), SInt32{movie.parID});
  EXPECT_EQ(record[movie_record::kName], 8);
  EXPECT_EQ(HasMovieFile(&song()), 1);
  SetMovieFixedValue(1.5f);
  EXPECT_EQ(base::LoadBES16(record + movie_record::kFixedValue), 384);
  EXPECT_EQ(GetMovieFixedValue(), 1.5f);
  SetMovieFixedValue(1.0e9f);
  EXPECT_EQ(base::LoadBES16(record + movie_record::kFixedValue), 32767) << "held at the range";
  EXPECT_EQ(MovieFileName(), std::optional<std::string>("clip.mov"));
  ClearMovieFile(nullptr);
  EXPECT_EQ(HasMovieFile(nullptr), 0);
  FSRef ref;
  EXPECT_EQ(ResolveMovieFile(&ref), 0);
}

TEST_F(SupportFolderTest, AMovedProjectFindsItsMovieAgain) {
  const fs::path old_place = scratch_ / "Old" / "Show";
  fs::create_directories(old_place);
  std::ofstream(old_place / "clip.mov") << "movie";
  const FSSpec movie = SpecOf(old_place / "clip.mov");
  ASSERT_EQ(SetMovieFileFromFSSpec(&movie), 1);

  // The project moves; its movie now lies in "Movie Files" beside the song.
  const fs::path new_place = scratch_ / "New" / "Show";
  fs::create_directories(new_place / "Movie Files");
  fs::rename(old_place / "clip.mov", new_place / "Movie Files" / "clip.mov");
  fs::remove_all(scratch_ / "Old");
  FSRef ref;
  EXPECT_EQ(ResolveMovieFile(&ref), 0) << "without a song document folder";
  PlaceSongIn(new_place);
  ASSERT_EQ(ResolveMovieFile(&ref), 1);
  UInt8 path[512];
  ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
  EXPECT_EQ(fs::path(reinterpret_cast<char*>(path)), new_place / "Movie Files" / "clip.mov");
  // The corrected location is kept in the record.
  EXPECT_EQ(base::LoadBES32(MovieRecord(nullptr) + movie_record::kDirectory),
            static_cast<std::int32_t>(toolbox::CatalogIdForPath(new_place / "Movie Files")));
  FSSpec found;
  ASSERT_EQ(ResolveMovieFileSpec(&found), 1);
  EXPECT_EQ(PathOf(found), new_place / "Movie Files" / "clip.mov");

  // Not found anywhere: the record points at the song's folder.
  fs::remove(new_place / "Movie Files" / "clip.mov");
  EXPECT_EQ(ResolveMovieFile(&ref), 0);
  EXPECT_EQ(base::LoadBES32(MovieRecord(nullptr) + movie_record::kDirectory),
            static_cast<std::int32_t>(toolbox::CatalogIdForPath(new_place)));
}

TEST_F(SupportFolderTest, RememberedFoldersFallBackToTheStandardFolder) {
  FSSpec standard_spec;
  ASSERT_EQ(GetSupportFolder(&standard_spec, kFolderUserMusic), noErr);
  const FolderLocation standard{static_cast<std::uint32_t>(standard_spec.parID),
                                standard_spec.vRefNum};

  FolderLocation out;
  GetRememberedFolder(&out, 3);
  EXPECT_EQ(out.folderID, standard.folderID) << "an empty slot";
  EXPECT_EQ(FolderGlobals().RememberedFolders.folderIDs[3], standard.folderID)
      << "the slot is filled";

  fs::create_directories(scratch_ / "Takes");
  const FolderLocation takes{toolbox::CatalogIdForPath(scratch_ / "Takes"), kRootVolumeRefNum};
  SetRememberedFolder(takes, 2);
  GetRememberedFolder(&out, 2);
  EXPECT_EQ(out.folderID, takes.folderID);

  // Moved to the trash, or deleted: the standard folder, silently.
  const fs::path trashed = foundation::XdgDataHome() / "Trash" / "files" / "Old Takes";
  fs::create_directories(trashed);
  SetRememberedFolder({toolbox::CatalogIdForPath(trashed), kRootVolumeRefNum}, 2);
  GetRememberedFolder(&out, 2);
  EXPECT_EQ(out.folderID, standard.folderID);
  EXPECT_EQ(FolderGlobals().RememberedFolders.folderIDs[2], standard.folderID);
  SetRememberedFolder(takes, 2);
  fs::remove_all(scratch_ / "Takes");
  GetRememberedFolder(&out, 2);
  EXPECT_EQ(out.folderID, standard.folderID);
}

TEST(CStringCopy, PaddedCopiesNeverCutACharacter) {
  ResetEngineState();
  const struct {
    const char* source;
    std::size_t n;
    std::string expected;  // all n bytes
  } cases[] = {
      {"abc", 8, std::string("abc\0\0\0\0\0", 8)},
      {"abc", 3, "abc"},
      {"abcdef", 4, "abcd"},
      {"ab\xC3\xA9", 3, std::string("ab\0", 3)},  // é at 2-3 would be cut
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"a\xE2\x82\xAC", 3, std::string("a\0\0", 3)},  // € needs three bytes
      {"", 2, std::string("\0\0", 2)},
  };
  for (const auto& c : cases) {
    std::string buffer(c.n + 1, '#');
    CopyCStringPadded(buffer.data(), c.source, c.n);
    EXPECT_EQ(buffer.substr(0, c.n), c.expected) << c.source << " / " << c.n;
    EXPECT_EQ(buffer[c.n], '#') << "nothing beyond n";
  }
  char untouched = 'x';
  CopyCStringPadded(&untouched, "abc", 0);
  EXPECT_EQ(untouched, 'x');
}

TEST(CStringCopy, SearchSkipsBytesInsideCharacters) {
  ResetEngineState();
  const char* text = "ab/c";
  EXPECT_EQ(FindCharInCString(text, '/'), text + 2);
  EXPECT_EQ(FindCharInCString(text, 'z'), nullptr);
  EXPECT_EQ(FindCharInCString(text, '\0'), text + 4);
  const char* high = "a\xC3\xA9\xE9";
  EXPECT_EQ(FindCharInCString(high, static_cast<char>(0xE9)), high + 3)
      << "a signed byte; the é's bytes never match";
  // A double-byte script whose second byte may look like a slash.
  SetSystemScript(smJapanese);
  const char* sjis = "x\x81/y/";
  EXPECT_EQ(FindCharInCString(sjis, '/'), sjis + 4);
  ResetEngineState();
}

}  // namespace
}  // namespace pdx::testing
