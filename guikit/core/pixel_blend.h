// The per-pixel combine operations of the software renderer: one source
// colour (or gray value) with one image pixel under a paint record, for the
// 34 combine kinds and the channel masks 15 (all), 7 (colour) and 8 (alpha);
// and the row forms that the image transfers blend whole runs with.
#pragma once

#include <cstdint>
#include <span>

#include "core/color.h"
#include "core/paint.h"

namespace pdx::guikit {

// out and back may be the same pixel (the framework always passes it so).
void BlendPixel(GPaint& paint, GColor* out, const GColor* back, const GColor* source,
                std::int32_t x, std::int32_t y);
void BlendGrayPixel(GPaint& paint, std::uint8_t* out, const std::uint8_t* back,
                    const std::uint8_t* source, std::int32_t x, std::int32_t y);
void BlendColorIntoGray(GPaint& paint, std::uint8_t* out, const std::uint8_t* back,
                        const GColor* source, std::int32_t x, std::int32_t y);
void BlendGrayIntoColor(GPaint& paint, GColor* out, const GColor* back, const std::uint8_t* source,
                        std::int32_t x, std::int32_t y);

// Row blending: count pixels of out, back and source; x counts from 0 in
// each run, y is the row handed to the span notification. The spans must
// hold count pixels each.
void BlendColorRow(GPaint& paint, GColor* out, const GColor* back, const GColor* source,
                   std::int32_t count, std::int32_t y);
void BlendGrayRow(GPaint& paint, std::uint8_t* out, const std::uint8_t* back,
                  const std::uint8_t* source, std::int32_t count, std::int32_t y);
void BlendGrayIntoColorRow(GPaint& paint, GColor* out, const GColor* back,
                           const std::uint8_t* source, std::int32_t count, std::int32_t y);
void BlendColorIntoGrayRow(GPaint& paint, std::uint8_t* out, const std::uint8_t* back,
                           const GColor* source, std::int32_t count, std::int32_t y);

}  // namespace pdx::guikit
