// Type 1 fonts: finding the font program in its container, the encodings,
// the charstring interpreter's paths and metrics, text measuring and
// drawing, and the faults a damaged font must not get past.
#include "core/type1_font.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/image_port.h"
#include "core/memory_stream.h"
#include "core/type1_writer.h"
#include "guikit/core/golden_image.h"
#include "guikit/core/recording_port.h"
#include "toolbox/files.h"

namespace pdx::guikit {
namespace {

using type1::CharString;
using Type1Writer = type1::Writer;

// A box of w x h font units with its left side bearing sb.
CharString Box(int sb, int advance, int w, int h) {
  CharString c;
  c.Hsbw(sb, advance).RMove(0, 0).RLine(w, 0).RLine(0, h).RLine(-w, 0).ClosePath().EndChar();
  return c;
}

// A triangle "A", a tall "l", a descending "j", an "eacute" with a mark.
Type1Writer SampleFont() {
  Type1Writer w;
  w.glyphs.push_back({"space", CharString().Hsbw(0, 250).EndChar()});
  CharString a;
  a.Hsbw(20, 640).RMove(0, 0).RLine(600, 0).RLine(-300, 700).ClosePath().EndChar();
  w.glyphs.push_back({"A", a});
  w.glyphs.push_back({"l", Box(60, 300, 100, 750)});
  CharString j;
  j.Hsbw(40, 280).RMove(0, -180).RLine(100, 0).RLine(0, 680).RLine(-100, 0).ClosePath().EndChar();
  w.glyphs.push_back({"j", j});
  CharString e;
  e.Hsbw(30, 560).RMove(0, 0).RLine(500, 0).RLine(0, 450).RLine(-500, 0).ClosePath();
  e.RMove(200, 100).RLine(100, 0).RLine(0, 150).RLine(-100, 0).ClosePath().EndChar();
  w.glyphs.push_back({"eacute", e});
  return w;
}

bool LoadBytes(GType1Font& font, std::vector<std::uint8_t> bytes) {
  GMemoryStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1);
  return font.Read(s);
}

TEST(Type1Font, LoadsAndBuildsGlyphsWithMetrics) {
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, SampleFont().Pfb()));
  EXPECT_EQ(font.LoadStatus(), 0);
  EXPECT_EQ(font.baseline, 800);
  GType1Glyph* a = font.GlyphFor('A');
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->Empty());
  // advanceStart = min(|llx|, |llx| + sbx) = 100, advanceEnd = |llx| + wx.
  EXPECT_EQ(a->advanceStart, 100);
  EXPECT_EQ(a->advanceEnd, 740);
  EXPECT_EQ(a->name, "A");
  // Glyph space: x + |llx|, |ury| - y.
  const GGeoRect<GFloat32> b = a->GetLocalBounds();
  EXPECT_EQ(b.left, 120);
  EXPECT_EQ(b.top, 100);
  EXPECT_EQ(b.bottom, 800);
  // Without Ascender and Descender: from "l" (top 50) and "j" (bottom 980).
  // ascender 750, descender -180: height 750 + 180 + 16.
  EXPECT_EQ(font.metricHeight, 946);
  EXPECT_TRUE(font.GlyphFor(130)->Empty() == false);
  EXPECT_EQ(font.GlyphFor(31), nullptr);
}

TEST(Type1Font, MetricHeightWithoutLAndJ) {
  Type1Writer w;
  w.glyphs.push_back({"A", Box(0, 500, 400, 600)});
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, w.Pfb()));
  // round(800 / 3) twice plus 16.
  EXPECT_EQ(font.metricHeight, 267 + 267 + 16);
}

TEST(Type1Font, AscenderAndDescenderFromTheFontTakePrecedence) {
  Type1Writer w = SampleFont();
  w.extraClear = "% metrics\nAscender 700\nDescender -200\n";
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, w.Pfb()));
  EXPECT_EQ(font.metricHeight, 700 + 200 + 16);
}

TEST(Type1Font, NumbersIgnoreTheLocale) {
  // A decimal-comma locale must not change how "-2.5e2" reads.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  Type1Writer w = SampleFont();
  w.extraClear = "Ascender 700.75\nDescender -2.5e2\n";
  GType1Font font;
  const bool loaded = LoadBytes(font, w.Pfb());
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(font.metricHeight, 700 + 250 + 16) << (german ? "German locale" : "C locale");
}

