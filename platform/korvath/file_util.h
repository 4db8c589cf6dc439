// The core library's file utilities the engine uses: cutting a name's
// extension, telling whether two file specifications name the same file,
// specifications from colon or POSIX paths and back, the name suffixes of
// audio file types, and a file reference that answers its POSIX path.
//
// Colon paths name the one volume ("Root", the root file system) first:
// "Root:home:user:Recordings:" is the folder /home/user/Recordings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "toolbox/compat/files.h"

namespace pdx::korvath {

// Cuts the extension off the end of a zero-terminated name in place when
// the name ends with it (letters compared without case); true when cut.
bool CutExtension(char* name, const char* extension);

// True when both specifications name the same file.
bool SameFile(const FSSpec& a, const FSSpec& b);

// Fills a specification from a path (colon or POSIX) and an optional name
// inside it: 0 when the item exists, fnfErr (-43) when only the item is
// missing in an existing folder, nsvErr for an unknown volume, dirNFErr
// when the folder is missing, bdNamErr for a bad name.
OSErr SpecFromPath(FSSpec* out, const char* path, const char* name);

// Writes the full path of a specification as two zero-terminated strings:
// the volume name, then the path with ':' between its components (ending
// with ':' for a folder). paramErr when the buffer is too small (it is left
// empty), the file record's error when it names nothing resolvable.
OSErr FullPathOfSpec(const FSSpec& spec, char* buffer, std::size_t size);

// The name suffixes of an audio file type: zero-terminated strings at byte
// 5 (a single file), byte 12 (the left file of a split stereo pair) and
// byte 19 (its right file); bytes 0 to 3 hold the type.
struct AudioFileSuffixes {
  std::uint8_t bytes[26];
  const char* Single() const { return reinterpret_cast<const char*>(bytes + 5); }
  const char* Left() const { return reinterpret_cast<const char*>(bytes + 12); }
  const char* Right() const { return reinterpret_cast<const char*>(bytes + 19); }
};
// Null for a type the program does not write.
const AudioFileSuffixes* SuffixesOfAudioFileType(OSType type);

// A reference to a file or folder made from a specification or a POSIX
// path.
class FileRef {
 public:
  explicit FileRef(const FSSpec& spec);
  explicit FileRef(std::string_view posix_path);
  // The POSIX path (empty when the file record resolves to none).
  std::string PosixPath() const;
  // Fills a specification; true when the path names an existing item.
  bool GetSpec(FSSpec* out) const;

 private:
  std::optional<std::filesystem::path> path_;
};

}  // namespace pdx::korvath
