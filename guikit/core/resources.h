// Resource records: one block of read-only bytes that the framework turns
// into an image or a font, named, with its kind and format codes; the
// subclasses fix the pair. The image resource plug-ins build them and hand
// them to the program through their exported `GetRessource`: the program
// reads them through the virtual getters only, and the plug-ins are built
// in-tree with the same compiler, so layout and slot order agree. GResManager
// is the program's registry of records by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pdx::guikit {

inline constexpr std::uint32_t kResKindImage = 0x696D6167;       // 'imag'
inline constexpr std::uint32_t kResKindFont = 0x666F6E74;        // 'font'
inline constexpr std::uint32_t kResFormatPNG = 0x706E6720;       // 'png '
inline constexpr std::uint32_t kResFormatTIFF = 0x74696666;      // 'tiff'
inline constexpr std::uint32_t kResFormatMultiPNG = 0x6D706E67;  // 'mpng'
inline constexpr std::uint32_t kResFormatCOL = 0x636F6C20;       // 'col '
inline constexpr std::uint32_t kResFormatType1 = 0x74797031;     // 'typ1'
inline constexpr std::uint32_t kResFormatBitmap = 0x6269746D;    // 'bitm'

class GResFormat {
 public:
  GResFormat() = default;
  // A null name gives an empty name. The data is not copied or owned.
  GResFormat(std::uint32_t kind, std::uint32_t format, std::int32_t param, const char* name,
             std::uint32_t checksum, std::uint32_t size, const unsigned char* data);
  GResFormat(const GResFormat&) = delete;
  GResFormat& operator=(const GResFormat&) = delete;
  virtual ~GResFormat() = default;

  virtual std::uint32_t GetKind() const { return kind_; }
  virtual std::uint32_t GetFormat() const { return format_; }
  virtual std::int32_t GetParam() const { return param_; }
  virtual const char* GetName() const { return name_.c_str(); }
  virtual std::uint32_t GetChecksum() const { return checksum_; }
  virtual std::uint32_t GetSize() const { return size_; }
  virtual const unsigned char* GetData() const { return data_; }

 private:
  std::uint32_t kind_ = 0;
  std::uint32_t format_ = 0;
  std::int32_t param_ = 0;
  std::string name_;
  std::uint32_t checksum_ = 0;
  std::uint32_t size_ = 0;
  const unsigned char* data_ = nullptr;
};

// The subclasses: (name, checksum, size, data) with kind and format fixed.
template <std::uint32_t Kind, std::uint32_t Format>
class GResFormatOf : public GResFormat {
 public:
  GResFormatOf(const char* name, std::uint32_t checksum, std::uint32_t size,
               const unsigned char* data)
      : GResFormat(Kind, Format, 0, name, checksum, size, data) {}
};
using GResFormatImagePNG = GResFormatOf<kResKindImage, kResFormatPNG>;
using GResFormatImageTIFF = GResFormatOf<kResKindImage, kResFormatTIFF>;
using GResFormatImageMultiPNG = GResFormatOf<kResKindImage, kResFormatMultiPNG>;
using GResFormatImageCOL = GResFormatOf<kResKindImage, kResFormatCOL>;
using GResFormatFontTYPE_1 = GResFormatOf<kResKindFont, kResFormatType1>;
using GResFormatFontBitmap = GResFormatOf<kResKindFont, kResFormatBitmap>;

// The lookup every resource plug-in exports (subsystem 39 builds them).
extern "C" {
using GetRessourceProc = const GResFormat* (*)(const char* name);
}

class GResManager {
 public:
  // The single registry, made on first use; null only when it cannot be.
  static GResManager* Instance();
  // True and the record when the name is registered; out is left alone
  // otherwise.
  bool Get(const char* name, const GResFormat** out) const;
  // Inserts, or replaces the record of a name already present.
  void Register(const char* name, const GResFormat* record);
  // Removes the name when it names that very record (a record going away).
  void Unregister(const char* name, const GResFormat* record);

 private:
  std::map<std::string, const GResFormat*> records_;
};

}  // namespace pdx::guikit