TEST(Type1Font, SizeScalesAndMeasures) {
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, SampleFont().Pfb()));
  font.SetSize(946.0f / 10.0f);
  EXPECT_FLOAT_EQ(font.scale, 0.1f);
  EXPECT_FLOAT_EQ(font.GetLineHeight(), 94.6f);
  GGeoPoint<GFloat32> size{-1, -1};
  EXPECT_FALSE(font.MeasureText("", &size, 0));
  EXPECT_EQ(size, GGeoPoint<GFloat32>(-1, -1));
  ASSERT_TRUE(font.MeasureText("A A", &size, 0));
  EXPECT_FLOAT_EQ(size.x, (640 + 250 + 640) * 0.1f);
  EXPECT_FLOAT_EQ(size.y, 94.6f);
  // "j" reaches 980, above the line's 946; a tab neither draws nor advances.
  ASSERT_TRUE(font.MeasureText("\tj", &size, 0));
  EXPECT_FLOAT_EQ(size.x, 28.0f);
  EXPECT_FLOAT_EQ(size.y, 98.0f);
  ASSERT_TRUE(font.MeasureText("A", &size, 946.0f / 5));
  EXPECT_FLOAT_EQ(size.x, 128.0f);
}

TEST(Type1Font, DrawsAAndEacuteFromTheirCodes) {
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, SampleFont().Pfb()));
  GRP<GImage> img = GImage::CreateBlank(64, 32, 2);
  img->Fill(0xFFFFFFFF, 15);
  GRP<GPort> port = GImagePort::Create(img);
  font.SetColor(GColor::FromWord(0xFF000000));
  font.SetSize(24);
  font.DrawText(port.get(), {4, 4}, "A\202 A");
  EXPECT_EQ(testing::CompareWithGolden(*img, "type1_text"), "");
}

TEST(Type1Font, FirstGlyphInkStartsAtTheOriginButATabIsSkipped) {
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, SampleFont().Pfb()));
  font.SetSize(94.6f);  // scale 0.1
  for (const char* text : {"A", "\tA"}) {
    testing::RecordingPort port;
    font.DrawText(&port, {0, 0}, text);
    ASSERT_FALSE(port.filled.empty());
    const int left = port.filled.begin()->first.first;
    // "A" ink starts at 120 font units: 12 px unless the first byte is A.
    EXPECT_EQ(left, text[0] == 'A' ? 0 : 12) << static_cast<int>(text[0]);
  }
}

TEST(Type1Font, CustomEncodingRenamesTheStandardEntry) {
  Type1Writer w;
  w.encoding = "256 array 0 1 255 {1 index exch /.notdef put} for dup 65 /Alpha put readonly";
  w.glyphs.push_back({"A", Box(0, 300, 100, 100)});
  w.glyphs.push_back({"Alpha", Box(0, 777, 100, 100)});
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, w.Pfb()));
  EXPECT_EQ(font.GlyphFor('A')->Advance(), 777);
}

TEST(Type1Font, MovesWithoutClosepathContinueTheSubpathAndEndcharClosesIt) {
  Type1Writer w;
  CharString c;
  c.Hsbw(0, 500).RMove(0, 0).RLine(100, 0).RMove(0, 100).RLine(-100, 0);
  c.N(1).N(2).N(3).Op(5);  // rlineto with three operands: nothing
  c.EndChar();
  w.glyphs.push_back({"A", c});
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, w.Pfb()));
  const auto& cmds = font.GlyphFor('A')->Commands();
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0].code, VectorPath::kMove);
  EXPECT_EQ(cmds[1].code, VectorPath::kLine);
  EXPECT_EQ(cmds[2].code, VectorPath::kLine);
  EXPECT_EQ(cmds[2].p[0], GGeoPoint<GFloat32>(100 - 100 + 100, 800 - 100));
  // endchar's line back to the first point.
  EXPECT_EQ(cmds[3].code, VectorPath::kLine);
  EXPECT_EQ(cmds[3].p[0], cmds[0].p[0]);
}

TEST(Type1Font, SeacDrawsAccentAndBaseAndWithoutTheAccentTheBaseAlone) {
  for (int accentCode : {194 /* acute */, 0}) {
    Type1Writer w;
    w.glyphs.push_back({"A", Box(0, 600, 500, 500)});
    w.glyphs.push_back({"acute", Box(0, 300, 100, 100)});
    CharString c;
    c.Hsbw(0, 650).N(0).N(200).N(600).N(65).N(accentCode).Op(106);
    w.glyphs.push_back({"Aacute", c});
    GType1Font font;
    ASSERT_TRUE(LoadBytes(font, w.Pfb()));
    const GType1Glyph* g = font.GlyphFor(200);  // Aacute in the program's set
    EXPECT_EQ(g->Advance(), 650) << accentCode;
    int moves = 0;
    for (const auto& cmd : g->Commands()) moves += cmd.code == VectorPath::kMove;
    EXPECT_EQ(moves, accentCode ? 2 : 1);
  }
}

