// The font corpus (tests/fixtures/fonts): small Type 1 fonts in both
// containers and bitmap font records, replayed through loading, measuring
// and drawing, with deterministic mutations of each (truncations, bit
// flips, words overwritten with telling values), so that a read outside
// the data is caught under the sanitizers. The fuzz target uses the same
// files as its seed corpus.
//
// The fixtures are written by the disabled-by-default writer below:
//   PDX_WRITE_FONT_CORPUS=1 pdx_guikit_core_tests --gtest_filter='FontCorpusWriter.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "core/bitmap_font.h"
#include "core/image_port.h"
#include "core/memory_stream.h"
#include "core/type1_font.h"
#include "core/type1_writer.h"

namespace pdx::guikit {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path CorpusFolder() {
  return fs::path(PDX_SOURCE_DIR) / "tests" / "fixtures" / "fonts";
}

void Exercise(GFont& font) {
  GRP<GImage> img = GImage::CreateBlank(48, 20, GImage::kARGB);
  GRP<GPort> port = GImagePort::Create(img);
  GGeoPoint<GFloat32> size;
  font.SetSize(11);
  font.MeasureText("Ag\202\t", &size, 0);
  font.DrawText(port.get(), {1, 1}, "Ag\202\t");
}

void Replay(const Bytes& data) {
  {
    GRP<GFont> font(new GType1Font);
    GMemoryStream s(data.data(), static_cast<std::uint32_t>(data.size()), 1);
    if (font->Read(s)) Exercise(*font);
  }
  {
    GRP<GFont> font(new GBitmapFont);
    GMemoryStream s(data.data(), static_cast<std::uint32_t>(data.size()), 1);
    try {
      font->Read(s);
    } catch (const std::exception&) {
    }
    Exercise(*font);
  }
}

Bytes SampleType1() {
  type1::Writer w;
  w.subrs.push_back(type1::CharString().N(3).N(0).Op(116).Op(117).Op(117).Op(133).Return());
  w.subrs.push_back(type1::CharString().N(0).N(1).Op(116).Return());
  w.subrs.push_back(type1::CharString().N(0).N(2).Op(116).Return());
  w.subrs.push_back(type1::CharString().Return());
  w.subrs.push_back(type1::CharString().RLine(0, 100).Return());
  type1::CharString a;
  a.Hsbw(20, 640).RMove(0, 0).RLine(600, 0).CallSubr(4).RCurve(0, 100, -100, 200, -300, 300);
  a.ClosePath().EndChar();
  w.glyphs.push_back({"A", a});
  type1::CharString g;
  g.Hsbw(30, 500).RMove(0, -200).CallSubr(1).RMove(50, 0).CallSubr(2);
  for (int i = 0; i < 6; ++i) g.RMove(10, 5).CallSubr(2);
  g.N(50).N(160).N(100).N(0).Op(10).ClosePath().EndChar();
  w.glyphs.push_back({"g", g});
  w.glyphs.push_back(
      {"acute", type1::CharString().Hsbw(0, 300).RMove(0, 600).RLine(100, 100).EndChar()});
  type1::CharString e;
  e.Hsbw(0, 600).N(0).N(100).N(0).N(101).N(194).Op(106);
  w.glyphs.push_back({"eacute", e});
  w.glyphs.push_back({"e", type1::CharString().Hsbw(0, 500).RMove(0, 0).RLine(400, 400).EndChar()});
  return w.Pfb();
}

Bytes ResourceLayout(const Bytes& pfb) {
  // The PFB's segments as resource records (big-endian length with type
  // and zero byte).
  Bytes out;
  std::size_t i = 0;
  while (i + 6 <= pfb.size() && pfb[i] == 0x80 && pfb[i + 1] != 3) {
    const std::uint32_t n = pfb[i + 2] | (pfb[i + 3] << 8) | (pfb[i + 4] << 16) |
                            (static_cast<std::uint32_t>(pfb[i + 5]) << 24);
    const std::uint32_t len = n + 2;
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(len >> s));
    out.push_back(pfb[i + 1]);
    out.push_back(0);
    out.insert(out.end(), pfb.begin() + static_cast<std::ptrdiff_t>(i + 6),
               pfb.begin() + static_cast<std::ptrdiff_t>(i + 6 + n));
    i += 6 + n;
  }
  for (int k = 0; k < 4; ++k) out.push_back(0);
  out.push_back(5);
  out.push_back(0);
  return out;
}

Bytes SampleBitmap() {
  GBitmapFont f;
  GBitmapStrike s;
  s.image = GImage::CreateBlank(12, 6, GImage::kGray);
  for (int c = 32; c < 128; ++c)
    s.glyphs[c] = {
        1, 3, 1, {static_cast<float>(c % 3 * 4), 0, static_cast<float>(c % 3 * 4 + 3), 6}};
  s.metrics[0] = 5;
  f.strikes.emplace(5, s);
  Bytes out(1 << 16);
  GMemoryStream st(out.data(), static_cast<std::uint32_t>(out.size()), 1);
  f.Write(st);
  out.resize(st.GetPosition());
  return out;
}

TEST(FontCorpusWriter, WriteFixtures) {
  if (std::getenv("PDX_WRITE_FONT_CORPUS") == nullptr) {
    GTEST_SKIP() << "set PDX_WRITE_FONT_CORPUS=1 to write the fixtures";
  }
  fs::create_directories(CorpusFolder());
  auto write = [](const char* name, const Bytes& data) {
    std::ofstream out(CorpusFolder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << name;
  };
  const Bytes pfb = SampleType1();
  write("sample.pfb", pfb);
  write("sample_resource_layout.t1", ResourceLayout(pfb));
  write("sample_bitmap.fnbm", SampleBitmap());
}

TEST(FontCorpus, ReplayWithMutations) {
  std::vector<Bytes> files;
  for (const auto& entry : fs::directory_iterator(CorpusFolder())) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(files.size(), 3u);
  // The samples load.
  {
    GType1Font t1;
    const Bytes pfb = SampleType1();
    GMemoryStream s(pfb.data(), static_cast<std::uint32_t>(pfb.size()), 1);
    ASSERT_TRUE(t1.Read(s));
    EXPECT_FALSE(t1.GlyphFor(130)->Empty());
  }
  std::mt19937 rng(42);
  for (const Bytes& file : files) {
    Replay(file);
    for (std::size_t cut = 0; cut < file.size(); cut += 1 + file.size() / 97) {
      Replay(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    for (int i = 0; i < 300; ++i) {
      Bytes m = file;
      const std::size_t at = rng() % m.size();
      switch (i % 3) {
        case 0:
          m[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          for (std::size_t k = 0; k < 4 && at + k < m.size(); ++k) m[at + k] = 0xFF;
          break;
        default:
          for (std::size_t k = 0; k < 4 && at + k < m.size(); ++k) m[at + k] = k == 0 ? 0x7F : 0;
          break;
      }
      Replay(m);
    }
  }
}

}  // namespace
}  // namespace pdx::guikit
