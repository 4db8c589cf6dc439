#include "toolbox/files.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "base/system_log.h"
#include "foundation/property_list.h"
#include "foundation/xdg_paths.h"

namespace pdx::toolbox {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFirstCatalogId = 16;
constexpr char kCatalogFileName[] = "Directory IDs";

// The catalogue: identifiers by path and paths by identifier.
struct Catalog {
  std::mutex mutex;
  bool loaded = false;
  bool write_failed_logged = false;
  std::map<std::string, std::uint32_t> ids;
  std::map<std::uint32_t, std::string> paths;
  std::uint32_t next = kFirstCatalogId;
};

Catalog& TheCatalog() {
  static Catalog catalog;
  return catalog;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

bool Unescape(const std::string& s, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    if (++i == s.size()) return false;
    if (s[i] == '\\')
      *out += '\\';
    else if (s[i] == 'n')
      *out += '\n';
    else if (s[i] == 't')
      *out += '\t';
    else
      return false;
  }
  return true;
}

void LoadLocked(Catalog& c) {
  if (c.loaded) return;
  c.loaded = true;
  c.ids.clear();
  c.paths.clear();
  c.next = kFirstCatalogId;
  std::ifstream in(DirectoryCatalogFile(), std::ios::binary);
  if (!in) return;
  std::string line;
  int bad = 0;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    std::uint32_t id = 0;
    std::string path;
    bool ok = tab != std::string::npos && tab > 0;
    if (ok) {
      const char* end = line.data() + tab;
      const auto parsed = std::from_chars(line.data(), end, id);
      ok = parsed.ec == std::errc() && parsed.ptr == end;
    }
    ok = ok && id >= kFirstCatalogId && Unescape(line.substr(tab + 1), &path) && !path.empty() &&
         path[0] == '/' && c.paths.count(id) == 0 && c.ids.count(path) == 0;
    if (!ok) {
      ++bad;
      continue;
    }
    c.ids[path] = id;
    c.paths[id] = path;
    if (id >= c.next) c.next = id + 1;
  }
  if (bad > 0)
    base::SystemLogF("Directory catalogue {}: {} damaged line(s) skipped",
                     DirectoryCatalogFile().string(), bad);
}

void SaveLocked(Catalog& c) {
  const fs::path file = DirectoryCatalogFile();
  std::string text;
  for (const auto& [id, path] : c.paths) text += fmt::format("{}\t{}\n", id, Escape(path));
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const auto written = foundation::WriteFileAtomically(
      file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written && !c.write_failed_logged) {
    c.write_failed_logged = true;
    base::SystemLogF("Directory catalogue not saved: {}", written.error());
  }
}

// XDG user directories from user-dirs.dirs ("$HOME/..." or absolute).
fs::path UserDir(const char* key, const char* fallback) {
  const fs::path home = foundation::HomeFolder();
  std::ifstream in(foundation::XdgConfigHome() / "user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) return NormalPath(home.string() + value.substr(5));
    if (!value.empty() && value[0] == '/') return NormalPath(value);
  }
  return home / fallback;
}

fs::path LocalSupport() {
  const auto dirs = foundation::XdgDataDirs();
  const fs::path base = dirs.empty() ? fs::path("/usr/local/share") : dirs.front();
  return base / foundation::kAppFolderName;
}

}  // namespace

