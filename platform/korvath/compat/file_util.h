// The core library's file utilities and key-code converter under the names
// the engine calls.
#pragma once

#include <cstdint>
#include <string>

#include "korvath/file_util.h"
#include "korvath/key_code_converter.h"

namespace pdx {

inline void CFileUtilCutExtension(char* name, const char* extension) {
  korvath::CutExtension(name, extension);
}
inline bool CFileUtilCompareFSSpec(const FSSpec* a, const FSSpec* b) {
  return a != nullptr && b != nullptr && korvath::SameFile(*a, *b);
}
// The flag is accepted and not used.
inline OSErr CFileUtilMakeFSSpecFromPath(FSSpec* spec, const char* path, const char* name,
                                         std::int32_t /*flag*/) {
  return korvath::SpecFromPath(spec, path, name);
}
inline OSErr CFileUtilMakeFullPath(const FSSpec* spec, char* buffer, std::int32_t size,
                                   std::int32_t /*flag*/) {
  if (spec == nullptr || size <= 0) return paramErr;
  return korvath::FullPathOfSpec(*spec, buffer, static_cast<std::size_t>(size));
}
// The suffix record of an audio file type (null for an unknown type).
inline const std::uint8_t* CFileUtilGetPointAudioFileType(OSType type) {
  const korvath::AudioFileSuffixes* s = korvath::SuffixesOfAudioFileType(type);
  return s != nullptr ? s->bytes : nullptr;
}

using CFileRef = korvath::FileRef;

class KTKeyCodeConverter {
 public:
  static std::string translateKeyCode(std::uint32_t key, std::uint32_t* dead_key_state,
                                      bool to_upper_case) {
    return korvath::KeyCodeConverter::Translate(key, dead_key_state, to_upper_case);
  }
};

}  // namespace pdx
