#include "Application/preferences.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "Application/internal_consistency.h"
#include "base/system_log.h"
#include "foundation/bundle.h"
#include "foundation/property_list.h"
#include "foundation/user_defaults.h"
#include "foundation/xdg_paths.h"
#include "korvath/file_manager.h"
#include "korvath/hardware_utilities.h"
#include "toolbox/compat/files.h"
#include "toolbox/files.h"

namespace pdx {

namespace fs = std::filesystem;
using foundation::Array;
using foundation::Dictionary;
using foundation::UserDefaults;
using foundation::Value;

namespace {

std::int32_t g_document_scanning = -1;

HvPreferences::DocumentResourceFolderFn& DocumentResourceFolderProvider() {
  static HvPreferences::DocumentResourceFolderFn provider;
  return provider;
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

// A property list of the program's resources; nothing when it is missing
// or unreadable.
std::optional<Value> ReadResourceList(std::string_view name) {
  const auto path = foundation::Bundle::Main().PathForResource(name, "plist");
  if (!path) return std::nullopt;
  auto list = foundation::ReadPropertyListFile(*path);
  if (!list.ok()) {
    base::SystemLogF("{}: {}", path->string(), list.error());
    return std::nullopt;
  }
  return *list;
}

// `name` in each support folder, in the search order (the current
// document's package first when asked), where `exists` holds.
std::vector<fs::path> SupportPaths(std::string_view name, bool in_document,
                                   bool (*exists)(const fs::path&)) {
  std::vector<fs::path> out;
  const fs::path rel{std::string(name)};
  if (in_document && DocumentResourceFolderProvider()) {
    if (auto folder = DocumentResourceFolderProvider()(); folder && exists(*folder / rel))
      out.push_back(*folder / rel);
  }
  for (const fs::path& base :
       {HvPreferences::userLibraryFolder(), HvPreferences::localLibraryFolder(),
        foundation::Bundle::Main().ResourcePath()}) {
    if (!base.empty() && exists(base / rel)) out.push_back(base / rel);
  }
  return out;
}

std::string TypeKey(std::int32_t type) {
  return fmt::format("{}", type);
}

// Case-insensitive comparison of one character.
int CompareFolded(unsigned char a, unsigned char b) {
  const int fa = std::tolower(a);
  const int fb = std::tolower(b);
  return fa < fb ? -1 : (fa > fb ? 1 : 0);
}

}  // namespace

// --- helpers ---

int numericCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (std::isdigit(ca) && std::isdigit(cb)) {
      // Runs of digits compare by value: leading zeros skipped, then the
      // longer run is the larger number, then digit by digit.
      std::size_t ea = i;
      while (ea < a.size() && std::isdigit(static_cast<unsigned char>(a[ea]))) ++ea;
      std::size_t eb = j;
      while (eb < b.size() && std::isdigit(static_cast<unsigned char>(b[eb]))) ++eb;
      std::size_t sa = i;
      while (sa + 1 < ea && a[sa] == '0') ++sa;
      std::size_t sb = j;
      while (sb + 1 < eb && b[sb] == '0') ++sb;
      if (ea - sa != eb - sb) return ea - sa < eb - sb ? -1 : 1;
      const int c = a.substr(sa, ea - sa).compare(b.substr(sb, eb - sb));
      if (c != 0) return c < 0 ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    if (const int c = CompareFolded(ca, cb); c != 0) return c;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string abbreviateWithTilde(const fs::path& path) {
  const std::string home = foundation::HomeFolder().lexically_normal().string();
  const std::string p = path.string();
  if (!home.empty() && home != "/" && p.compare(0, home.size(), home) == 0 &&
      (p.size() == home.size() || p[home.size()] == '/')) {
    return "~" + p.substr(home.size());
  }
  return p;
}

fs::path expandTilde(std::string_view path) {
  if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/'))
    return foundation::HomeFolder() / std::string(path.substr(path.size() > 1 ? 2 : 1));
  return fs::path(std::string(path));
}

// --- class initialisation ---

std::string HvPreferences::processorKind() {
  const auto& hw = korvath::KtHardwareUtilities::sharedHardwareUtilities();
  if (hw.machineCpuType() == korvath::kCpuTypePowerPC)
    return hw.machineCpuSubtype() == korvath::kCpuSubtypePowerPC970 ? "G5" : "G4";
  return "Intel";
}

std::vector<std::string> HvPreferences::preferenceSuffixes() {
  const std::string kind = processorKind();
  const std::string count =
      fmt::format("{}", korvath::KtHardwareUtilities::sharedHardwareUtilities().cpuCount());
  return {"", kind, count, kind + count};
}

Dictionary HvPreferences::registerPreferenceDefaults() {
  Dictionary merged;
  for (const std::string& suffix : preferenceSuffixes()) {
    const std::string name = kBasePreferencesName + suffix;
    const std::optional<Value> list = ReadResourceList(name);
    if (!list || !list->is_dictionary()) {
      if (suffix.empty()) InternalConsistencyStop(fmt::format("{}.plist missing", name));
      continue;  // the variants are optional
    }
    for (const auto& [key, value] : list->as_dictionary()) merged[key] = value;
  }
  UserDefaults::Standard().RegisterDefaults(merged);
  return merged;
}

void HvPreferences::initialize() {
  static std::once_flag once;
  std::call_once(once, [] { registerPreferenceDefaults(); });
}

HvPreferences::HvPreferences() {
  initialize();
}

HvPreferences::~HvPreferences() = default;

std::string HvPreferences::appDisplayName() {
  const auto path = foundation::Bundle::Main().PathForResource("Info", "plist");
  if (!path) return {};
  auto info = foundation::ReadPropertyListFile(*path);
  if (!info.ok()) return {};
  const Value* name = info->find("CFBundleName");
  return name != nullptr && name->is_string() ? name->as_string() : std::string();
}

// --- folders ---

fs::path HvPreferences::userLibraryFolder() {
  const auto base = toolbox::FolderPath(kUserDomain, kApplicationSupportFolderType);
  return (base ? *base : foundation::AppDataFolder()) / kLibraryFolderComponent;
}

fs::path HvPreferences::localLibraryFolder() {
  const auto base = toolbox::FolderPath(kLocalDomain, kApplicationSupportFolderType);
  return (base ? *base : fs::path("/usr/local/share/Pendralux")) / kLibraryFolderComponent;
}

bool HvPreferences::documentScanningEnabled() {
  if (g_document_scanning < 0)
    g_document_scanning = UserDefaults::Standard().BoolForKey(kScanConcertsKey) ? 1 : 0;
  return g_document_scanning != 0;
}

void HvPreferences::resetDocumentScanningForTesting() {
  g_document_scanning = -1;
}

void HvPreferences::setDocumentResourceFolderProvider(DocumentResourceFolderFn provider) {
  DocumentResourceFolderProvider() = std::move(provider);
}

std::vector<fs::path> HvPreferences::buildSupportFolderList(std::string_view name,
                                                            bool with_document) {
  return SupportPaths(name, with_document && documentScanningEnabled(), &IsFolder);
}

std::vector<fs::path> HvPreferences::buildSupportFileList(std::string_view name,
                                                          bool with_document) {
  // Only the flag decides for files ("scanConcerts" does not apply).
  return SupportPaths(name, with_document, &IsFile);
}

std::optional<fs::path> HvPreferences::getSupportFile(std::string_view name, bool with_document) {
  const auto list = buildSupportFileList(name, with_document);
  if (list.empty()) return std::nullopt;
  return list.front();
}

std::optional<fs::path> HvPreferences::getSupportFile(std::string_view name,
                                                      std::string_view folder, bool with_document) {
  return getSupportFile((fs::path(std::string(folder)) / std::string(name)).string(),
                        with_document);
}

std::optional<fs::path> HvPreferences::getImagePath(std::string_view file_name) {
  return getSupportFile(file_name, "Images", true);
}

// --- icons ---

const std::vector<std::string>& HvPreferences::imageFileTypes() {
  static const std::vector<std::string> types = {"png",  "jpg", "jpeg", "gif", "tif",
                                                 "tiff", "bmp", "icns", "pdf"};
  return types;
}

void HvPreferences::loadIcons() {
  std::vector<fs::path> paths;
  for (const fs::path& folder : buildSupportFolderList("Images", true)) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return numericCompare(a, b) < 0; });
    for (const std::string& n : names) {
      std::string ext = fs::path(n).extension().string();
      if (!ext.empty()) ext.erase(0, 1);
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const auto& types = imageFileTypes();
      if (std::find(types.begin(), types.end(), ext) != types.end()) paths.push_back(folder / n);
    }
  }
  icon_paths_ = paths;
  icons_.clear();
  icons_by_path_.clear();
  for (const fs::path& p : icon_paths_) {
    auto image = std::make_shared<HvIconImage>(HvIconImage{p});
    icons_.push_back(image);
    icons_by_path_[p] = image;
  }
  icons_loaded_ = true;
}

