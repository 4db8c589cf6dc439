// GImage: the framework's raster image buffer. Formats 1 (one gray or mask
// byte per pixel) and 2 (four bytes alpha, red, green, blue, straight
// alpha) keep their rows bottom-up, as the platform's images over the same
// pixels expect; format 3 (one float per pixel) keeps them top-down. Blank,
// sized, mask and same-sized creation, pixel addresses, Fill, GetPixel,
// Assign, frame cells, the "IMAG" record and the process's channel table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/color.h"
#include "core/drawable.h"
#include "core/geometry.h"
#include "core/ref_counted.h"
#include "core/timed_ref_counted.h"

namespace pdx::guikit {

class GStream;
class GImageTransfer;
class GImage;

struct GImageDesc {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t format = 0;
  std::string name;
};

class GImage : public GDrawable, public GTimedRefCounted {
 public:
  static constexpr std::uint32_t kTag = 0x494D4147;  // "IMAG"
  static constexpr std::int32_t kVersion = 5;
  static constexpr UInt32 kDefaultKeyColour = 0xFF00FFFF;
  enum Format : std::int32_t { kNoFormat = 0, kGray = 1, kARGB = 2, kFloat = 3 };
  enum Mode : std::int32_t { kNormal = 0, kFrameStrip = 1, kMask = 2, kHidden = 3 };

  GImage();
  GImage(const GImage& o);
  GImage& operator=(const GImage& o) = delete;
  ~GImage() override;

  // Start and shutdown of the image layer: the channel table to identity
  // and the live flag set; the cache purged of every image and the flag
  // cleared.
  static void InitChannelTable();
  static void ShutdownCache();

  // --- creation by name ---
  // The image of a resource name: from the cache, else decoded from the
  // resource the lookup finds, toned, named and cached. Throws GResException
  // ("GImage::Create inName was NULL." for a null name, else the name) when
  // there is none or it cannot be decoded.
  static GRP<GImage> Create(const char* name, std::int32_t flags = 0);
  // The same for a resource in hand; null when it cannot be decoded.
  static GRP<GImage> CreateFromResource(const class GResFormat* resource, std::int32_t flags = 0);
  // 1 and the image when the cache has it (or loads it from a registered file).
  static std::int32_t FindCached(const std::string& name, GRP<GImage>& out);
  // Decodes encoded picture bytes through the installed decoder, then finds
  // a frame strip in it; null when the bytes cannot be decoded.
  static GRP<GImage> Decode(const std::uint8_t* bytes, std::uint32_t size, std::int32_t flags);
  // A hue-shifted variant cached under the source's name, "_" and the
  // suffix (when one is given); the cached one when it exists.
  static GRP<GImage> CreateHueShifted(const GRP<GImage>& source, std::int32_t hue,
                                      const char* suffix);
  // Frame-strip detection on a colour image whose top-left pixel is the
  // key colour: markers in row 1 and column 1 give the cell grid.
  void DetectFrameStrip();

  // The factory under every creator: formats 1 and 2 bottom-up, 3 top-down
  // (its width and height taken as absolute values); null for any other
  // format, a size too large for the 32-bit byte count, or no memory.
  static GRP<GImage> CreateFromDesc(const GImageDesc& desc);
  static GRP<GImage> CreateBlank(std::int32_t width, std::int32_t height, std::int32_t format);
  static GRP<GImage> CreateSized(const GGeoRect<SInt32>& r, std::int32_t format);
  static GRP<GImage> CreateCompatible(const GRP<GImage>& source);
  static GRP<GImage> CreateMask(std::int32_t width, std::int32_t height, std::int32_t format);

  virtual std::uint32_t GetTag() const { return kTag; }
  virtual std::int32_t GetVersion() const { return kVersion; }
  // Formats 1 and 2 get their buffer filled with 0, others with 0xFF.
  virtual int AllocateStorage();
  virtual void ReleaseStorage();
  // The platform's image over the pixels, when the platform layer made one
  // (installed by the platform graphics layer); rows are bottom-up whenever
  // the image is of format 1 or 2, with or without it.
  virtual const void* GetPlatformImage() const { return platformImage_; }
  void SetPlatformImage(const void* p) { platformImage_ = p; }
  bool IsBottomUp() const { return bottomUp_; }

  int AllocatePixels();
  void Reset();

  void SetSourceRect(const GGeoRect<SInt32>& r);
  int SetFrame(std::int32_t column, std::int32_t row);
  GGeoRect<SInt32> FrameCell(std::int32_t column, std::int32_t row) const;

  std::uint8_t* GetPixelAddress(std::int32_t x, std::int32_t y) const;
  int GetPixel(std::int32_t x, std::int32_t y, GColor& out) const;
  void Fill(UInt32 colour, std::int32_t mask);

  void AssignFrom(const GImage* source);
  using GDrawStyle::Assign;
  void Assign(const GRP<GImage>& source) { AssignFrom(source.get()); }

