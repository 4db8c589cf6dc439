// The engine's support folders: every folder the engine keeps files in has
// a number (the folder kind) that resolves to a folder specification; the
// settings locations that the settings menus offer; project subfolders;
// path conversions; and the song's reference to its movie file, which is
// found again after the project has moved.
//
// A folder's own specification is its volume and directory identifier
// with an empty name. Results are the file system's status codes (0, -43
// not found, -120 directory not found ...), and -4711 for an unknown
// project subfolder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/remembered_folders.h"
#include "toolbox/compat/files.h"

namespace pdx {

class CSong;

// Folder kinds.
enum SupportFolderKind : std::int16_t {
  kFolderUserSettings = 1,
  kFolderFactorySettings = 2,
  kFolderSeriesApplications = 3,
  kFolderBramwick = 4,
  kFolderLocalTarnwell = 5,
  kFolderUserTarnwell = 6,
  kFolderUserMusic = 7,
  kFolderPreferences = 8,
  kFolderMovies = 11,
  kFolderTemp = 12,
  kFolderUndo = 13,
  kFolderApplications = 15,
  kFolderLocalSupport = 16,
  kFolderLocalCorlo = 17,
  kFolderUserCorlo = 18,
  kFolderCaches = 19,
  kFolderLocalPresets = 20,
  kFolderUserPresets = 21,
  kFolderFactorySamples = 24,
  kFolderListEnd = 25,
};

inline constexpr OSErr kUnknownProjectSubfolder = -4711;

// One settings location (the list ends with a null name and kind 25).
struct SettingsLocation {
  const char* name = nullptr;
  std::int16_t kind = kFolderListEnd;
  std::int16_t volume = 0;
  std::int32_t directory = 0;
};

// The list and its state.
struct SupportFolderState {
  static constexpr int kMaxLocations = 47;
  std::array<SettingsLocation, kMaxLocations> Locations{};
  bool LocationsBuilt = false;
};

// The folders' block of the engine state (EngineState::Folders).
struct FolderState {
  // The settings locations (built on first use).
  SupportFolderState SupportFolders;
  // The folders last chosen per purpose (part of the engine preferences).
  RememberedFolderSlots RememberedFolders;
};
// The folder state of the current engine (made on first use).
FolderState& FolderGlobals();

// --- folder services of the file layer ---
// Enters the named subfolder of a folder (its own specification in and
// out), creating it when missing.
OSErr EnterOrCreateFolder(FSSpec* folder, const char* name);
// The directory identifier of a folder's named subfolder, not created.
OSErr ResolveFolderDirID(std::int16_t volume, std::int32_t directory, const char* name,
                         std::int32_t* sub_directory);
// The folder of the current song's document (its own specification);
// false when the song has no document folder.
bool LocateFileNearSong(FSSpec* folder);

// --- kinds and locations ---
OSErr GetSupportFolder(FSSpec* out, std::int16_t kind);
SettingsLocation* SettingsLocations();
SettingsLocation* FindLocation(std::int16_t kind);
SettingsLocation* NextLocation(const SettingsLocation* entry, bool kind4_run);
OSErr LocationFolderSpec(const SettingsLocation* entry, FSSpec* out);
std::int32_t IsInSupportFolder(const FSSpec& file, std::int16_t kind);

// --- project folders and paths ---
OSErr GetProjectSubfolder(FSSpec* out, std::int32_t number);
std::int32_t FindInProjectFolder(FSSpec* spec, const char* subfolder);
std::int32_t FSSpecFromPath(const std::string* path, FSSpec* out);
std::int32_t PathFromFSSpec(std::string* out, const FSSpec& spec);
// The full path of a specification (a folder's ends with '/'); empty when
// it cannot be made.
std::string MakeFullPath(const FSSpec& spec);

// --- the song's movie file ---
// The record: configuration object 24 of the song, 118 bytes with its size
// word; the record starts behind the size word.
inline constexpr std::int32_t kMovieRecordRef = 24;
inline constexpr std::uint32_t kMovieRecordBlockSize = 118;
namespace movie_record {
inline constexpr int kVolume = 6;
inline constexpr int kDirectory = 8;
inline constexpr int kName = 12;
inline constexpr int kFixedValue = 112;
inline constexpr int kFlag = 114;
}  // namespace movie_record

std::uint8_t* MovieRecord(CSong* song);
std::uint8_t* GetMovieRecordCreate();
std::int32_t HasMovieFile(CSong* song);
void ClearMovieFile(CSong* song);
std::int32_t SetMovieFileFromFSSpec(const FSSpec* spec);
std::int32_t SetMovieFileFromFSRef(const FSRef* ref);
std::int32_t ResolveMovieFile(FSRef* out);
std::int32_t ResolveMovieFileSpec(FSSpec* out);
std::optional<std::string> MovieFileName();
float GetMovieFixedValue();
void SetMovieFixedValue(float value);

}  // namespace pdx