const std::vector<std::shared_ptr<HvIconImage>>& HvPreferences::icons() {
  if (!icons_loaded_) loadIcons();
  return icons_;
}

const std::vector<fs::path>& HvPreferences::iconPaths() {
  if (!icons_loaded_) loadIcons();
  return icon_paths_;
}

std::optional<fs::path> HvPreferences::iconPathAtIndex(std::size_t index) {
  const auto& paths = iconPaths();
  if (index >= paths.size()) return std::nullopt;
  return paths[index];
}

std::optional<std::size_t> HvPreferences::indexOfIconWithPath(const fs::path& path) {
  const auto& paths = iconPaths();
  auto find = [&paths](const fs::path& p) -> std::optional<std::size_t> {
    const auto it = std::find(paths.begin(), paths.end(), p);
    if (it == paths.end()) return std::nullopt;
    return static_cast<std::size_t>(it - paths.begin());
  };
  if (auto i = find(path)) return i;
  if (auto local = getImagePath(path.filename().string())) return find(*local);
  return std::nullopt;
}

std::shared_ptr<HvIconImage> HvPreferences::iconForPath(const fs::path& path) {
  if (!icons_loaded_) loadIcons();
  if (auto it = icons_by_path_.find(path); it != icons_by_path_.end()) return it->second;
  if (auto local = getImagePath(path.filename().string())) {
    if (auto it = icons_by_path_.find(*local); it != icons_by_path_.end()) return it->second;
  }
  return nullptr;
}

