#include "core/font_registry.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/bitmap_font.h"
#include "core/memory_stream.h"
#include "core/port.h"
#include "core/type1_font.h"

namespace pdx::guikit {

namespace {

std::unique_ptr<GFontRegistry>& Holder() {
  static std::unique_ptr<GFontRegistry> holder;
  return holder;
}

GRP<GFont> LookupHook(std::uint32_t id) {
  return GFontRegistry::FindFontByID(static_cast<std::int32_t>(id));
}

}  // namespace

GFontRegistry::~GFontRegistry() {
  // One release per font, in ascending ID order.
  for (auto& [id, font] : fonts_) font = GRP<GFont>();
}

GFontRegistry* GFontRegistry::Instance() {
  auto& holder = Holder();
  if (!holder) holder.reset(new (std::nothrow) GFontRegistry);
  return holder.get();
}

bool GFontRegistry::InitFontRegistry() {
  SetFontLookup(&LookupHook);
  return Instance() != nullptr;
}

void GFontRegistry::ClearFontRegistry() {
  Holder().reset();
}

std::int32_t GFontRegistry::NewFontID(bool platform) {
  return platform ? --lastNegative_ : ++lastPositive_;
}

GRP<GFont> GFontRegistry::FindFontByID(std::int32_t id) {
  GFontRegistry* r = Instance();
  if (!r) return {};
  auto it = r->fonts_.find(id);
  return it == r->fonts_.end() ? GRP<GFont>() : it->second;
}

GRP<GFont> GFontRegistry::FindFontByName(const char* name) {
  GFontRegistry* r = Instance();
  if (!r || !name) return {};
  for (const auto& [id, font] : r->fonts_) {
    if (font && std::strcmp(font->name.c_str(), name) == 0) return font;
  }
  return {};
}

GRP<GFont> GFontRegistry::FindFontByDescription(const GFontDescription& desc) {
  GFontRegistry* r = Instance();
  if (!r) return {};
  // Only the size is compared (a 16-bit size in the description).
  const float size = static_cast<float>(static_cast<std::int16_t>(desc.size));
  for (const auto& [id, font] : r->fonts_) {
    if (font && font->GFontStyle::size == size) return font;
  }
  return {};
}

GFont* GFontRegistry::CreateFont(std::int32_t kind) {
  switch (kind) {
    case kType1:
      return new (std::nothrow) GType1Font;
    case kBitmap:
      return new (std::nothrow) GBitmapFont;
    default:
      return nullptr;
  }
}

GRP<GFont> GFontRegistry::CreatePlatformFont(const GFontDescription& desc) {
  GRP<GFont> font = GPlatformFont::Create(desc);
  // The font keeps the description's whole size, by which it is found.
  if (font) font->GFontStyle::size = static_cast<float>(static_cast<std::int16_t>(desc.size));
  return font;
}

GRP<GFont> GFontRegistry::LoadResourceFont(const GResFormat* record, std::int32_t& id) {
  if (!record || record->GetKind() != kResKindFont) return {};
  std::int32_t kind = 0;
  if (record->GetFormat() == kResFormatType1)
    kind = kType1;
  else if (record->GetFormat() == kResFormatBitmap)
    kind = kBitmap;
  else
    return {};
  id = 0;
  GFontRegistry* r = Instance();
  if (!r) return {};
  if (GRP<GFont> found = FindFontByName(record->GetName())) {
    id = static_cast<std::int32_t>(found->fontWord);
    return found;
  }
  GFont* raw = CreateFont(kind);
  if (!raw) return {};
  GRP<GFont> font(raw);  // deletes the font on every failure below
  try {
    GMemoryStream s(record->GetData(), record->GetSize(), GMemoryStream::kLittleEndian);
    if (!font->Read(s)) return {};
  } catch (...) {
    return {};
  }
  font->name = record->GetName();
  font->kind = kind;
  font->SetFontWord(static_cast<std::uint32_t>(r->NewFontID(false)));
  r->fonts_.emplace(static_cast<std::int32_t>(font->fontWord), font);
  id = static_cast<std::int32_t>(font->fontWord);
  return font;
}

bool GFontRegistry::LoadPlatformFont(const GFontDescription& desc, std::int32_t& id) {
  id = 0;
  GFontRegistry* r = Instance();
  if (!r) return false;
  if (GRP<GFont> found = FindFontByDescription(desc)) {
    id = static_cast<std::int32_t>(found->fontWord);
    return true;
  }
  GRP<GFont> font = CreatePlatformFont(desc);
  if (!font) return false;
  font->SetFontWord(static_cast<std::uint32_t>(r->NewFontID(true)));
  r->fonts_.emplace(static_cast<std::int32_t>(font->fontWord), font);
  id = static_cast<std::int32_t>(font->fontWord);
  return true;
}

}  // namespace pdx::guikit
