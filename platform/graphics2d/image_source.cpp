#include "graphics2d/image_source.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "graphics2d/image_bridge.h"

namespace pdx::graphics2d {

std::unique_ptr<ImageSource> ImageSource::CreateWithPath(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  return FromBytes(file.readAll());
}

std::unique_ptr<ImageSource> ImageSource::CreateWithData(std::span<const std::uint8_t> bytes) {
  return FromBytes(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size())));
}

std::unique_ptr<ImageSource> ImageSource::FromBytes(QByteArray bytes) {
  if (bytes.isEmpty()) return nullptr;
  std::unique_ptr<ImageSource> source(new ImageSource(std::move(bytes)));
  QBuffer buffer(&source->bytes_);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead()) return nullptr;
  // Readers that cannot count the images of a file say 0: one image.
  source->count_ = std::max(reader.imageCount(), 1);
  return source;
}

std::optional<Image> ImageSource::ImageAtIndex(int index) const {
  if (index < 0 || index >= count_) return std::nullopt;
  QByteArray bytes = bytes_;  // shared, not copied
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (index > 0 && !reader.jumpToImage(index)) return std::nullopt;
  QImage image;
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  return FromQImage(image);
}

}  // namespace pdx::graphics2d
