#include "korvath/file_util.h"

#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "toolbox/files.h"

namespace pdx::korvath {

namespace fs = std::filesystem;

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The file-system path of a colon or POSIX path; nsvErr for another volume.
OSErr ResolvePath(std::string_view path, fs::path* out) {
  if (!path.empty() && path.front() == '/') {
    *out = fs::path(std::string(path));
    return noErr;
  }
  const std::size_t colon = path.find(':');
  const std::string_view volume = path.substr(0, colon);
  if (!SameLetters(volume, toolbox::kVolumeName)) return nsvErr;
  fs::path p = "/";
  if (colon != std::string_view::npos) {
    std::string_view rest = path.substr(colon + 1);
    while (!rest.empty()) {
      const std::size_t next = rest.find(':');
      const std::string_view part = rest.substr(0, next);
      if (part == "." || part == "..") return bdNamErr;
      if (!part.empty()) p /= std::string(part);
      if (next == std::string_view::npos) break;
      rest = rest.substr(next + 1);
    }
  }
  *out = p;
  return noErr;
}

std::array<AudioFileSuffixes, 5> MakeSuffixTable() {
  struct Row {
    const char* type;
    const char* single;
    const char* left;
    const char* right;
  };
  static constexpr Row kRows[] = {{"AIFF", ".aif", ".L.aif", ".R.aif"},
                                  {"AIFC", ".aif", ".L.aif", ".R.aif"},
                                  {"WAVE", ".wav", ".L.wav", ".R.wav"},
                                  {"Sd2f", "", ".L", ".R"},
                                  {"caff", ".caf", ".L.caf", ".R.caf"}};
  std::array<AudioFileSuffixes, 5> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::memcpy(table[i].bytes, kRows[i].type, 4);
    std::strncpy(reinterpret_cast<char*>(table[i].bytes + 5), kRows[i].single, 6);
    std::strncpy(reinterpret_cast<char*>(table[i].bytes + 12), kRows[i].left, 6);
    std::strncpy(reinterpret_cast<char*>(table[i].bytes + 19), kRows[i].right, 6);
  }
  return table;
}

}  // namespace

bool CutExtension(char* name, const char* extension) {
  if (name == nullptr || extension == nullptr) return false;
  const std::size_t n = std::strlen(name);
  const std::size_t e = std::strlen(extension);
  if (e == 0 || e > n) return false;
  if (!SameLetters(std::string_view(name + n - e, e), extension)) return false;
  name[n - e] = '\0';
  return true;
}

bool SameFile(const FSSpec& a, const FSSpec& b) {
  fs::path pa;
  fs::path pb;
  if (toolbox::SpecPath(a, &pa) == noErr && toolbox::SpecPath(b, &pb) == noErr) {
    std::error_code ec;
    if (fs::exists(pa, ec) && fs::exists(pb, ec)) return fs::equivalent(pa, pb, ec);
    return toolbox::NormalPath(pa) == toolbox::NormalPath(pb);
  }
  return a.vRefNum == b.vRefNum && a.parID == b.parID && a.name[0] == b.name[0] &&
         std::memcmp(a.name + 1, b.name + 1, a.name[0]) == 0;
}

OSErr SpecFromPath(FSSpec* out, const char* path, const char* name) {
  if (out == nullptr || path == nullptr) return paramErr;
  fs::path p;
  const OSErr resolved = ResolvePath(path, &p);
  if (resolved != noErr) return resolved;
  if (name != nullptr && name[0] != '\0') {
    const std::string_view n(name);
    if (n.find('/') != std::string_view::npos || n == "." || n == "..") return bdNamErr;
    p /= std::string(n);
  }
  p = toolbox::NormalPath(p);
  std::error_code ec;
  if (p != "/" && !fs::is_directory(p.parent_path(), ec)) return dirNFErr;
  const OSErr made = toolbox::PathToSpec(p, out);
  if (made != noErr) return made;
  return fs::exists(p, ec) ? noErr : fnfErr;
}

OSErr FullPathOfSpec(const FSSpec& spec, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return paramErr;
  buffer[0] = '\0';
  fs::path p;
  const OSErr err = toolbox::SpecPath(spec, &p);
  if (err != noErr) return err;
  p = toolbox::NormalPath(p);
  std::string folders;
  for (const fs::path& part : p.relative_path()) {
    if (part.empty()) continue;
    if (!folders.empty()) folders += ':';
    folders += part.string();
  }
  std::error_code ec;
  if (fs::is_directory(p, ec) && !folders.empty()) folders += ':';
  const std::string volume = toolbox::kVolumeName;
  const std::size_t needed = volume.size() + 1 + folders.size() + 1;
  if (needed > size) return paramErr;
  std::memcpy(buffer, volume.c_str(), volume.size() + 1);
  std::memcpy(buffer + volume.size() + 1, folders.c_str(), folders.size() + 1);
  return noErr;
}

const AudioFileSuffixes* SuffixesOfAudioFileType(OSType type) {
  static const std::array<AudioFileSuffixes, 5> kTable = MakeSuffixTable();
  for (const AudioFileSuffixes& s : kTable) {
    const OSType t = (OSType{s.bytes[0]} << 24) | (OSType{s.bytes[1]} << 16) |
                     (OSType{s.bytes[2]} << 8) | OSType{s.bytes[3]};
    if (t == type) return &s;
  }
  return nullptr;
}

FileRef::FileRef(const FSSpec& spec) {
  fs::path p;
  if (toolbox::SpecPath(spec, &p) == noErr) path_ = toolbox::NormalPath(p);
}

FileRef::FileRef(std::string_view posix_path) {
  if (!posix_path.empty()) path_ = toolbox::NormalPath(fs::path(std::string(posix_path)));
}

std::string FileRef::PosixPath() const {
  return path_ ? path_->string() : std::string();
}

bool FileRef::GetSpec(FSSpec* out) const {
  if (!path_ || out == nullptr) return false;
  if (toolbox::PathToSpec(*path_, out) != noErr) return false;
  std::error_code ec;
  return fs::exists(*path_, ec);
}

}  // namespace pdx::korvath
