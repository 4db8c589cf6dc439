// GSystem: what the system offers, asked once and kept for the life of the
// process: the process's identity and application file, and the feature
// queries over the platform's feature table.
#pragma once

#include <cstdint>
#include <string>

#include "core/file_spec.h"

namespace pdx::guikit {

struct GProcessSerialNumber {
  std::uint32_t highLongOfPSN = 0;
  std::uint32_t lowLongOfPSN = 0;
};

class GSystem {
 public:
  static GProcessSerialNumber GetCurrentPSN();
  static GFileSpec GetApplicationSpec();
  static std::uint32_t GetProcessMode();
  static std::int16_t GetApplicationResFile();
  // A file beside the application (the application's folder without a name).
  static GFileSpec GetFileNextToApplication(const char* name);

  static bool HasClassicDrawing();
  static bool HasColorDrawing();
  static std::int32_t GetClassicDrawingVersion();
  static std::int32_t GetSystemVersion();
  static bool IsSystem8OrLater();
  static bool IsSystem7OrLater();
  static std::int32_t GetScriptManagerVersion();
  static std::int32_t GetTextEditingVersion();
  static std::int32_t GetDisplayManagerVersion();
  static bool HasDisplayManager();
  static bool HasDragManager();
  static bool HasDragImageSupport();
  static bool Has16BitSoundIO();
  static bool HasTempMemory();
  static bool HasThreadManager();
  static bool HasModernMenuLayout();
  static bool HasGrayishTextOr();
  static bool HasWindowManager();
  static bool HasClassicTcp();
  static bool HasTransportLayer();
  static std::int32_t GetTransportLayerVersion();
  static bool HasSharedLibraryManager();
  static bool HasCodeFragmentManager();
  static bool HasGraphicsExtension();
  static bool HasPowerManager();
  static bool HasFontManager();
  static bool HasAppearance();
  static std::int32_t GetAppearanceVersion();
  static std::uint32_t GetSoundManagerVersion();
  static bool IsSoundManager3OrLater();
  static bool HasTextEncodingConverter() { return true; }
  static std::uint32_t GetTextEncodingConverterVersion();
  static bool IsModernToolbox() { return true; }

  // Test seam: forgets every cached answer, so the next query asks again.
  static void ResetForTesting();
};

}  // namespace pdx::guikit
