// The audio-file format registry: one descriptor per file type, kept
// sorted by type code, that names the type, lists its extensions, data
// formats and catalog types, recognises a file by its bytes and makes file
// objects. Built once on first use; never torn down.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audiofiles/audio_file_types.h"
#include "foundation/value.h"

namespace pdx {

class AudioFileFormatBase;
class DataSourceBase;

class AudioFileFormatDescriptor {
 public:
  explicit AudioFileFormatDescriptor(std::uint32_t type) : type_(type) {}
  virtual ~AudioFileFormatDescriptor() = default;

  virtual bool MatchesExtension(const std::string& extension) = 0;
  virtual bool AcceptsFileDescriptor(int descriptor);
  virtual bool AcceptsFileReference(const char* path);
  virtual bool CanRead() { return true; }
  virtual bool CanWrite() { return true; }
  virtual bool ReservedQuery() { return false; }
  virtual OSStatus CopyExtensions(foundation::Array* out) = 0;
  virtual OSStatus CopyTypeName(std::string* out) = 0;
  virtual OSStatus GetFormatCodes(std::uint32_t* io_size, void* out) = 0;
  virtual OSStatus GetStreamDescriptions(std::uint32_t format, std::uint32_t* io_size,
                                         void* out) = 0;
  virtual OSStatus GetCatalogTypes(std::uint32_t* io_size, void* out);
  virtual AudioFileFormatBase* NewFileObject() = 0;
  virtual bool AcceptsDataSource(DataSourceBase* source) = 0;

  std::uint32_t type() const { return type_; }

 protected:
  // Hands out a constant type name through the localisation lock.
  static OSStatus LocalizedTypeName(const char* name, std::string* out);
  // Copies a list of u32 values: the full size to *io_size, as many whole
  // entries as fit into `out` (null: size only).
  static OSStatus CopyList(const std::uint32_t* values, std::size_t n, std::uint32_t* io_size,
                           void* out);
  static OSStatus CopyDescriptions(const AudioStreamBasicDescription* values, std::size_t n,
                                   std::uint32_t* io_size, void* out);
  static bool ExtensionIn(const std::string& extension, std::initializer_list<const char*> list);

 private:
  std::uint32_t type_;
};

class AudioFileFormatRegistry {
 public:
  void Insert(AudioFileFormatDescriptor* descriptor);
  const std::vector<std::pair<std::uint32_t, AudioFileFormatDescriptor*>>& formats() const {
    return formats_;
  }

 private:
  std::vector<std::pair<std::uint32_t, AudioFileFormatDescriptor*>> formats_;
};

AudioFileFormatRegistry* GetFormatRegistry();
void FillFormatRegistry(AudioFileFormatRegistry* registry);
AudioFileFormatDescriptor* FindFormatByType(AudioFileFormatRegistry* registry, std::uint32_t type);
AudioFileFormatDescriptor* FindFormatByContent(AudioFileFormatRegistry* registry, int descriptor);
AudioFileFormatDescriptor* ChooseFormatForFile(AudioFileFormatRegistry* registry, const char* path,
                                               std::uint32_t type_hint, int descriptor);

// The file's catalog type: its "user.pdx.type" extended attribute (four
// characters), 0 when it has none.
std::uint32_t CatalogTypeOfPath(const char* path);

// Descriptors of each format (format files).
AudioFileFormatDescriptor* NewAiffFormatDescriptor();
AudioFileFormatDescriptor* NewAifcFormatDescriptor();
AudioFileFormatDescriptor* NewWaveFormatDescriptor();
AudioFileFormatDescriptor* NewSndFormatDescriptor();
AudioFileFormatDescriptor* NewCafFormatDescriptor();

}  // namespace pdx
