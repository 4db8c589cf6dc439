// libFuzzer entry: arbitrary bytes as a Type 1 font file and as a bitmap
// font record; whatever loads is measured and drawn into a small image.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/bitmap_font.h"
#include "core/image_port.h"
#include "core/memory_stream.h"
#include "core/type1_font.h"

namespace {

void Exercise(pdx::guikit::GFont& font) {
  using namespace pdx::guikit;
  GRP<GImage> img = GImage::CreateBlank(64, 24, GImage::kARGB);
  GRP<GPort> port = GImagePort::Create(img);
  GGeoPoint<GFloat32> size;
  for (float px : {7.0f, 12.0f}) {
    font.SetSize(px);
    font.MeasureText("Ag\202\t", &size, 0);
    font.DrawText(port.get(), {1, 1}, "Ag\202\t");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdx::guikit;
  {
    GRP<GFont> font(new GType1Font);
    GMemoryStream s(data, static_cast<std::uint32_t>(size), GMemoryStream::kLittleEndian);
    if (font->Read(s)) Exercise(*font);
  }
  {
    GRP<GFont> font(new GBitmapFont);
    GMemoryStream s(data, static_cast<std::uint32_t>(size), GMemoryStream::kLittleEndian);
    try {
      if (font->Read(s)) Exercise(*font);
    } catch (const std::exception&) {
      // A refused record: the font keeps what was read before.
      Exercise(*font);
    }
  }
  return 0;
}
