#include "graphics2d/image_bridge.h"

#include <cstring>

namespace pdx::graphics2d {

const char* BridgeErrorText(BridgeError error) {
  switch (error) {
    case BridgeError::kNone:
      return "no error";
    case BridgeError::kEmpty:
      return "the image has no pixels";
    case BridgeError::kRowBytesTooSmall:
      return "row bytes are below the image width";
    case BridgeError::kTooFewBytes:
      return "the image has fewer bytes than its rows claim";
  }
  return "unknown error";
}

BridgeError CheckImageBytes(const ImageBytes& image) {
  if (image.width <= 0 || image.height <= 0) return BridgeError::kEmpty;
  if (image.width > (1 << 28) / 4 || image.bytes_per_row < image.width * 4)
    return BridgeError::kRowBytesTooSmall;
  if (image.bytes.size() < static_cast<std::size_t>(image.bytes_per_row) * image.height)
    return BridgeError::kTooFewBytes;
  return BridgeError::kNone;
}

std::optional<QImage> ToWindowImage(const ImageBytes& image, BridgeError* error) {
  const BridgeError e = CheckImageBytes(image);
  if (error) *error = e;
  if (e != BridgeError::kNone) return std::nullopt;
  QImage out(image.width, image.height, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) {
    if (error) *error = BridgeError::kEmpty;
    return std::nullopt;
  }
  for (int row = 0; row < image.height; ++row) {
    // Framework row 0 is the bottom row of the picture.
    const std::uint8_t* src =
        image.bytes.data() + static_cast<std::size_t>(image.height - 1 - row) * image.bytes_per_row;
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(row));
    for (int x = 0; x < image.width; ++x, src += 4) {
      const unsigned a = src[0];
      if (a == 255) {
        dst[x] = qRgba(src[1], src[2], src[3], 255);
      } else {
        // Rounded premultiplication: c * a / 255.
        auto pm = [a](unsigned c) {
          const unsigned t = c * a + 128;
          return (t + (t >> 8)) >> 8;
        };
        dst[x] = qRgba(static_cast<int>(pm(src[1])), static_cast<int>(pm(src[2])),
                       static_cast<int>(pm(src[3])), static_cast<int>(a));
      }
    }
  }
  return out;
}

Image FromQImage(const QImage& image) {
  if (image.isNull()) return {};
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  Image out(straight.width(), straight.height());
  for (int row = 0; row < straight.height(); ++row) {
    const auto* src = reinterpret_cast<const QRgb*>(straight.constScanLine(row));
    for (int x = 0; x < straight.width(); ++x) {
      const QRgb p = src[x];
      out.SetPixel(x, straight.height() - 1 - row, static_cast<std::uint8_t>(qAlpha(p)),
                   static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                   static_cast<std::uint8_t>(qBlue(p)));
    }
  }
  return out;
}

}  // namespace pdx::graphics2d