TEST(Type1Font, SubrsAndFlex) {
  Type1Writer w;
  // Subrs 0-3 of the flex and hint-replacement form, then a line.
  w.subrs.push_back(CharString().N(3).N(0).Op(116).Op(117).Op(117).Op(133).Return());
  w.subrs.push_back(CharString().N(0).N(1).Op(116).Return());
  w.subrs.push_back(CharString().N(0).N(2).Op(116).Return());
  w.subrs.push_back(CharString().Return());
  w.subrs.push_back(CharString().RLine(0, 100).Return());
  CharString c;
  c.Hsbw(0, 500).RMove(0, 0).CallSubr(4);
  c.CallSubr(1);
  c.RMove(50, 0).CallSubr(2);  // reference point
  for (int i = 0; i < 6; ++i) c.RMove(10, 0).CallSubr(2);
  c.N(50).N(160).N(100).N(0).Op(10);
  c.ClosePath().EndChar();
  w.glyphs.push_back({"A", c});
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, w.Pfb()));
  const auto& cmds = font.GlyphFor('A')->Commands();
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[1].code, VectorPath::kLine);
  EXPECT_EQ(cmds[2].code, VectorPath::kCurve);
  EXPECT_EQ(cmds[3].code, VectorPath::kCurve);
  EXPECT_EQ(cmds[3].p[2], GGeoPoint<GFloat32>(100 + 110, 800 - 100));
  EXPECT_EQ(cmds[4].code, VectorPath::kClose);
}

struct BadFont {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::int32_t status;  // the load status, or 1 for "any failure"
};

CharString Chain(int depth) {
  // Subr i calls subr i + 1; the last returns.
  CharString c;
  c.Hsbw(0, 500).CallSubr(0).EndChar();
  (void)depth;
  return c;
}

Type1Writer Nested(int depth) {
  Type1Writer w;
  for (int i = 0; i < depth; ++i) {
    CharString s;
    if (i + 1 < depth) s.CallSubr(i + 1);
    s.Return();
    w.subrs.push_back(s);
  }
  // Padding so the first subrs do not look like the flex routines.
  w.subrs.push_back(CharString().Return().Return().Return());
  w.glyphs.push_back({"A", Chain(depth)});
  return w;
}

TEST(Type1Font, DamagedFontsFailToLoad) {
  std::vector<BadFont> cases;
  cases.push_back({"%! beyond 4096 bytes", SampleFont().Pfb(4100), 1});
  {
    Type1Writer w = SampleFont();
    w.subrs = {CharString().Return(), CharString().Return()};
    w.subrIndexes = {0, 2};
    w.declaredSubrs = 1;  // indexes 0 and 1 are allowed, 2 is not
    cases.push_back({"subr index N + 1", w.Pfb(), kType1SubrIndex});
  }
  {
    Type1Writer w = SampleFont();
    w.withCharStrings = false;
    cases.push_back({"no CharStrings", w.Pfb(), 1});
  }
  cases.push_back({"nested 11 deep", Nested(11).Pfb(), kType1Malformed});
  {
    Type1Writer w;
    CharString c;
    c.Hsbw(0, 500).RMove(0, 0).RLine(10, 10);  // no endchar
    w.glyphs.push_back({"A", c});
    cases.push_back({"charstring runs past its length", w.Pfb(), kType1Malformed});
  }
  {
    Type1Writer w;
    CharString c;
    c.Hsbw(0, 500).EndChar();
    c.b.pop_back();
    c.b.push_back(255);  // a 32-bit number cut short
    w.glyphs.push_back({"A", c});
    cases.push_back({"number cut short", w.Pfb(), kType1Malformed});
  }
  {
    Type1Writer w;
    CharString c;
    c.Hsbw(0, 500).N(0).N(200).N(600).N(65).N(65).Op(106);  // seac of itself
    w.glyphs.push_back({"A", c});
    cases.push_back({"seac loop", w.Pfb(), kType1Malformed});
  }
  {
    // A binary length that runs past the end of the text.
    const std::string clear = SampleFont().ClearText();
    // Replace the program by clear text with an oversized entry.
    std::string text = clear + "/CharStrings 1 dict dup begin /A 99999 RD xx ND end\n";
    std::vector<std::uint8_t> pfb{0x80, 1};
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int s = 0; s < 32; s += 8) pfb.push_back(static_cast<std::uint8_t>(n >> s));
    pfb.insert(pfb.end(), text.begin(), text.end());
    pfb.push_back(0x80);
    pfb.push_back(3);
    cases.push_back({"binary past the text", pfb, kType1Malformed});
  }
  {
    std::vector<std::uint8_t> b = SampleFont().Pfb();
    b.resize(b.size() / 2);  // a segment running past the file
    cases.push_back({"truncated segment", b, 1});
  }
  cases.push_back({"not a font", std::vector<std::uint8_t>(100, 'z'), 1});
  for (const BadFont& c : cases) {
    GType1Font font;
    EXPECT_FALSE(LoadBytes(font, c.bytes)) << c.what;
    if (c.status != 1) {
      EXPECT_EQ(font.LoadStatus(), c.status) << c.what;
    }
  }
}

