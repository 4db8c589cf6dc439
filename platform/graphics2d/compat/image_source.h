// The image-source calls the image loading code calls by name, over
// graphics2d/image_source.h. Ownership is explicit: sources and images come
// back as owners, not as references to release.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "graphics2d/image_source.h"

namespace pdx {

using CGImageSourceRef = std::unique_ptr<graphics2d::ImageSource>;

// A file URL ("file:///path") or a plain path.
inline CGImageSourceRef CGImageSourceCreateWithURL(std::string_view url) {
  constexpr std::string_view kFileScheme = "file://";
  if (url.substr(0, kFileScheme.size()) == kFileScheme) url.remove_prefix(kFileScheme.size());
  return graphics2d::ImageSource::CreateWithPath(std::string(url));
}
inline CGImageSourceRef CGImageSourceCreateWithData(std::span<const std::uint8_t> bytes) {
  return graphics2d::ImageSource::CreateWithData(bytes);
}
inline std::size_t CGImageSourceGetCount(const CGImageSourceRef& source) {
  return source ? static_cast<std::size_t>(source->Count()) : 0;
}
inline std::optional<graphics2d::Image> CGImageSourceCreateImageAtIndex(
    const CGImageSourceRef& source, std::size_t index) {
  if (!source || index >= static_cast<std::size_t>(source->Count())) return std::nullopt;
  return source->ImageAtIndex(static_cast<int>(index));
}

}  // namespace pdx