bool ValidName(std::string_view name) {
  if (name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

fs::path DirectoryCatalogFile() {
  return foundation::AppDataFolder() / kCatalogFileName;
}

fs::path NormalPath(const fs::path& path) {
  std::error_code ec;
  fs::path p = path.is_absolute() ? path : fs::absolute(path, ec);
  p = p.lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return fs::path(s);
}

std::uint32_t CatalogIdForPath(const fs::path& path) {
  if (path.empty()) return 0;
  const std::string key = NormalPath(path).string();
  if (key.empty() || key[0] != '/') return 0;
  if (key == "/") return static_cast<std::uint32_t>(fsRtDirID);
  Catalog& c = TheCatalog();
  std::lock_guard lock(c.mutex);
  LoadLocked(c);
  if (const auto it = c.ids.find(key); it != c.ids.end()) return it->second;
  const std::uint32_t id = c.next++;
  c.ids[key] = id;
  c.paths[id] = key;
  SaveLocked(c);
  return id;
}

std::optional<fs::path> CatalogPathForId(std::uint32_t id) {
  if (id == static_cast<std::uint32_t>(fsRtDirID)) return fs::path("/");
  Catalog& c = TheCatalog();
  std::lock_guard lock(c.mutex);
  LoadLocked(c);
  if (const auto it = c.paths.find(id); it != c.paths.end()) return fs::path(it->second);
  return std::nullopt;
}

void ReloadDirectoryCatalog() {
  Catalog& c = TheCatalog();
  std::lock_guard lock(c.mutex);
  c.loaded = false;
}

std::optional<fs::path> FolderPath(SInt16 domain, OSType type) {
  const bool user = domain == kUserDomain || domain == kOnSystemDisk ||
                    domain == kOnAppropriateDisk || domain == kRootVolumeRefNum || domain == 0;
  const bool local = domain == kLocalDomain || domain == kSystemDomain;
  if (type == kTemporaryFolderType) return NormalPath(fs::temp_directory_path());
  if (user) {
    switch (type) {
      case kApplicationSupportFolderType:
        return foundation::AppDataFolder();
      case kPreferencesFolderType:
        return foundation::AppConfigFolder();
      case kCachedDataFolderType:
        return foundation::AppCacheFolder();
      case kAudioPresetsFolderType:
        return foundation::AppDataFolder() / "Audio Presets";
      case kTrashFolderType:
        return foundation::XdgDataHome() / "Trash";
      case kMusicDocumentsFolderType:
        return UserDir("XDG_MUSIC_DIR", "Music");
      case kMovieDocumentsFolderType:
        return UserDir("XDG_VIDEOS_DIR", "Videos");
      case kDocumentsFolderType:
        return UserDir("XDG_DOCUMENTS_DIR", "Documents");
      case kDesktopFolderType:
        return UserDir("XDG_DESKTOP_DIR", "Desktop");
      case kApplicationsFolderType:
        return fs::path("/opt");
      default:
        return std::nullopt;
    }
  }
  if (local) {
    switch (type) {
      case kApplicationSupportFolderType:
        return LocalSupport();
      case kAudioPresetsFolderType:
        return LocalSupport() / "Audio Presets";
      case kApplicationsFolderType:
        return fs::path("/opt");
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

OSErr ErrorCode(const std::error_code& ec) {
  switch (ec.value()) {
    case 0:
      return noErr;
    case ENOENT:
      return fnfErr;
    case ENOTDIR:
      return dirNFErr;
    case EACCES:
    case EPERM:
    case EROFS:
      return afpAccessDenied;
    case ENOSPC:
      return dskFulErr;
    case EEXIST:
      return dupFNErr;
    case ENAMETOOLONG:
      return bdNamErr;
    default:
      return ioErr;
  }
}

std::string SpecName(const FSSpec& spec) {
  const std::size_t n = spec.name[0] <= 63 ? spec.name[0] : 63;
  return std::string(reinterpret_cast<const char*>(spec.name + 1), n);
}

bool SetPascalName(unsigned char* out, std::string_view name, std::size_t max) {
  if (name.size() > max) return false;
  out[0] = static_cast<unsigned char>(name.size());
  std::memcpy(out + 1, name.data(), name.size());
  return true;
}

OSErr SpecPath(const FSSpec& spec, fs::path* out) {
  if (spec.vRefNum != kRootVolumeRefNum && spec.vRefNum != 0) return nsvErr;
  // The root's own specification: its parent and the volume's name.
  if (spec.parID == fsRtParID) {
    if (SpecName(spec) != kVolumeName) return dirNFErr;
    *out = "/";
    return noErr;
  }
  const SInt32 dir_id = spec.parID == 0 ? fsRtDirID : spec.parID;
  const auto dir = CatalogPathForId(static_cast<std::uint32_t>(dir_id));
  if (!dir) return dirNFErr;
  std::error_code ec;
  if (!fs::is_directory(*dir, ec)) return dirNFErr;
  if (spec.name[0] > 63) return bdNamErr;
  const std::string name = SpecName(spec);
  if (!name.empty() && !ValidName(name)) return bdNamErr;
  *out = name.empty() ? *dir : *dir / name;
  return noErr;
}

OSErr PathToSpec(const fs::path& path, FSSpec* out) {
  const fs::path p = NormalPath(path);
  std::memset(out, 0, sizeof *out);
  out->vRefNum = kRootVolumeRefNum;
  if (p == "/") {
    out->parID = fsRtParID;
    SetPascalName(out->name, kVolumeName);
    return noErr;
  }
  std::error_code ec;
  if (!fs::is_directory(p.parent_path(), ec)) return dirNFErr;
  const std::string name = p.filename().string();
  if (!ValidName(name) || !SetPascalName(out->name, name)) return bdNamErr;
  out->parID = static_cast<SInt32>(CatalogIdForPath(p.parent_path()));
  return noErr;
}

void SetRefPath(FSRef* ref, const fs::path& path) {
  std::memset(ref->hidden, 0, sizeof ref->hidden);
  const std::uint32_t id = CatalogIdForPath(path);
  std::memcpy(ref->hidden, "pdxR", 4);
  std::memcpy(ref->hidden + 4, &id, 4);
}

std::optional<fs::path> RefPath(const FSRef& ref) {
  if (std::memcmp(ref.hidden, "pdxR", 4) != 0) return std::nullopt;
  std::uint32_t id = 0;
  std::memcpy(&id, ref.hidden + 4, 4);
  return CatalogPathForId(id);
}

}  // namespace pdx::toolbox

namespace pdx {

namespace fs = std::filesystem;

OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID) {
  const auto path = toolbox::FolderPath(vRefNum, folderType);
  if (!path) return fnfErr;
  std::error_code ec;
  if (!fs::is_directory(*path, ec)) {
    if (fs::exists(*path, ec)) return dupFNErr;
    if (createFolder == 0) return fnfErr;
    fs::create_directories(*path, ec);
    if (ec) return toolbox::ErrorCode(ec);
  }
  if (foundVRefNum != nullptr) *foundVRefNum = kRootVolumeRefNum;
  if (foundDirID != nullptr) *foundDirID = static_cast<SInt32>(toolbox::CatalogIdForPath(*path));
  return noErr;
}

OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  if (vRefNum != kRootVolumeRefNum && vRefNum != 0) return nsvErr;
  const SInt32 dir_id = dirID == 0 ? fsRtDirID : dirID;
  const auto dir = toolbox::CatalogPathForId(static_cast<std::uint32_t>(dir_id));
  std::error_code ec;
  if (!dir || !fs::is_directory(*dir, ec)) return dirNFErr;
  const std::size_t length = fileName != nullptr ? fileName[0] : 0;
  if (length == 0) {
    // The directory itself.
    return toolbox::PathToSpec(*dir, spec);
  }
  const std::string_view name(reinterpret_cast<const char*>(fileName + 1), length);
  if (length > 63 || !toolbox::ValidName(name)) return bdNamErr;
  std::memset(spec, 0, sizeof *spec);
  spec->vRefNum = kRootVolumeRefNum;
  spec->parID = dir_id;
  toolbox::SetPascalName(spec->name, name);
  return fs::exists(*dir / std::string(name), ec) ? noErr : fnfErr;
}

OSErr FSpDelete(const FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  fs::path path;
  if (const OSErr err = toolbox::SpecPath(*spec, &path); err != noErr) return err;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return fnfErr;
  if (!fs::remove(path, ec)) return ec ? toolbox::ErrorCode(ec) : fnfErr;
  return noErr;
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  if (source == nullptr || newRef == nullptr) return paramErr;
  fs::path path;
  if (const OSErr err = toolbox::SpecPath(*source, &path); err != noErr) return err;
  std::error_code ec;
  if (!fs::exists(path, ec)) return fnfErr;
  toolbox::SetRefPath(newRef, path);
  return noErr;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (path == nullptr || ref == nullptr) return paramErr;
  const fs::path p = toolbox::NormalPath(fs::path(reinterpret_cast<const char*>(path)));
  std::error_code ec;
  const fs::file_status status = fs::status(p, ec);
  if (!fs::exists(status)) return fnfErr;
  toolbox::SetRefPath(ref, p);
  if (isDirectory != nullptr) *isDirectory = fs::is_directory(status) ? 1 : 0;
  return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (ref == nullptr || path == nullptr || maxPathSize == 0) return paramErr;
  const auto p = toolbox::RefPath(*ref);
  if (!p) return fnfErr;
  const std::string s = p->string();
  if (s.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, s.c_str(), s.size() + 1);
  return noErr;
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
  if (ref == nullptr) return paramErr;
  const auto p = toolbox::RefPath(*ref);
  if (!p) return fnfErr;
  std::error_code ec;
  const fs::file_status status = fs::status(*p, ec);
  if (!fs::exists(status)) return fnfErr;
  const bool root = *p == "/";
  if (catalogInfo != nullptr && whichInfo != kFSCatInfoNone) {
    std::memset(catalogInfo, 0, sizeof *catalogInfo);
    catalogInfo->nodeFlags = fs::is_directory(status) ? kFSNodeIsDirectoryMask : 0;
    catalogInfo->volume = kRootVolumeRefNum;
    catalogInfo->parentDirID =
        root ? static_cast<UInt32>(fsRtParID) : toolbox::CatalogIdForPath(p->parent_path());
    catalogInfo->nodeID = toolbox::CatalogIdForPath(*p);
    if (fs::is_regular_file(status)) catalogInfo->dataLogicalSize = fs::file_size(*p, ec);
  }
  if (outName != nullptr) {
    // The name as UTF-16 (bytes that are not UTF-8 are taken as Latin-1).
    const std::string name = root ? std::string(toolbox::kVolumeName) : p->filename().string();
    outName->length = 0;
    for (std::size_t i = 0; i < name.size() && outName->length < 255;) {
      const auto c = static_cast<unsigned char>(name[i]);
      std::uint32_t cp = c;
      std::size_t n = 1;
      if (c >= 0xC0 && c < 0xE0 && i + 1 < name.size()) {
        cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3Fu);
        n = 2;
      } else if (c >= 0xE0 && c < 0xF0 && i + 2 < name.size()) {
        cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(name[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(name[i + 2]) & 0x3Fu);
        n = 3;
      }
      outName->unicode[outName->length++] = static_cast<UInt16>(cp > 0xFFFF ? 0xFFFD : cp);
      i += n;
    }
  }
  OSErr result = noErr;
  if (fsSpec != nullptr) result = toolbox::PathToSpec(*p, fsSpec);
  if (parentRef != nullptr) toolbox::SetRefPath(parentRef, root ? *p : p->parent_path());
  return result;
}

OSErr FSpDirCreate(const FSSpec* spec, SInt16, SInt32* createdDirID) {
  if (spec == nullptr) return paramErr;
  fs::path path;
  if (const OSErr err = toolbox::SpecPath(*spec, &path); err != noErr) return err;
  if (toolbox::SpecName(*spec).empty()) return bdNamErr;
  std::error_code ec;
  if (fs::exists(path, ec)) return dupFNErr;
  fs::create_directory(path, ec);
  if (ec) return toolbox::ErrorCode(ec);
  if (createdDirID != nullptr) *createdDirID = static_cast<SInt32>(toolbox::CatalogIdForPath(path));
  return noErr;
}

OSErr PBHGetVInfoSync(HParmBlkPtr paramBlock) {
  if (paramBlock == nullptr) return paramErr;
  HVolumeParam& p = paramBlock->volumeParam;
  bool found;
  if (p.ioVolIndex > 0)
    found = p.ioVolIndex == 1;
  else
    found = p.ioVRefNum == kRootVolumeRefNum || p.ioVRefNum == 0;
  if (!found) {
    p.ioResult = nsvErr;
    return nsvErr;
  }
  p.ioVRefNum = kRootVolumeRefNum;
  p.ioVAtrb = 0;
  p.ioVNmFls = 0;
  std::error_code ec;
  const fs::space_info space = fs::space("/", ec);
  p.ioVTotalBytes = ec ? 0 : space.capacity;
  p.ioVFreeBytes = ec ? 0 : space.available;
  if (p.ioNamePtr != nullptr) toolbox::SetPascalName(p.ioNamePtr, toolbox::kVolumeName, 255);
  p.ioResult = noErr;
  return noErr;
}

}  // namespace pdx
