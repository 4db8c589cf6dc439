// GViewDesc: the view description record from which every view is built.
// The creator fills it on its stack with Set or SetFull and passes it to
// the view's constructor, which copies what it needs.
#pragma once

#include <cstdint>
#include <string>

#include "core/geometry.h"

namespace pdx::guikit {

struct GViewDesc {
  std::int32_t m_ID = 0;
  std::int32_t m_Kind = 0;  // 2 when any edge switch is set, else 0
  GGeoRect<GFloat32> m_Frame;
  GGeoPoint<GFloat32> m_Offset;  // the view's scroll point
  GGeoPoint<GFloat32> m_Size;    // content size
  std::string m_Name;
  GGeoPoint<GFloat32> m_Size1;        // minimum size
  GGeoPoint<GFloat32> m_Size2;        // preferred size
  GGeoPoint<GFloat32> m_DefaultSize;  // maximum size; the frame of an empty-frame view
  GGeoPoint<GFloat32> m_Margin1;      // added to every size query
  GGeoPoint<GFloat32> m_Margin2;
  std::int32_t m_EdgeLeft = 0;
  std::int32_t m_EdgeTop = 0;
  std::int32_t m_EdgeRight = 0;
  std::int32_t m_EdgeBottom = 0;
  std::int32_t m_Shown = 0;
  std::int32_t m_Enabled = 0;

  // Every field but the name, from integers (sums formed in 32 bits).
  void SetFull(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height, std::int32_t contentWidth, std::int32_t contentHeight,
               std::int32_t shown, std::int32_t enabled, std::int32_t left, std::int32_t top,
               std::int32_t right, std::int32_t bottom);
  // SetFull with the content size equal to the size.
  void Set(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
           std::int32_t shown, std::int32_t enabled, std::int32_t left, std::int32_t top,
           std::int32_t right, std::int32_t bottom);
};

}  // namespace pdx::guikit
