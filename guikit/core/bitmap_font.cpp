#include "core/bitmap_font.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/port.h"
#include "core/stream.h"

namespace pdx::guikit {

namespace {

constexpr std::uint32_t kFontTag = 0x464F4E54;  // "FONT"
constexpr std::int32_t kFontVersion = 1;
// Bytes of one glyph record.
constexpr std::uint32_t kGlyphBytes = 7 * 4;

std::int32_t KeyOf(float size) {
  return static_cast<std::int32_t>(std::floor(size + 0.5f));
}

// Toward zero, with values from a damaged record held to a range the
// port's arithmetic cannot overflow (and NaN as 0).
SInt32 Trunc(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<SInt32>(std::clamp(v, -1.0e6f, 1.0e6f));
}

}  // namespace

void WriteFontRecord(GStream& s, const GFont& font) {
  static_cast<const GDrawStyle&>(font).Write(s);
  WriteRecordHeader(s, kFontTag, kFontVersion);
}

void ReadFontRecord(GStream& s, GFont& font) {
  static_cast<GDrawStyle&>(font).Read(s);
  GThrowIf(ReadRecordHeader(s, kFontTag) != kFontVersion);
}

const GBitmapStrike* GBitmapFont::FindStrike(float size) const {
  if (!std::isfinite(size)) return nullptr;
  std::int32_t key = KeyOf(std::min(size, 1e6f));
  while (key >= 1) {
    auto it = strikes.find(key);
    if (it != strikes.end()) return it->second.image ? &it->second : nullptr;
    --key;
  }
  return nullptr;
}

bool GBitmapFont::SizeChanged() {
  const std::int32_t key = KeyOf(size);
  if (strikes.count(key)) return true;
  if (sizeList.empty()) {
    for (const auto& [k, strike] : strikes) sizeList.push_back(k);
    std::sort(sizeList.begin(), sizeList.end());
  }
  if (sizeList.empty()) return true;
  if (sizeList.front() >= key) {
    size = static_cast<float>(sizeList.front());
  } else if (sizeList.back() <= key) {
    size = static_cast<float>(sizeList.back());
  } else {
    auto it = std::lower_bound(sizeList.begin(), sizeList.end(), key);
    size = static_cast<float>(*(it - 1));
  }
  return true;
}

void GBitmapFont::DrawText(GPort* port, const GGeoPoint<GFloat32>& origin, const char* text) {
  if (!text || !*text || !port) return;
  const GBitmapStrike* strike = FindStrike(size);
  if (!strike) return;
  strike->image->SetTint(GFontStyle::color);
  float pen = origin.x;
  const SInt32 row = Trunc(origin.y);
  pen += strike->glyphs[static_cast<unsigned char>(text[0])].preSpace;
  for (const char* c = text; *c; ++c) {
    const GBitmapGlyph& g = strike->glyphs[static_cast<unsigned char>(*c)];
    const float x = pen + g.preSpace;
    port->CopyImageRect(strike->image.get(), Trunc(x), row, Trunc(g.cell.left), Trunc(g.cell.top),
                        Trunc(g.cell.right - g.cell.left), Trunc(g.cell.bottom - g.cell.top));
    pen = x + g.bodyWidth + g.postSpace;
  }
}

bool GBitmapFont::MeasureText(const char* text, GGeoPoint<GFloat32>* out, float pixelSize) {
  if (!text || !*text || !out) return false;
  const GBitmapStrike* strike = FindStrike(pixelSize != 0 ? pixelSize : size);
  if (!strike) return false;
  GGeoPoint<GFloat32> p{0, 0};
  p.x += strike->glyphs[static_cast<unsigned char>(text[0])].preSpace;
  for (const char* c = text; *c; ++c) {
    const GBitmapGlyph& g = strike->glyphs[static_cast<unsigned char>(*c)];
    p.x += g.Advance();
    p.y = std::max(p.y, g.cell.bottom);
  }
  *out = p;
  return true;
}

bool GBitmapFont::Read(GStream& s) {
  ReadFontRecord(s, *this);
  std::uint32_t tag = 0;
  GThrowIf(!s.ReadInt(&tag, 4));
  GThrowIf(tag != kTag);
  std::int32_t version = 0;
  GThrowIf(!s.ReadInt(&version, 4));
  GThrowIf(version != kVersion);
  std::uint32_t count = 0;
  GThrowIf(!s.ReadInt(&count, 4));
  for (std::uint32_t i = 0; i < count; ++i) {
    // A strike needs at least its key, metrics and code range.
    GThrowIf(s.GetSize() - s.GetPosition() < 7 * 4);
    std::int32_t key = 0;
    s.ReadInt(&key, 4);
    GBitmapStrike strike;
    for (float& m : strike.metrics) s.ReadFloat(&m, 4);
    std::uint32_t first = 0, end = 0;
    s.ReadInt(&first, 4);
    GThrowIf(!s.ReadInt(&end, 4));
    GThrowIf(end > 256);
    GThrowIf(first > 255);
    if (first < end) {
      GThrowIf((s.GetSize() - s.GetPosition()) / kGlyphBytes < end - first);
      for (std::uint32_t c = first; c < end; ++c) {
        GBitmapGlyph& g = strike.glyphs[c];
        s.ReadFloat(&g.preSpace, 4);
        s.ReadFloat(&g.bodyWidth, 4);
        s.ReadFloat(&g.postSpace, 4);
        s.ReadFloat(&g.cell.left, 4);
        s.ReadFloat(&g.cell.top, 4);
        s.ReadFloat(&g.cell.right, 4);
        GThrowIf(!s.ReadFloat(&g.cell.bottom, 4));
      }
    }
    strike.image = GImage::CreateBlank(1, 1, 1);
    GThrowIf(!strike.image);
    strike.image->Read(s);
    strikes.emplace(key, std::move(strike));
  }
  return true;
}

void GBitmapFont::Write(GStream& s) const {
  WriteFontRecord(s, *this);
  const std::uint32_t tag = kTag;
  const std::int32_t version = kVersion;
  const auto count = static_cast<std::uint32_t>(strikes.size());
  s.WriteInt(&tag, 4);
  s.WriteInt(&version, 4);
  s.WriteInt(&count, 4);
  for (const auto& [key, strike] : strikes) {
    s.WriteInt(&key, 4);
    for (const float& m : strike.metrics) s.WriteFloat(&m, 4);
    const std::uint32_t first = 0, end = 256;
    s.WriteInt(&first, 4);
    s.WriteInt(&end, 4);
    for (const GBitmapGlyph& g : strike.glyphs) {
      for (const float* f : {&g.preSpace, &g.bodyWidth, &g.postSpace, &g.cell.left, &g.cell.top,
                             &g.cell.right, &g.cell.bottom}) {
        s.WriteFloat(f, 4);
      }
    }
    if (strike.image) strike.image->Write(s);
  }
}

}  // namespace pdx::guikit
