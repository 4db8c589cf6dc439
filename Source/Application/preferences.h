// HvPreferences: the program's one preferences object. Its class
// initialisation merges the preference lists of the program's resources
// ("BasePreferences", then the lists named after the processor kind and
// count) and registers them as the user-defaults fallbacks before any
// other code reads a default. The instance answers where support material
// lives (the open concert's package, the user's library folder, the local
// library folder, the program's resources, in that order), keeps the icon
// list, names the channel-strip and plug-in settings folders per channel
// type, remembers default and recent channel-strip settings and the last
// folder of each open panel, converts the latency setting for the engine
// and applies the safety-buffer presets. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.h"
#include "korvath/singleton.h"

namespace pdx {

// An image that refers to its file (read when it is drawn).
struct HvIconImage {
  std::filesystem::path path;
};

// --- user-defaults keys and resource names ---
inline constexpr char kBasePreferencesName[] = "BasePreferences";
inline constexpr char kSafetyBufferName[] = "SafetyBuffer";
inline constexpr char kDefaultCSTPathKeyPrefix[] = "DefaultCSTPath_";
inline constexpr char kDefaultCSTKey[] = "DefaultCST";
inline constexpr char kRecentCSTsKey[] = "RecentCSTs";
inline constexpr char kNumberOfRecentCSTsKey[] = "NumberOfRecentCSTs";
inline constexpr char kOpenPanelPathKeyPrefix[] = "HvCurrentOpenPanelPath_";
inline constexpr char kScanConcertsKey[] = "scanConcerts";
inline constexpr char kAudioLatencyKey[] = "AudioLatency";
inline constexpr char kLibraryFolderComponent[] = "Corlo";
inline constexpr int kDefaultRecentCSTCount = 10;

// Case-insensitive order that compares runs of digits by their value
// ("Icon 2" before "Icon 10"): negative, 0 or positive.
int numericCompare(std::string_view a, std::string_view b);
// A path with the home folder written "~", and back.
std::string abbreviateWithTilde(const std::filesystem::path& path);
std::filesystem::path expandTilde(std::string_view path);

class HvPreferences : public korvath::KtSingleton<HvPreferences> {
 public:
  ~HvPreferences();

  // --- class initialisation ---
  // Registers the merged preference lists once per process (the first
  // instance calls it; callers that read defaults earlier call it first).
  static void initialize();
  // The merge itself: the suffixes (none, kind, count, kind + count) in
  // that order, later lists winning. A missing "BasePreferences" stops the
  // program. Returns what it registered.
  static foundation::Dictionary registerPreferenceDefaults();
  // "Intel", "G4" or "G5", and the suffix list, from the hardware facts.
  static std::string processorKind();
  static std::vector<std::string> preferenceSuffixes();

  // The main bundle's "CFBundleName".
  static std::string appDisplayName();

  // --- library and support folders ---
  static std::filesystem::path userLibraryFolder();   // user support + "Corlo"
  static std::filesystem::path localLibraryFolder();  // local support + "Corlo"
  std::filesystem::path factoryInstrLibFolder() const { return localLibraryFolder(); }
  std::filesystem::path userInstrLibFolder() const { return userLibraryFolder(); }

  // "scanConcerts", read on the first call and kept for the process.
  static bool documentScanningEnabled();
  // Forgets the kept answer (tests).
  static void resetDocumentScanningForTesting();
  // Where the current document's package keeps its resources (installed by
  // the document controller; none until then).
  using DocumentResourceFolderFn = std::function<std::optional<std::filesystem::path>()>;
  static void setDocumentResourceFolderProvider(DocumentResourceFolderFn provider);

  std::vector<std::filesystem::path> buildSupportFolderList(std::string_view name,
                                                            bool with_document);
  std::vector<std::filesystem::path> buildSupportFileList(std::string_view name,
                                                          bool with_document);
  std::optional<std::filesystem::path> getSupportFile(std::string_view name, bool with_document);
  std::optional<std::filesystem::path> getSupportFile(std::string_view name,
                                                      std::string_view folder, bool with_document);
  std::optional<std::filesystem::path> getImagePath(std::string_view file_name);

  // --- icons (loaded on first use) ---
  const std::vector<std::shared_ptr<HvIconImage>>& icons();
  const std::vector<std::filesystem::path>& iconPaths();
  std::optional<std::filesystem::path> iconPathAtIndex(std::size_t index);
  // The index, or nothing (matched by the file name in a local "Images"
  // folder when the path itself is not listed).
  std::optional<std::size_t> indexOfIconWithPath(const std::filesystem::path& path);
  std::shared_ptr<HvIconImage> iconForPath(const std::filesystem::path& path);
  // The extensions of the image files the program reads.
  static const std::vector<std::string>& imageFileTypes();

  // --- settings folders ---
  std::filesystem::path factoryPlugInFolder() const;
  std::filesystem::path userPlugInFolder() const;
  std::filesystem::path factoryTrackSettingsFolder() const;
  std::filesystem::path userTrackSettingsFolder() const;
  std::filesystem::path factoryTrackSettingsFolder(std::int32_t type) const;
  std::filesystem::path userTrackSettingsFolder(std::int32_t type) const;
  static std::string trackSettingsFolderName(std::int32_t type);
  static std::optional<std::string> trovellaTrackSettingsFolderName(std::int32_t type);

  // --- channel-strip settings ---
  static void addRecentObject(const foundation::Value& object, foundation::Array& array,
                              std::size_t capacity);
  static std::string channelStripPrefnameForTrackType(std::int32_t type);
  void setDefaultChannelStripPath(std::string_view path, std::int32_t type);
  std::filesystem::path defaultChannelStripPathForTrackType(std::int32_t type);
  void addRecentChannelStripSetting(const std::filesystem::path& path, std::int32_t type);
  foundation::Array recentChannelStripSettingsForTrackType(std::int32_t type);

  // --- open panels ---
  void setCurrentOpenPanelDirectory(const std::filesystem::path& folder, std::string_view type);
  std::optional<std::filesystem::path> currentOpenPanelDirectoryForType(std::string_view type);

  // --- audio ---
  // The engine's latency code of "AudioLatency": its significant bits
  // minus 10 (512 gives 0, 256 gives -1, 96 gives -3).
  std::int32_t audioLatencyEnum() const;
  static std::int32_t audioLatencyEnumOf(std::int64_t frames);
  // Copies the values of one entry of the "SafetyBuffer" list into the
  // user defaults. A missing list stops the program.
  void setAudioSafetyBuffer(std::int8_t index);

 private:
  friend class korvath::KtSingleton<HvPreferences>;
  HvPreferences();
  void loadIcons();

  std::vector<std::shared_ptr<HvIconImage>> icons_;
  std::vector<std::filesystem::path> icon_paths_;
  std::map<std::filesystem::path, std::shared_ptr<HvIconImage>> icons_by_path_;
  bool icons_loaded_ = false;
};

}  // namespace pdx
