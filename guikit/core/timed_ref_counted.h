// GTimedRefCounted: a reference count that also stamps the tick of its last
// AddRef and of its last Release, so that a cache can tell how long an
// object has been unused; every image counts through one.
#pragma once

#include <cstdint>

#include "core/ref_counted.h"
#include "core/time_base.h"

namespace pdx::guikit {

class GTimedRefCounted : public GRefCounted {
 public:
  // Bits of cacheFlags.
  static constexpr std::uint32_t kPinned = 1;        // the cache holds a pinning reference
  static constexpr std::uint32_t kReleaseByAge = 2;  // dropped 5 minutes after its last Release

  GTimedRefCounted() = default;
  GTimedRefCounted(const GTimedRefCounted& o)
      : GRefCounted(o),
        lastAddRef(o.lastAddRef),
        lastRelease(o.lastRelease),
        cacheFlags(o.cacheFlags),
        reserved(o.reserved) {}
  GTimedRefCounted& operator=(const GTimedRefCounted&) = delete;

  void AddRef() override {
    GRefCounted::AddRef();
    lastAddRef = GGetMillisecondsSinceStart();
    lastRelease = 0;
  }
  int Release() override {
    lastRelease = GGetMillisecondsSinceStart();
    return GRefCounted::Release();
  }
  std::uint32_t GetTimeSinceRelease() const { return GGetMillisecondsSinceStart() - lastRelease; }

  std::uint32_t lastAddRef = 0;
  std::uint32_t lastRelease = 0;
  std::uint32_t cacheFlags = 0;
  std::uint32_t reserved = 0;
};

}  // namespace pdx::guikit
