#include "core/view_desc.h"

namespace pdx::guikit {
namespace {
// 32-bit sums wrap as the record's integers do, without undefined overflow.
GFloat32 Sum(std::int32_t a, std::int32_t b) {
  return static_cast<GFloat32>(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)));
}
GFloat32 F(std::int32_t v) {
  return static_cast<GFloat32>(v);
}
}  // namespace

void GViewDesc::SetFull(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int32_t contentWidth, std::int32_t contentHeight,
                        std::int32_t shown, std::int32_t enabled, std::int32_t left,
                        std::int32_t top, std::int32_t right, std::int32_t bottom) {
  m_ID = id;
  m_Frame = GGeoRect<GFloat32>(F(x), F(y), Sum(x, width), Sum(y, height));
  m_Offset = GGeoPoint<GFloat32>(0.0f, 0.0f);
  m_Size = GGeoPoint<GFloat32>(F(contentWidth), F(contentHeight));
  m_Size1 = m_Size2 = m_DefaultSize = GGeoPoint<GFloat32>(F(width), F(height));
  m_Margin1 = m_Margin2 = GGeoPoint<GFloat32>(0.0f, 0.0f);
  m_EdgeLeft = left;
  m_EdgeTop = top;
  m_EdgeRight = right;
  m_EdgeBottom = bottom;
  m_Shown = shown;
  m_Enabled = enabled;
  m_Kind = (left != 0 || top != 0 || right != 0 || bottom != 0) ? 2 : 0;
}

void GViewDesc::Set(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, std::int32_t shown, std::int32_t enabled,
                    std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  SetFull(id, x, y, width, height, width, height, shown, enabled, left, top, right, bottom);
}

}  // namespace pdx::guikit
