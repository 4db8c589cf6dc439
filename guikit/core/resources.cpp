#include "core/resources.h"

#include <memory>
#include <new>

namespace pdx::guikit {

GResFormat::GResFormat(std::uint32_t kind, std::uint32_t format, std::int32_t param,
                       const char* name, std::uint32_t checksum, std::uint32_t size,
                       const unsigned char* data)
    : kind_(kind),
      format_(format),
      param_(param),
      name_(name ? name : ""),
      checksum_(checksum),
      size_(size),
      data_(data) {}

GResManager* GResManager::Instance() {
  static std::unique_ptr<GResManager> instance(new (std::nothrow) GResManager);
  return instance.get();
}

bool GResManager::Get(const char* name, const GResFormat** out) const {
  if (!name || !out) return false;
  auto it = records_.find(name);
  if (it == records_.end()) return false;
  *out = it->second;
  return true;
}

void GResManager::Register(const char* name, const GResFormat* record) {
  records_[name ? name : ""] = record;
}

void GResManager::Unregister(const char* name, const GResFormat* record) {
  auto it = records_.find(name ? name : "");
  if (it != records_.end() && it->second == record) records_.erase(it);
}

}  // namespace pdx::guikit