  // --- buffer operations on the pixel memory, rows counted from the first
  // pixel. Selectors: 1 red, 2 green, 4 blue, 7 the three colours (three
  // bytes a pixel from buffer offset 1), 8 alpha, 15 whole pixels, 16 raw
  // bytes. False (nothing moved) without pixels or buffer, for a row or
  // column outside the image or an unknown selector; spans are clipped.
  static bool GetRowBytes(const GImage* image, std::int32_t x, std::int32_t y, std::uint8_t* buffer,
                          std::int32_t count);
  static bool GetColumnBytes(const GImage* image, std::int32_t x, std::int32_t y,
                             std::uint8_t* buffer, std::int32_t count);
  static bool GetRowChannel(const GImage* image, std::int32_t x, std::int32_t y,
                            std::uint8_t* buffer, std::int32_t count, std::int32_t selector);
  static bool SetRowChannel(GImage* image, std::int32_t x, std::int32_t y,
                            const std::uint8_t* buffer, std::int32_t count, std::int32_t selector);
  static bool GetColumnChannel(const GImage* image, std::int32_t x, std::int32_t y,
                               std::uint8_t* buffer, std::int32_t count, std::int32_t selector);
  static bool SetColumnChannel(GImage* image, std::int32_t x, std::int32_t y,
                               const std::uint8_t* buffer, std::int32_t count,
                               std::int32_t selector);
  static void FlipHorizontal(GImage* image);
  static void FlipVertical(GImage* image);
  // False when refused: a quarter turn in place of an image that is not
  // square or whose rows are padded, or no memory for the result.
  static bool Rotate(GImage* image, GFloat32 angle, bool inPlace);
  static void MakeGray(GImage* image);
  static GFloat32 ScaleAlpha(GImage* image, GFloat32 factor);
  static void ApplyToneTable(GImage* image, const std::uint8_t* table);
  static void SetToneTable(const std::uint8_t* table);
  static void AdjustBias(GImage* image, GFloat32 parameter);
  static void AdjustGain(GImage* image, GFloat32 parameter);
  static void AdjustGainClamped(GImage* image, GFloat32 parameter);
  // Radii beyond the larger image side blur no further and are cut to it.
  static void Blur(GImage* image, GFloat32 radius, std::int32_t selector);

  // The drawable's record, then the "IMAG" fields and the pixels.
  void Write(GStream& s) const;
  void Read(GStream& s);

  // Placing the image moves its box; drawing asks the port to copy it in
  // (images in mode 3 are never drawn).
  void SetPositionHook(GGeoPoint<GFloat32> p) override;
  void DrawBody(GPort* port) override;
  GImage* AsImage() override { return this; }
  // Through the transfer object, at the image's position truncated: the
  // selected cell of a frame strip, else the whole image; nothing in mode 3.
  void DrawInto(const GRP<GImage>& target);
  void DrawPartInto(const GRP<GImage>& target, SInt32 x, SInt32 y, SInt32 sourceX, SInt32 sourceY,
                    SInt32 w, SInt32 h);

  // The paint under which this image is drawn into another.
  GPaint& Paint() { return GFillStyle::blend; }
  const GRP<GImageTransfer>& Blitter() const { return blitter; }

  std::int32_t reserved = 0;
  std::int32_t format = 0;
  std::int32_t mode = 0;
  UInt32 byteSize = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytesPerPixel = 0;
  std::int32_t bitsPerPixel = 0;
  std::int32_t rowPadding = 0;
  std::int32_t rowBytes = 0;
  std::uint8_t* pixels = nullptr;
  GGeoRect<SInt32> sourceRect;
  UInt32 keyColour = kDefaultKeyColour;
  std::int32_t frameColumn = 0;
  std::int32_t frameRow = 0;
  std::int32_t frameCountX = 0;
  std::int32_t frameCountY = 0;
  std::int32_t frameWidth = 0;
  std::int32_t frameHeight = 0;
  // The key colour as a colour: frame-strip separators, the colour the tone
  // table and rotations leave alone, and the tint a mask image draws in.
  GColor Tint() const { return GColor::FromWord(keyColour); }
  void SetTint(const GColor& c) { keyColour = c.Word(); }
  // What a transfer into this image may touch; the whole image after
  // creation.
  GGeoRect<SInt32> clipRect;
  GRP<GImageTransfer> blitter;

 private:
  // Sets the size fields from width, height and bits per pixel; false when
  // the byte count does not fit 31 bits.
  bool SetGeometry(std::int32_t w, std::int32_t h, std::int32_t bits);
  std::unique_ptr<std::uint8_t[]> owned_;
  UInt32 ownedSize_ = 0;
  bool bottomUp_ = false;
  const void* platformImage_ = nullptr;
};

// The process's channel table: identity after the framework starts; decoded
// pictures have their red, green and blue looked up in it.
std::array<std::uint8_t, 256>& ImageChannelTable();
void InitImageChannelTable();
bool ImageFrameworkLive();
void SetImageFrameworkLive(bool live);

}  // namespace pdx::guikit

namespace pdx::guikit {

class GResFormat;

// The seams of creation by name. The resource lookup is installed by the
// platform layer's bundle registry (over the resource plug-ins'
// `GetRessource`); the decoder by the platform image layer (its PNG reader:
// bytes in, a colour image in the framework's layout out).
using GImageResourceLookup = const GResFormat* (*)(const char* name);
using GImageDecoder = GRP<GImage> (*)(const std::uint8_t* bytes, std::uint32_t size);
void SetImageResourceLookup(GImageResourceLookup lookup);
void SetImageDecoder(GImageDecoder decoder);

}  // namespace pdx::guikit
