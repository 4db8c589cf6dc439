#include "audiofiles/format_registry.h"

#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

#include "audiofiles/bit_reader.h"
#include "audiofiles/data_source.h"

namespace pdx {

bool AudioFileFormatDescriptor::AcceptsFileDescriptor(int descriptor) {
  DescriptorDataSource source(descriptor, 1, false);
  return AcceptsDataSource(&source);
}

bool AudioFileFormatDescriptor::AcceptsFileReference(const char*) { return false; }

OSStatus AudioFileFormatDescriptor::GetCatalogTypes(std::uint32_t*, void*) {
  return afstatus::kUnsupportedProperty;
}

OSStatus AudioFileFormatDescriptor::LocalizedTypeName(const char* name, std::string* out) {
  if (!out) return afstatus::kParam;
  LockLocalization();
  // No translation bundle is installed: the constant name is the name.
  *out = name;
  UnlockLocalization();
  return 0;
}

OSStatus AudioFileFormatDescriptor::CopyList(const std::uint32_t* values, std::size_t n,
                                             std::uint32_t* io_size, void* out) {
  if (!io_size) return afstatus::kParam;
  const auto full = static_cast<std::uint32_t>(n * sizeof(std::uint32_t));
  if (out) {
    const std::size_t fit = std::min<std::size_t>(n, *io_size / sizeof(std::uint32_t));
    std::memcpy(out, values, fit * sizeof(std::uint32_t));
  }
  *io_size = full;
  return 0;
}

OSStatus AudioFileFormatDescriptor::CopyDescriptions(const AudioStreamBasicDescription* values,
                                                     std::size_t n, std::uint32_t* io_size,
                                                     void* out) {
  if (!io_size) return afstatus::kParam;
  const auto full = static_cast<std::uint32_t>(n * sizeof(AudioStreamBasicDescription));
  if (out) {
    const std::size_t fit = std::min<std::size_t>(n, *io_size / sizeof(AudioStreamBasicDescription));
    std::memcpy(out, values, fit * sizeof(AudioStreamBasicDescription));
  }
  *io_size = full;
  return 0;
}

bool AudioFileFormatDescriptor::ExtensionIn(const std::string& extension,
                                            std::initializer_list<const char*> list) {
  std::string lower(extension);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* e : list) {
    if (lower == e) return true;
  }
  return false;
}

void AudioFileFormatRegistry::Insert(AudioFileFormatDescriptor* descriptor) {
  const std::uint32_t type = descriptor->type();
  auto it = std::lower_bound(formats_.begin(), formats_.end(), type,
                             [](const auto& p, std::uint32_t t) { return p.first < t; });
  formats_.insert(it, {type, descriptor});
}

namespace {
std::mutex g_registry_mutex;
std::atomic<AudioFileFormatRegistry*> g_registry{nullptr};
}  // namespace

AudioFileFormatRegistry* GetFormatRegistry() {
  if (auto* r = g_registry.load(std::memory_order_acquire)) return r;
  std::lock_guard lock(g_registry_mutex);
  if (auto* r = g_registry.load(std::memory_order_acquire)) return r;
  // Filled completely before it is published: readers never lock.
  auto* registry = new AudioFileFormatRegistry;
  FillFormatRegistry(registry);
  g_registry.store(registry, std::memory_order_release);
  return registry;
}

void FillFormatRegistry(AudioFileFormatRegistry* registry) {
  registry->Insert(NewAiffFormatDescriptor());
  registry->Insert(NewAifcFormatDescriptor());
  registry->Insert(NewWaveFormatDescriptor());
  registry->Insert(NewSndFormatDescriptor());
  registry->Insert(NewCafFormatDescriptor());
}

AudioFileFormatDescriptor* FindFormatByType(AudioFileFormatRegistry* registry, std::uint32_t type) {
  if (!registry) return nullptr;
  const auto& f = registry->formats();
  auto it = std::lower_bound(f.begin(), f.end(), type,
                             [](const auto& p, std::uint32_t t) { return p.first < t; });
  return it != f.end() && it->first == type ? it->second : nullptr;
}

AudioFileFormatDescriptor* FindFormatByContent(AudioFileFormatRegistry* registry, int descriptor) {
  if (!registry) return nullptr;
  for (const auto& [type, d] : registry->formats()) {
    if (d->AcceptsFileDescriptor(descriptor) == true) return d;
  }
  return nullptr;
}

std::uint32_t CatalogTypeOfPath(const char* path) {
  if (!path) return 0;
  char value[4];
  const ssize_t n = getxattr(path, "user.pdx.type", value, sizeof value);
  if (n != 4) return 0;
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(value[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(value[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(value[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(value[3]));
}

AudioFileFormatDescriptor* ChooseFormatForFile(AudioFileFormatRegistry* registry, const char* path,
                                               std::uint32_t type_hint, int descriptor) {
  if (!registry || !path) return nullptr;
  // Catalog type.
  if (const std::uint32_t catalog = CatalogTypeOfPath(path); catalog != 0) {
    for (const auto& [type, d] : registry->formats()) {
      std::uint32_t size = 0;
      if (d->GetCatalogTypes(&size, nullptr) != 0 || size == 0) continue;
      std::vector<std::uint32_t> types(size / 4);
      if (d->GetCatalogTypes(&size, types.data()) != 0) continue;
      if (std::find(types.begin(), types.end(), catalog) == types.end()) continue;
      if (d->AcceptsFileDescriptor(descriptor)) return d;
    }
  }
  // Type hint.
  if (type_hint != 0) {
    if (auto* d = FindFormatByType(registry, type_hint); d && d->AcceptsFileDescriptor(descriptor)) {
      return d;
    }
  }
  // Extension.
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (const char* dot = std::strrchr(name, '.'); dot && dot[1] != 0) {
    const std::string extension(dot + 1);
    for (const auto& [type, d] : registry->formats()) {
      if (d->MatchesExtension(extension) && d->AcceptsFileDescriptor(descriptor)) return d;
    }
  }
  return FindFormatByContent(registry, descriptor);
}

}  // namespace pdx
