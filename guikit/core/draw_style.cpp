#include "core/draw_style.h"

#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "core/stream.h"

namespace pdx::guikit {
namespace {

// A destroyed style's paint no longer points at its function.
void ClearCallback(GPaint& p) {
  p.callback = nullptr;
  p.callbackData = 0;
}

// The line, fill and text records: version 2, or version 1 with one more
// number before the fields that nothing uses.
void ReadPartHeader(GStream& s, std::uint32_t tag) {
  const std::int32_t version = ReadRecordHeader(s, tag);
  if (version == 1) {
    ReadInt32(s);
    return;
  }
  GThrowIf(version != 2);
}

}  // namespace

GStrokeStyle::~GStrokeStyle() {
  ClearCallback(blend);
}

void GStrokeStyle::Assign(const GStrokeStyle& o) {
  color = o.color;
  lineStyle = o.lineStyle;
  blend = o.blend;
  pattern = o.pattern;
  width = o.width;
}

void GStrokeStyle::Write(GStream& s) const {
  WriteRecordHeader(s, kTag, 2);
  WriteColor(s, color);
  WriteUInt32(s, lineStyle);
  blend.Write(s);
  WriteFloat32(s, width);
}

void GStrokeStyle::Read(GStream& s) {
  ReadPartHeader(s, kTag);
  ReadColor(s, color);
  lineStyle = ReadUInt32(s);
  blend.Read(s);
  width = ReadFloat32(s);
  GThrowIfStreamFailed(s);
}

GFillStyle::~GFillStyle() {
  ClearCallback(blend);
}

void GFillStyle::Assign(const GFillStyle& o) {
  color = o.color;
  fillMode = o.fillMode;
  blend = o.blend;
  pattern = o.pattern;
}

void GFillStyle::Write(GStream& s) const {
  WriteRecordHeader(s, kTag, 2);
  WriteColor(s, color);
  WriteUInt32(s, fillMode);
  blend.Write(s);
}

void GFillStyle::Read(GStream& s) {
  ReadPartHeader(s, kTag);
  ReadColor(s, color);
  fillMode = ReadUInt32(s);
  blend.Read(s);
  GThrowIfStreamFailed(s);
}

void GFontStyle::Assign(const GFontStyle& o) {
  color = o.color;
  secondColor = o.secondColor;
  fontWord = o.fontWord;
  styleWord = o.styleWord;
  size = o.size;
}

void GFontStyle::Write(GStream& s) const {
  WriteRecordHeader(s, kTag, 2);
  WriteColor(s, color);
  WriteColor(s, secondColor);
  WriteUInt32(s, fontWord);
  WriteUInt32(s, styleWord);
  WriteFloat32(s, size);
}

void GFontStyle::Read(GStream& s) {
  ReadPartHeader(s, kTag);
  ReadColor(s, color);
  ReadColor(s, secondColor);
  fontWord = ReadUInt32(s);
  styleWord = ReadUInt32(s);
  size = ReadFloat32(s);
  GThrowIfStreamFailed(s);
}

void GNameStyle::Write(GStream& s) const {
  WriteRecordHeader(s, kTag, 1);
  WriteString(s, name);
}

void GNameStyle::Read(GStream& s) {
  GThrowIf(ReadRecordHeader(s, kTag) != 1);
  ReadString(s, name);
  GThrowIfStreamFailed(s);
}

void GDrawStyle::Assign(const GDrawStyle& o) {
  GStrokeStyle::Assign(o);
  GFillStyle::Assign(o);
  GFontStyle::Assign(o);
  GNameStyle::Assign(o);
}

void GDrawStyle::Write(GStream& s) const {
  GStrokeStyle::Write(s);
  GFillStyle::Write(s);
  GFontStyle::Write(s);
  GNameStyle::Write(s);
}

void GDrawStyle::Read(GStream& s) {
  GStrokeStyle::Read(s);
  GFillStyle::Read(s);
  GFontStyle::Read(s);
  GNameStyle::Read(s);
}

const GStrokeStyle& DefaultStrokeStyle() {
  static const GStrokeStyle s;
  return s;
}
const GFillStyle& DefaultFillStyle() {
  static const GFillStyle s;
  return s;
}
const GFontStyle& DefaultFontStyle() {
  static const GFontStyle s;
  return s;
}

}  // namespace pdx::guikit
