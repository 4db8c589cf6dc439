// Drawing calls the view code calls by name, over graphics2d::Context (the
// context is passed: there is no implicit current context here).
#pragma once

#include "graphics2d/context.h"

namespace pdx {

using NSCompositingOperation = int;

inline void NSFrameRectWithWidthUsingOperation(graphics2d::Context& ctx, const graphics2d::Rect& r,
                                               double width, NSCompositingOperation op) {
  ctx.FrameRect(r, width, static_cast<graphics2d::CompositeOperation>(op));
}

}  // namespace pdx
