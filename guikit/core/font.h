// GFont: the counted font that measures and draws single-byte text in its
// current colour and pixel size, carrying its own drawing style; and the
// platform font (GPlatformFont), which only names a font of the system's
// font service and leaves drawing its text to the port. The outline and
// bitmap fonts derive from GFont in their own files.
#pragma once

#include <cstdint>
#include <string>

#include "core/draw_style.h"
#include "core/geometry.h"
#include "core/ref_counted.h"

namespace pdx::guikit {

class GPort;
class GStream;

class GFont : public GRefCounted, public GDrawStyle {
 public:
  GFont();
  ~GFont() override = default;

  void SetSize(float size) override;
  void SetColor(const GColor& c) override;
  virtual void DrawText(GPort* port, const GGeoPoint<GFloat32>& origin, const char* text) = 0;
  // False, leaving size alone, for a null or empty text or nothing to
  // measure with; pixelSize 0 means the current size.
  virtual bool MeasureText(const char* text, GGeoPoint<GFloat32>* size, float pixelSize) = 0;
  virtual std::int16_t GetPlatformFontNumber() const { return 0; }
  virtual bool Read(GStream& s) = 0;
  virtual bool SizeChanged() = 0;
  virtual float GetLineHeight() = 0;

  std::int32_t kind = 0;
  // The resource the font was read from (set by the registry).
  std::string name;
};

// What a platform font was made from.
struct GFontDescription {
  std::string name;
  float size = 0.0f;
  std::uint32_t style = 0;
};

// The system font service a platform font names its fonts in: installed by
// the platform font layer. Without it no platform font can be made.
struct GPlatformFontService {
  // The service's number for a font name; 0 when it has none.
  std::int16_t (*GetFNum)(const std::string& name) = nullptr;
  // The name of font 0, the system font.
  std::string (*GetSystemFontName)() = nullptr;
  // The interface font used when a description names none.
  std::string (*GetDefaultInterfaceFontName)() = nullptr;
};
GPlatformFontService& PlatformFontService();

class GPlatformFontRecord {
 public:
  GPlatformFontRecord() = default;
  virtual ~GPlatformFontRecord() = default;
  virtual bool Init(const GFontDescription& desc);
  virtual float MeasureRecord() { return 0.0f; }
  virtual void DrawRecord() {}

  std::int16_t fontNumber = 0;
  std::int32_t fontNumberCopy = 0;
  GFontDescription description;
};

class GPlatformFont : public GPlatformFontRecord, public GFont {
 public:
  // Runs Init; the font's GFont part counted, or null when Init fails.
  static GRP<GFont> Create(const GFontDescription& desc);

  void DrawText(GPort*, const GGeoPoint<GFloat32>&, const char*) override {}
  bool MeasureText(const char*, GGeoPoint<GFloat32>*, float) override { return false; }
  std::int16_t GetPlatformFontNumber() const override { return fontNumber; }
  bool Read(GStream&) override { return false; }
  bool SizeChanged() override { return false; }
  float GetLineHeight() override { return 0.0f; }
};

}  // namespace pdx::guikit