// --- settings folders ---

fs::path HvPreferences::factoryPlugInFolder() const {
  return localLibraryFolder() / "Plug-In Settings";
}
fs::path HvPreferences::userPlugInFolder() const {
  return userLibraryFolder() / "Plug-In Settings";
}
fs::path HvPreferences::factoryTrackSettingsFolder() const {
  return localLibraryFolder() / "Channel Strip Settings";
}
fs::path HvPreferences::userTrackSettingsFolder() const {
  return userLibraryFolder() / "Channel Strip Settings";
}
fs::path HvPreferences::factoryTrackSettingsFolder(std::int32_t type) const {
  return factoryTrackSettingsFolder() / trackSettingsFolderName(type);
}
fs::path HvPreferences::userTrackSettingsFolder(std::int32_t type) const {
  return userTrackSettingsFolder() / trackSettingsFolderName(type);
}

std::string HvPreferences::trackSettingsFolderName(std::int32_t type) {
  switch (type) {
    case 0x40:
    case 0x42:
      return "Track";
    case 0x41:
      return "Input";
    case 0x43:
      return "Instrument";
    case 0x44:
    case 0x4C:
      return "Output";
    case 0x45:
      return "Bus";
    case 0x46:
      return "Master";
    default:
      return "Unknown";
  }
}

std::optional<std::string> HvPreferences::trovellaTrackSettingsFolderName(std::int32_t type) {
  switch (type) {
    case 0x40:
    case 0x42:
      return "Real";
    case 0x43:
      return "Software";
    case 0x46:
      return "Master";
    default:
      return std::nullopt;
  }
}

// --- channel-strip settings ---

void HvPreferences::addRecentObject(const Value& object, Array& array, std::size_t capacity) {
  // A capacity of 0 keeps one entry, as 1 does.
  capacity = std::max<std::size_t>(capacity, 1);
  if (const auto it = std::find(array.begin(), array.end(), object); it != array.end()) {
    array.erase(it);
  } else if (array.size() >= capacity) {
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(capacity - 1), array.end());
  }
  array.insert(array.begin(), object);
}

std::string HvPreferences::channelStripPrefnameForTrackType(std::int32_t type) {
  return kDefaultCSTPathKeyPrefix + trackSettingsFolderName(type);
}

