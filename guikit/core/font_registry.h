// GFontRegistry: turns font IDs into fonts. Fonts made from resource
// records (Type 1 and bitmap) get IDs 1, 2, 3 ...; platform fonts -1, -2
// ... The registry keeps one counted reference to each font for the life
// of the process; drawing ports find fonts through its lookup by ID, which
// InitFontRegistry installs as the framework's font lookup hook.
// Interface thread only.
#pragma once

#include <cstdint>
#include <map>

#include "core/font.h"
#include "core/resources.h"

namespace pdx::guikit {

class GFontRegistry {
 public:
  static constexpr std::int32_t kType1 = 2;
  static constexpr std::int32_t kBitmap = 4;

  virtual ~GFontRegistry();

  // The registry, created on first call; null only when it cannot be made.
  static GFontRegistry* Instance();
  static bool InitFontRegistry();
  static void ClearFontRegistry();

  static GRP<GFont> FindFontByID(std::int32_t id);
  static GRP<GFont> FindFontByName(const char* name);
  static GRP<GFont> FindFontByDescription(const GFontDescription& desc);
  // An empty reference for another kind or format, a failed allocation or
  // read; the out ID is then left alone (wrong kind) or 0.
  static GRP<GFont> LoadResourceFont(const GResFormat* record, std::int32_t& id);
  static bool LoadPlatformFont(const GFontDescription& desc, std::int32_t& id);
  static GFont* CreateFont(std::int32_t kind);
  static GRP<GFont> CreatePlatformFont(const GFontDescription& desc);

  std::int32_t NewFontID(bool platform);
  const std::map<std::int32_t, GRP<GFont>>& Fonts() const { return fonts_; }

 private:
  GFontRegistry() = default;
  std::map<std::int32_t, GRP<GFont>> fonts_;
  std::int32_t lastPositive_ = 0;
  std::int32_t lastNegative_ = 0;
};

}  // namespace pdx::guikit
