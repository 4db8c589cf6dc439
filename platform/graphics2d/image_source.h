// Image sources: an image file (or its bytes in memory) that holds one or
// more images, decoded on request into framework images. The formats are
// those the window system's image readers know (PNG, JPEG, GIF, BMP, ICO
// and what its plug-ins add). A file that is not an image, is empty or
// cannot be read gives no source; decoding refuses images beyond the
// reader's allocation limit.
#pragma once

#include <QByteArray>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "graphics2d/image.h"

namespace pdx::graphics2d {

class ImageSource {
 public:
  // Nullptr when the file cannot be read or holds no image we can decode.
  static std::unique_ptr<ImageSource> CreateWithPath(const std::string& path);
  static std::unique_ptr<ImageSource> CreateWithData(std::span<const std::uint8_t> bytes);

  // Number of images (1 for single-image formats).
  int Count() const { return count_; }
  // Image `index` (0-based) as a framework image; nothing for an index out
  // of range or an image that does not decode.
  std::optional<Image> ImageAtIndex(int index) const;

 private:
  explicit ImageSource(QByteArray bytes) : bytes_(std::move(bytes)) {}
  static std::unique_ptr<ImageSource> FromBytes(QByteArray bytes);
  QByteArray bytes_;
  int count_ = 0;
};

}  // namespace pdx::graphics2d
