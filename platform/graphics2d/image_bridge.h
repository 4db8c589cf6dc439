// The bridge between framework images (A,R,G,B straight alpha, rows
// bottom-up) and Qt images. Toward a window or a cursor it swizzles,
// premultiplies and flips into a premultiplied top-down QImage; back from a
// drawing it does the reverse. Bad geometry is refused, never read past:
// an empty image, row bytes below four times the width, or fewer bytes than
// the rows claim.
#pragma once

#include <QImage>
#include <optional>

#include "graphics2d/image.h"

namespace pdx::graphics2d {

enum class BridgeError {
  kNone = 0,
  kEmpty,             // width or height not positive
  kRowBytesTooSmall,  // bytes_per_row below width * 4
  kTooFewBytes,       // the span is shorter than bytes_per_row * height
};

const char* BridgeErrorText(BridgeError error);

// Checks an image's geometry without converting it.
BridgeError CheckImageBytes(const ImageBytes& image);

// A premultiplied ARGB32 QImage, top row first, for a window or cursor.
std::optional<QImage> ToWindowImage(const ImageBytes& image, BridgeError* error = nullptr);

// A framework image from any QImage (converted to straight alpha, flipped to
// rows bottom-up).
Image FromQImage(const QImage& image);

}  // namespace pdx::graphics2d
