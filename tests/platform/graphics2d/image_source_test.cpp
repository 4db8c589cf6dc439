#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "graphics2d/compat/image_source.h"
#include "graphics2d/image_source.h"

namespace pdx::graphics2d {
namespace {

// A 3 x 2 image: red top-left pixel, the rest half-transparent blue.
QImage Sample() {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(QColor(0, 0, 255, 128));
  image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
  return image;
}

std::vector<std::uint8_t> Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return {bytes.begin(), bytes.end()};
}

std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // One name per process: the sanitizer builds run this test side by side.
  const auto path =
      std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  return path;
}

TEST(ImageSource, FilesAndBytesDecodeIntoFrameworkImages) {
  const auto png = Encoded(Sample(), "PNG");
  const auto path = Write("pdx_image_source_test.png", png);
  std::vector<CGImageSourceRef> sources;
  sources.push_back(ImageSource::CreateWithPath(path.string()));
  sources.push_back(ImageSource::CreateWithData(png));
  sources.push_back(CGImageSourceCreateWithURL("file://" + path.string()));
  for (const auto& source : sources) {
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Count(), 1);
    EXPECT_EQ(CGImageSourceGetCount(source), 1u);
    const auto image = CGImageSourceCreateImageAtIndex(source, 0);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Width(), 3);
    ASSERT_EQ(image->Height(), 2);
    // Rows bottom-up: the top-left pixel is in the last row; alpha straight.
    const std::uint8_t* tl = image->PixelAt(0, 1);
    EXPECT_EQ((std::vector<int>{tl[0], tl[1], tl[2], tl[3]}), (std::vector<int>{255, 255, 0, 0}));
    const std::uint8_t* other = image->PixelAt(2, 0);
    EXPECT_EQ(other[0], 128);
    EXPECT_EQ(other[3], 255);
    EXPECT_FALSE(source->ImageAtIndex(1));
    EXPECT_FALSE(source->ImageAtIndex(-1));
  }
  std::filesystem::remove(path);
}

TEST(ImageSource, WhatIsNotAnImageGivesNoSource) {
  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'};
  EXPECT_FALSE(ImageSource::CreateWithData(garbage));
  EXPECT_FALSE(ImageSource::CreateWithData({}));
  EXPECT_FALSE(ImageSource::CreateWithPath("/nonexistent/pdx/image.png"));
  const auto empty = Write("pdx_image_source_empty.png", {});
  EXPECT_FALSE(ImageSource::CreateWithPath(empty.string()));
  std::filesystem::remove(empty);
  CGImageSourceRef none;
  EXPECT_EQ(CGImageSourceGetCount(none), 0u);
  EXPECT_FALSE(CGImageSourceCreateImageAtIndex(none, 0));

  // A PNG cut short is recognised but does not decode.
  auto png = Encoded(Sample(), "PNG");
  png.resize(png.size() / 2);
  if (auto source = ImageSource::CreateWithData(png)) {
    EXPECT_FALSE(source->ImageAtIndex(0));
  }
}

}  // namespace
}  // namespace pdx::graphics2d
