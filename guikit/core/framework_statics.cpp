#include "core/framework_statics.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/angles.h"
#include "core/builtin_resources.h"
#include "core/font_registry.h"
#include "core/polygon_rasterizer.h"
#include "core/time_base.h"

namespace pdx::guikit {

namespace {

// The records that are destroyed first at shutdown: the effect editor's.
constexpr const char* kEditorRecords[] = {"uv_zarn_back_visualeq", "uv_zarn_button_52",
                                          "uv_zarn_button_51", "uv_zarn_back_visualeq_02"};

struct Statics {
  std::vector<std::unique_ptr<GResFormat>> records;
  bool started = false;
};

bool gRandomSeeded = false;

std::unique_ptr<Statics>& Holder() {
  static std::unique_ptr<Statics> holder;
  return holder;
}

std::unique_ptr<GResFormat> MakeRecord(const GBuiltInResource& r) {
  if (r.kind == kResKindFont && r.format == kResFormatBitmap) {
    return std::make_unique<GResFormatFontBitmap>(r.name, r.checksum, r.size, r.data);
  }
  if (r.kind == kResKindFont && r.format == kResFormatType1) {
    return std::make_unique<GResFormatFontTYPE_1>(r.name, r.checksum, r.size, r.data);
  }
  if (r.kind == kResKindImage && r.format == kResFormatPNG) {
    return std::make_unique<GResFormatImagePNG>(r.name, r.checksum, r.size, r.data);
  }
  return std::make_unique<GResFormat>(r.kind, r.format, 0, r.name, r.checksum, r.size, r.data);
}

Statics& Get() {
  auto& h = Holder();
  if (!h) {
    h = std::make_unique<Statics>();
    for (std::size_t i = 0; i < kBuiltInResourceCount; ++i) {
      h->records.push_back(MakeRecord(kBuiltInResources[i]));
    }
  }
  return *h;
}

bool IsEditorRecord(const GResFormat& r) {
  for (const char* name : kEditorRecords) {
    if (std::strcmp(r.GetName(), name) == 0) return true;
  }
  return false;
}

void Destroy(std::unique_ptr<GResFormat>& r) {
  if (!r) return;
  if (GResManager* m = GResManager::Instance()) m->Unregister(r->GetName(), r.get());
  r.reset();
}

}  // namespace

const GResFormat* GetBuiltInResource(const char* name) {
  if (!name) return nullptr;
  for (const auto& r : Get().records) {
    if (r && std::strcmp(r->GetName(), name) == 0) return r.get();
  }
  return nullptr;
}

std::size_t BuiltInResourceCount() {
  return Get().records.size();
}

const GResFormat* BuiltInResourceAt(std::size_t index) {
  Statics& s = Get();
  return index < s.records.size() ? s.records[index].get() : nullptr;
}

std::uint32_t& ViewFrameworkFlags() {
  static std::uint32_t flags = 0;
  return flags;
}

bool StartFrameworkStatics() {
  Statics& s = Get();
  if (!gRandomSeeded) {
    GRandSeed(static_cast<std::int32_t>(GGetMillisecondsSinceStart() / 1000u * 60u +
                                        GGetMillisecondsSinceStart() % 1000u * 60u / 1000u));
    gRandomSeeded = true;
  }
  ViewFrameworkFlags() |= 3u;
  InitRasterizer();
  if (GResManager* m = GResManager::Instance()) {
    for (const auto& r : s.records) m->Register(r->GetName(), r.get());
  }
  GFontRegistry::InitFontRegistry();
  s.started = true;
  std::int32_t id = 0;
  const bool bitmap =
      static_cast<bool>(GFontRegistry::LoadResourceFont(GetBuiltInResource("arial"), id));
  const bool outline =
      static_cast<bool>(GFontRegistry::LoadResourceFont(GetBuiltInResource("u004322t"), id));
  return bitmap && outline;
}

void ShutdownFrameworkStatics() {
  auto& h = Holder();
  if (h) {
    for (auto& r : h->records) {
      if (r && IsEditorRecord(*r)) Destroy(r);
    }
    for (auto it = h->records.rbegin(); it != h->records.rend(); ++it) Destroy(*it);
    h.reset();
  }
  GFontRegistry::ClearFontRegistry();
  FreeRasterizer();
}

}  // namespace pdx::guikit