void HvPreferences::setDefaultChannelStripPath(std::string_view path, std::int32_t type) {
  UserDefaults::Standard().SetString(channelStripPrefnameForTrackType(type), path);
}

fs::path HvPreferences::defaultChannelStripPathForTrackType(std::int32_t type) {
  auto& defaults = UserDefaults::Standard();
  if (auto stored = defaults.StringForKey(channelStripPrefnameForTrackType(type));
      stored && IsFile(*stored)) {
    return *stored;
  }
  std::string file;
  if (auto table = defaults.DictionaryForKey(kDefaultCSTKey)) {
    if (auto it = table->find(TypeKey(type)); it != table->end() && it->second.is_string())
      file = it->second.as_string();
  }
  // Without an entry for the type: the type's factory folder itself.
  return file.empty() ? factoryTrackSettingsFolder(type) : factoryTrackSettingsFolder(type) / file;
}

void HvPreferences::addRecentChannelStripSetting(const fs::path& path, std::int32_t type) {
  auto& defaults = UserDefaults::Standard();
  Dictionary recent = defaults.DictionaryForKey(kRecentCSTsKey).value_or(Dictionary{});
  Array list;
  if (auto it = recent.find(TypeKey(type)); it != recent.end() && it->second.is_array())
    list = it->second.as_array();
  std::int64_t capacity = defaults.IntegerForKey(kNumberOfRecentCSTsKey);
  if (capacity <= 0) capacity = kDefaultRecentCSTCount;
  addRecentObject(Value(abbreviateWithTilde(path)), list, static_cast<std::size_t>(capacity));
  recent[TypeKey(type)] = Value(std::move(list));
  defaults.SetObject(kRecentCSTsKey, Value(std::move(recent)));
}

Array HvPreferences::recentChannelStripSettingsForTrackType(std::int32_t type) {
  if (auto recent = UserDefaults::Standard().DictionaryForKey(kRecentCSTsKey)) {
    if (auto it = recent->find(TypeKey(type)); it != recent->end() && it->second.is_array())
      return it->second.as_array();
  }
  return {};
}

// --- open panels ---

void HvPreferences::setCurrentOpenPanelDirectory(const fs::path& folder, std::string_view type) {
  const std::string p = folder.string();
  if (p.rfind("/private/", 0) == 0) return;
  if (::access(p.c_str(), W_OK) != 0) return;
  UserDefaults::Standard().SetString(kOpenPanelPathKeyPrefix + std::string(type),
                                     abbreviateWithTilde(folder));
}

std::optional<fs::path> HvPreferences::currentOpenPanelDirectoryForType(std::string_view type) {
  const auto stored =
      UserDefaults::Standard().StringForKey(kOpenPanelPathKeyPrefix + std::string(type));
  if (!stored || stored->empty()) return std::nullopt;
  const fs::path path = expandTilde(*stored);
  korvath::createDirectoriesRecursivelyAtPath(path);
  if (!IsFolder(path)) return std::nullopt;
  return path;
}

// --- audio ---

std::int32_t HvPreferences::audioLatencyEnumOf(std::int64_t frames) {
  std::int32_t code = -10;
  while (frames > 0) {
    ++code;
    frames >>= 1;
  }
  return code;
}

std::int32_t HvPreferences::audioLatencyEnum() const {
  return audioLatencyEnumOf(UserDefaults::Standard().IntegerForKey(kAudioLatencyKey));
}

void HvPreferences::setAudioSafetyBuffer(std::int8_t index) {
  const std::optional<Value> list = ReadResourceList(kSafetyBufferName);
  if (!list || !list->is_array())
    InternalConsistencyStop(fmt::format("{}.plist missing", kSafetyBufferName));
  const Value* entry = index >= 0 ? list->at(static_cast<std::size_t>(index)) : nullptr;
  if (entry == nullptr || !entry->is_dictionary()) {
    base::SystemLogF("SafetyBuffer.plist has no setting {}; the audio settings stay as they are",
                     index);
    return;
  }
  auto& defaults = UserDefaults::Standard();
  for (const auto& [key, value] : entry->as_dictionary()) defaults.SetObject(key, value);
}

}  // namespace pdx