TEST(Type1Font, TenNestedCallsAndSubrIndexNAreAccepted) {
  GType1Font font;
  EXPECT_TRUE(LoadBytes(font, Nested(10).Pfb()));
  Type1Writer w = SampleFont();
  w.subrs = {CharString().Return(), CharString().Return()};
  w.subrIndexes = {0, 1};
  w.declaredSubrs = 1;
  GType1Font other;
  EXPECT_TRUE(LoadBytes(other, w.Pfb()));
}

TEST(Type1Font, ResourceLayoutLoads) {
  // Records: 32-bit big-endian length (with type and zero byte), type, 0.
  Type1Writer w = SampleFont();
  const std::string clear = w.ClearText();
  const std::vector<std::uint8_t> priv = type1::Encipher(w.Private(), 55665, 4);
  std::vector<std::uint8_t> out;
  auto record = [&](int type, const std::vector<std::uint8_t>& data) {
    const auto n = static_cast<std::uint32_t>(data.size() + 2);
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(n >> s));
    out.push_back(static_cast<std::uint8_t>(type));
    out.push_back(0);
    out.insert(out.end(), data.begin(), data.end());
  };
  record(1, std::vector<std::uint8_t>(clear.begin(), clear.end()));
  // Two binary records: the key runs on from the first into the second.
  record(2, std::vector<std::uint8_t>(priv.begin(), priv.begin() + 100));
  record(2, std::vector<std::uint8_t>(priv.begin() + 100, priv.end()));
  record(5, {});
  GType1Font font;
  ASSERT_TRUE(LoadBytes(font, out));
  EXPECT_EQ(font.GlyphFor('A')->Advance(), 640);
}

TEST(Type1Font, LoadFileReadsTheMetricsFileAndIgnoresKerning) {
  const auto dir = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "type1";
  std::filesystem::create_directories(dir);
  const auto bytes = SampleFont().Pfb();
  {
    std::ofstream f(dir / "Sample", std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    std::ofstream m(dir / "Sample.AFM", std::ios::binary);
    m << "StartFontMetrics 2.0\nAscender 720\nDescender -210\nStartCharMetrics 1\n"
         "C 65 ; WX 999 ; N A ;\nEndCharMetrics\nStartKernData\nStartKernPairs 1\n"
         "KPX A A -500\nEndKernPairs\nEndKernData\nEndFontMetrics\n";
  }
  FSSpec spec{};
  ASSERT_EQ(toolbox::PathToSpec(dir / "Sample", &spec), noErr);
  GType1Font font;
  ASSERT_TRUE(font.LoadFile(GFileSpec(spec, 0, 0, 0)));
  EXPECT_EQ(font.metricHeight, 720 + 210 + 16);
  font.SetSize(font.metricHeight);
  GGeoPoint<GFloat32> size;
  ASSERT_TRUE(font.MeasureText("AA", &size, 0));
  EXPECT_FLOAT_EQ(size.x, 1280);
}

TEST(Type1Font, ProgramTextBecomesUtf8) {
  EXPECT_EQ(UnicodeOfCode(65), 65u);
  EXPECT_EQ(UnicodeOfCode(130), 0xE9u);   // eacute
  EXPECT_EQ(UnicodeOfCode(39), 0x2019u);  // quoteright
  EXPECT_EQ(UnicodeOfCode(0), 0xD0u);     // Eth
  EXPECT_EQ(UnicodeOfCode(220), 0u);
  EXPECT_EQ(ProgramTextToUtf8("A\202\t\334\211"), "A\xC3\xA9\t\xEF\xBF\xBD\xC3\xAB");
  EXPECT_EQ(ProgramTextToUtf8("\246"), "\xC2\xAA");      // ordfeminine
  EXPECT_EQ(ProgramTextToUtf8("\351"), "\xEF\xAC\x82");  // fl
  EXPECT_EQ(ProgramTextToUtf8(nullptr), "");
}

}  // namespace
}  // namespace pdx::guikit
