// The file layer behind the toolbox's file calls: the directory catalogue
// that gives folders (and files named through references) stable 32-bit
// identifiers across runs, the mapping of folder domains and types onto
// the XDG base directories, and conversions between paths and file
// specifications.
//
// Folder mapping (domain, type):
//   user  'asup'  $XDG_DATA_HOME/Pendralux
//   user  'pref'  $XDG_CONFIG_HOME/Pendralux
//   user  'cach'  $XDG_CACHE_HOME/Pendralux
//   user  'apst'  $XDG_DATA_HOME/Pendralux/Audio Presets
//   user  'trsh'  $XDG_DATA_HOME/Trash
//   user  music, 'mdoc', 'docs', 'desk'   the XDG user directories
//          (XDG_MUSIC_DIR, XDG_VIDEOS_DIR, ...; else ~/Music, ~/Videos ...)
//   local/system 'asup'  <first of $XDG_DATA_DIRS>/Pendralux
//   local/system 'apst'  <first of $XDG_DATA_DIRS>/Pendralux/Audio Presets
//   local/system 'apps'  /opt
//   any   'temp'  the temporary folder
// The catalogue lives in $XDG_DATA_HOME/Pendralux/Directory IDs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "toolbox/compat/files.h"

namespace pdx::toolbox {

// The name of the one volume.
inline constexpr char kVolumeName[] = "Root";

// --- catalogue ---
// The identifier of a path (assigned and stored on first use); 0 for a
// path that cannot be catalogued (relative, empty).
std::uint32_t CatalogIdForPath(const std::filesystem::path& path);
// The path of an identifier; nothing for an unknown one.
std::optional<std::filesystem::path> CatalogPathForId(std::uint32_t id);
// Forgets the catalogue in memory; the next use reads it from disk again
// (a new run, as far as the catalogue can tell).
void ReloadDirectoryCatalog();
// Where the catalogue is kept.
std::filesystem::path DirectoryCatalogFile();

// --- folders ---
// The directory of a domain and folder type; nothing when the pair is
// unknown.
std::optional<std::filesystem::path> FolderPath(SInt16 domain, OSType folder_type);

// --- conversions ---
// A normalised absolute path.
std::filesystem::path NormalPath(const std::filesystem::path& path);
// The path a specification names (the directory itself for an empty name).
// Errors: nsvErr, dirNFErr, bdNamErr.
OSErr SpecPath(const FSSpec& spec, std::filesystem::path* out);
// A specification for a path whose parent exists (the file itself need
// not). Errors: dirNFErr, bdNamErr (name longer than 63 bytes).
OSErr PathToSpec(const std::filesystem::path& path, FSSpec* out);
// A reference holds a catalogue identifier.
void SetRefPath(FSRef* ref, const std::filesystem::path& path);
std::optional<std::filesystem::path> RefPath(const FSRef& ref);
// A status code for a file-system error.
OSErr ErrorCode(const std::error_code& ec);

// A name one folder can hold: not "." or "..", no '/' and no NUL.
bool ValidName(std::string_view name);
// The name of a specification as bytes.
std::string SpecName(const FSSpec& spec);
// Fills a Pascal name; false when longer than `max` bytes.
bool SetPascalName(unsigned char* out, std::string_view name, std::size_t max = 63);

}  // namespace pdx::toolbox
