// What model objects share when they are archived: typed number writers
// and readers (a value written as a number object, read back also from
// older archives that stored the key as a plain integer), and the archive
// context installed as the coder's delegate for one archive: the kind of
// archive, its document, the class versions it was written with, and the
// side files (channel-strip settings of exported patches and sets) that do
// not go into the archive itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Models/document.h"
#include "foundation/keyed_archiver.h"

namespace pdx::models {

// Typed coder additions. A reader takes a number object; when the key
// holds a plain integer instead, the key is read again as a 32-bit integer
// and converted; a missing key reads 0; anything else fails the archive.
void encodeUnsignedChar(foundation::KeyedArchiver& coder, unsigned value, std::string_view key);
void encodeUnsignedInt(foundation::KeyedArchiver& coder, std::uint32_t value, std::string_view key);
void encodeLong(foundation::KeyedArchiver& coder, std::int32_t value, std::string_view key);
void encodeUnsignedLong(foundation::KeyedArchiver& coder, std::uint32_t value,
                        std::string_view key);
std::uint8_t decodeUnsignedChar(foundation::KeyedUnarchiver& coder, std::string_view key);
std::uint32_t decodeUnsignedInt(foundation::KeyedUnarchiver& coder, std::string_view key);
std::int32_t decodeLong(foundation::KeyedUnarchiver& coder, std::string_view key);
std::uint32_t decodeUnsignedLong(foundation::KeyedUnarchiver& coder, std::string_view key);

enum HvArchiveDelegateType : std::int32_t {
  HvArchiveDelegateTypeConcert = 0,
  HvArchiveDelegateTypeChannels = 2,
  HvArchiveDelegateTypePerformanceSet = 3,
};

inline constexpr std::string_view kClassVersionsKey = "_classVersions";
inline constexpr std::string_view kSideFileExtension = "cst";
inline constexpr std::string_view kChannelStripSettingsFolder = "Channel Strip Settings";

// A folder of regular files held in memory (the side files of a package).
struct HvDirectoryWrapper {
  std::string preferredName;
  std::map<std::string, foundation::Data> regularFiles;
};

class HvUnarchiverDelegate : public foundation::KeyedUnarchiverDelegate {
 public:
  // Reads the class versions from the archive ("_classVersions").
  HvUnarchiverDelegate(foundation::KeyedUnarchiver& coder, HvDocument* document, std::int32_t type);
  static std::unique_ptr<HvUnarchiverDelegate> performanceSetUnarchiverDelegate(
      foundation::KeyedUnarchiver& coder, HvDocument* document,
      std::map<std::string, foundation::Data> files);

  HvDocument* document() const { return document_; }
  std::int32_t delegateType() const { return delegateType_; }
  void loadDictionary(std::map<std::string, foundation::Data> files) {
    fileDataDictionary_ = std::move(files);
  }
  // The side file "<name>.cst", or nothing.
  std::optional<foundation::Data> dataForName(std::string_view name) const;
  std::int32_t versionForClassName(std::string_view class_name) const;
  const std::map<std::string, std::int32_t>& classVersions() const { return classVersions_; }

  // The context of a coder, or null.
  static HvUnarchiverDelegate* Of(const foundation::KeyedUnarchiver& coder);

 protected:
  HvUnarchiverDelegate(HvDocument* document, std::int32_t type);
  HvDocument* document_;
  std::int32_t delegateType_;
  std::map<std::string, std::int32_t> classVersions_;
  std::optional<std::map<std::string, foundation::Data>> fileDataDictionary_;
};

class HvArchiverDelegate : public foundation::KeyedArchiverDelegate {
 public:
  HvArchiverDelegate(HvDocument* document, std::int32_t type);
  static std::unique_ptr<HvArchiverDelegate> performanceSetArchiverDelegate(
      HvDocument* document, std::shared_ptr<HvDirectoryWrapper> wrapper);

  HvDocument* document() const { return document_; }
  std::int32_t delegateType() const { return delegateType_; }
  void setOutputWrapper(std::shared_ptr<HvDirectoryWrapper> wrapper) {
    fileWrapper_ = std::move(wrapper);
  }
  // Keeps `data` as the side file "<name>.cst" (archives of type 3 only).
  void addData(foundation::Data data, std::string_view name);
  const std::map<std::string, std::int32_t>& classVersions() const { return classVersions_; }

  foundation::ObjectRef WillEncodeObject(foundation::KeyedArchiver& archiver,
                                         const foundation::ObjectRef& object) override;
  void WillFinish(foundation::KeyedArchiver& archiver) override;
  void DidFinish(foundation::KeyedArchiver& archiver) override;

  static HvArchiverDelegate* Of(const foundation::KeyedArchiver& coder);

 private:
  HvDocument* document_;
  std::int32_t delegateType_;
  std::map<std::string, std::int32_t> classVersions_;
  std::optional<std::map<std::string, foundation::Data>> fileDataDictionary_;
  std::shared_ptr<HvDirectoryWrapper> fileWrapper_;
};

}  // namespace pdx::models
