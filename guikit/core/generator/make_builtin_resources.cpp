// Makes the program's own resource records at build time and writes them
// as a C++ source of static bytes:
//   make_builtin_resources <out.cpp> <light outline face> <regular outline face> <bitmap face>
// The two Type 1 fonts are written by the framework's Type 1 writer from
// narrowed outlines of the given faces; the bitmap font's eleven strikes
// are rendered with FreeType; the six images are drawn from a description.
// The output depends only on the inputs, so builds agree byte for byte.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/bitmap_font.h"
#include "core/memory_stream.h"
#include "core/resources.h"
#include "core/type1_font.h"
#include "core/type1_writer.h"

namespace pdx::guikit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Type 1 fonts from outlines ---

struct OutlineWriter {
  type1::CharString* cs;
  double scaleX, scaleY;
  int curX = 0, curY = 0;
  double fx = 0, fy = 0;  // the unrounded current point
  bool open = false;

  int X(double v) const { return static_cast<int>(std::lround(v * scaleX)); }
  int Y(double v) const { return static_cast<int>(std::lround(v * scaleY)); }
  void To(int x, int y) {
    curX = x;
    curY = y;
  }
};

int MoveTo(const FT_Vector* p, void* user) {
  auto* w = static_cast<OutlineWriter*>(user);
  if (w->open) w->cs->ClosePath();
  const int x = w->X(static_cast<double>(p->x)), y = w->Y(static_cast<double>(p->y));
  w->cs->RMove(x - w->curX, y - w->curY);
  w->To(x, y);
  w->fx = static_cast<double>(p->x);
  w->fy = static_cast<double>(p->y);
  w->open = true;
  return 0;
}

int LineTo(const FT_Vector* p, void* user) {
  auto* w = static_cast<OutlineWriter*>(user);
  const int x = w->X(static_cast<double>(p->x)), y = w->Y(static_cast<double>(p->y));
  if (x != w->curX || y != w->curY) w->cs->RLine(x - w->curX, y - w->curY);
  w->To(x, y);
  w->fx = static_cast<double>(p->x);
  w->fy = static_cast<double>(p->y);
  return 0;
}

void Cubic(OutlineWriter* w, double c1x, double c1y, double c2x, double c2y, double px, double py) {
  const int x1 = w->X(c1x), y1 = w->Y(c1y), x2 = w->X(c2x), y2 = w->Y(c2y);
  const int x3 = w->X(px), y3 = w->Y(py);
  w->cs->RCurve(x1 - w->curX, y1 - w->curY, x2 - x1, y2 - y1, x3 - x2, y3 - y2);
  w->To(x3, y3);
  w->fx = px;
  w->fy = py;
}

int ConicTo(const FT_Vector* c, const FT_Vector* p, void* user) {
  auto* w = static_cast<OutlineWriter*>(user);
  const double cx = static_cast<double>(c->x), cy = static_cast<double>(c->y);
  const double px = static_cast<double>(p->x), py = static_cast<double>(p->y);
  Cubic(w, w->fx + 2.0 / 3.0 * (cx - w->fx), w->fy + 2.0 / 3.0 * (cy - w->fy),
        px + 2.0 / 3.0 * (cx - px), py + 2.0 / 3.0 * (cy - py), px, py);
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* p, void* user) {
  Cubic(static_cast<OutlineWriter*>(user), static_cast<double>(c1->x), static_cast<double>(c1->y),
        static_cast<double>(c2->x), static_cast<double>(c2->y), static_cast<double>(p->x),
        static_cast<double>(p->y));
  return 0;
}

bool MakeType1(FT_Library lib, const char* path, const char* fontName, double narrow, Bytes& out) {
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path, 0, &face) != 0) return false;
  const double scale = 1000.0 / face->units_per_EM;
  type1::Writer w;
  w.fontName = fontName;
  int box[4] = {0, 0, 0, 0};
  bool any = false;
  for (int code = 32; code < 256; ++code) {
    const std::uint32_t uc = UnicodeOfCode(static_cast<unsigned char>(code));
    if (uc == 0) continue;
    const FT_UInt gi = FT_Get_Char_Index(face, uc);
    if (gi == 0 || FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE) != 0) continue;
    FT_Outline& outline = face->glyph->outline;
    FT_BBox cbox{};
    FT_Outline_Get_CBox(&outline, &cbox);
    type1::CharString cs;
    OutlineWriter ow{&cs, scale * narrow, scale};
    const int sbx = outline.n_points ? ow.X(static_cast<double>(cbox.xMin)) : 0;
    const int wx = ow.X(static_cast<double>(face->glyph->metrics.horiAdvance));
    cs.Hsbw(sbx, wx);
    ow.To(sbx, 0);
    FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (outline.n_points) FT_Outline_Decompose(&outline, &funcs, &ow);
    if (ow.open) cs.ClosePath();
    cs.EndChar();
    if (outline.n_points) {
      const int b[4] = {ow.X(static_cast<double>(cbox.xMin)), ow.Y(static_cast<double>(cbox.yMin)),
                        ow.X(static_cast<double>(cbox.xMax)), ow.Y(static_cast<double>(cbox.yMax))};
      if (!any) {
        std::copy(b, b + 4, box);
        any = true;
      } else {
        box[0] = std::min(box[0], b[0]);
        box[1] = std::min(box[1], b[1]);
        box[2] = std::max(box[2], b[2]);
        box[3] = std::max(box[3], b[3]);
      }
    }
    w.glyphs.push_back({GlyphNameOfCode(static_cast<unsigned char>(code)), cs});
  }
  std::copy(box, box + 4, w.bbox);
  FT_Done_Face(face);
  out = w.Pfb();
  return true;
}

// --- the bitmap font ---

bool MakeBitmapFont(FT_Library lib, const char* path, Bytes& out) {
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path, 0, &face) != 0) return false;
  GBitmapFont font;
  for (int size : {3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}) {
    const int d = size <= 6 ? 1 : size == 8 ? 2 : 3;
    const int height = size + d;
    const int baseline = size;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    struct Rendered {
      int code, left, width, rows, top, advance;
      std::vector<std::uint8_t> pixels;
    };
    std::vector<Rendered> glyphs;
    int imageWidth = 1;
    for (int code = 0; code < 256; ++code) {
      const std::uint32_t uc = UnicodeOfCode(static_cast<unsigned char>(code));
      if (uc == 0) continue;
      const FT_UInt gi = FT_Get_Char_Index(face, uc);
      if (gi == 0 || FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      Rendered r{code,
                 g->bitmap_left,
                 static_cast<int>(g->bitmap.width),
                 static_cast<int>(g->bitmap.rows),
                 g->bitmap_top,
                 static_cast<int>((g->advance.x + 32) >> 6),
                 {}};
      for (int y = 0; y < r.rows; ++y) {
        const unsigned char* row = g->bitmap.buffer + y * g->bitmap.pitch;
        r.pixels.insert(r.pixels.end(), row, row + r.width);
      }
      imageWidth += r.width + 1;
      glyphs.push_back(std::move(r));
    }
    GBitmapStrike strike;
    strike.metrics[0] = static_cast<float>(size);
    strike.metrics[1] = static_cast<float>(d);
    strike.metrics[2] = static_cast<float>(d);
    strike.metrics[3] = static_cast<float>(size + d);
    strike.image = GImage::CreateBlank(imageWidth, height, GImage::kGray);
    if (!strike.image) return false;
    int x = 1;
    for (const Rendered& r : glyphs) {
      for (int y = 0; y < r.rows; ++y) {
        const int row = baseline - r.top + y;
        if (row < 0 || row >= height) continue;
        for (int i = 0; i < r.width; ++i) {
          *strike.image->GetPixelAddress(x + i, row) =
              r.pixels[static_cast<std::size_t>(y * r.width + i)];
        }
      }
      GBitmapGlyph& g = strike.glyphs[r.code];
      g.preSpace = static_cast<float>(r.left);
      g.bodyWidth = static_cast<float>(r.width);
      g.postSpace = static_cast<float>(r.advance - r.left - r.width);
      g.cell = {static_cast<float>(x), 0, static_cast<float>(x + r.width),
                static_cast<float>(height)};
      x += r.width + 1;
    }
    font.strikes.emplace(size, std::move(strike));
  }
  FT_Done_Face(face);
  out.assign(1u << 22, 0);
  GMemoryStream s(out.data(), static_cast<std::uint32_t>(out.size()), GMemoryStream::kLittleEndian);
  font.Write(s);
  out.resize(s.GetPosition());
  return true;
}

// --- images ---

struct Picture {
  int width, height;
  bool alpha;
  std::vector<std::uint8_t> rgba;
  void Set(int x, int y, double r, double g, double b, double a) {
    auto c = [](double v) {
      return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
    };
    std::uint8_t* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
    p[0] = c(r);
    p[1] = c(g);
    p[2] = c(b);
    p[3] = alpha ? c(a) : 255;
  }
};

void WritePng(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void FlushPng(png_structp) {}

Bytes EncodePng(const Picture& pic) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, WritePng, FlushPng);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width), static_cast<png_uint_32>(pic.height),
               8, pic.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(pic.width) * 4);
  for (int y = 0; y < pic.height; ++y) {
    const std::uint8_t* src = &pic.rgba[static_cast<std::size_t>(y * pic.width * 4)];
    if (pic.alpha) {
      std::copy(src, src + pic.width * 4, row.begin());
    } else {
      for (int x = 0; x < pic.width; ++x)
        std::copy(src + x * 4, src + x * 4 + 3, row.begin() + x * 3);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The pictures' description: a shaded knob, a menu arrow, an equaliser
// background with its grid, two buttons and a tall panel.
Picture Draw(const std::string& name, int w, int h, bool alpha) {
  Picture p{w, h, alpha, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4))};
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / std::max(1, w - 1);
      const double v = static_cast<double>(y) / std::max(1, h - 1);
      if (name == "tessvin_vks_29") {
        const double r = std::hypot(x - cx, y - cy) / (std::min(w, h) / 2.0 - 1);
        const double shade = 0.75 - 0.4 * v;
        p.Set(x, y, shade, shade, shade + 0.05, std::clamp((1.0 - r) * 3.0, 0.0, 1.0));
      } else if (name == "menusymbols") {
        const bool inside = y >= 5 && y <= 13 && std::abs(x - 9) <= (13 - y) * 0.6;
        p.Set(x, y, 0.1, 0.1, 0.1, inside ? 1.0 : 0.0);
      } else if (name == "uv_zarn_back_visualeq") {
        const bool grid = x % 29 == 0 || y % 31 == 0;
        const double base = 0.12 + 0.08 * v;
        p.Set(x, y, base + (grid ? 0.1 : 0), base + (grid ? 0.12 : 0.02), base + 0.05, 1);
      } else if (name == "uv_zarn_back_visualeq_02") {
        const double edge = std::min({u, 1 - u, v, 1 - v});
        p.Set(x, y, 0.2 + 0.1 * v, 0.22 + 0.1 * v, 0.25 + 0.1 * v, edge < 0.01 ? 0.6 : 1.0);
      } else {  // the buttons: a rounded bar
        const double rx = std::max(0.0, std::abs(x - cx) - (cx - cy));
        const double r = std::hypot(rx, y - cy) / (cy + 0.5);
        const double light = 0.55 + 0.3 * (1 - v);
        p.Set(x, y, light, light * 0.9, light * 0.6, std::clamp((1.0 - r) * 4.0, 0.0, 1.0));
      }
    }
  }
  return p;
}

std::uint32_t Checksum(const Bytes& b) {
  return ~static_cast<std::uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size())));
}

struct Record {
  std::string name;
  std::string kind, format;
  bool checksummed;
  Bytes bytes;
};

}  // namespace
}  // namespace pdx::guikit

int main(int argc, char** argv) {
  using namespace pdx::guikit;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <out.cpp> <light face> <regular face> <bitmap face>\n",
                 argv[0]);
    return 2;
  }
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return 1;
  std::vector<Record> records;
  Bytes bytes;
  if (!MakeBitmapFont(lib, argv[4], bytes)) {
    std::fprintf(stderr, "cannot read %s\n", argv[4]);
    return 1;
  }
  records.push_back({"arial", "kResKindFont", "kResFormatBitmap", true, bytes});
  records.push_back({"tessvin_vks_29", "kResKindImage", "kResFormatPNG", true,
                     EncodePng(Draw("tessvin_vks_29", 63, 55, true))});
  records.push_back({"menusymbols", "kResKindImage", "kResFormatPNG", true,
                     EncodePng(Draw("menusymbols", 19, 19, true))});
  for (auto [name, face, narrow] :
       {std::tuple{"u004322t", argv[2], 0.72}, std::tuple{"u004323t", argv[3], 0.82}}) {
    if (!MakeType1(lib, face, name, narrow, bytes)) {
      std::fprintf(stderr, "cannot read %s\n", face);
      return 1;
    }
    records.push_back({name, "kResKindFont", "kResFormatType1", true, bytes});
  }
  FT_Done_FreeType(lib);
  struct ImageDesc {
    const char* name;
    int w, h;
    bool alpha;
  };
  for (const ImageDesc& d :
       {ImageDesc{"uv_zarn_back_visualeq", 348, 248, false},
        ImageDesc{"uv_zarn_button_52", 51, 11, true}, ImageDesc{"uv_zarn_button_51", 66, 16, true},
        ImageDesc{"uv_zarn_back_visualeq_02", 350, 501, true}}) {
    records.push_back({d.name, "kResKindImage", "kResFormatPNG", false,
                       EncodePng(Draw(d.name, d.w, d.h, d.alpha))});
  }
  std::string src =
      "// Generated at build time by make_builtin_resources; do not edit.\n"
      "#include \"core/builtin_resources.h\"\n#include \"core/resources.h\"\n\n"
      "namespace pdx::guikit {\nnamespace {\n\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    src += "const unsigned char kData" + std::to_string(i) + "[] = {";
    const Bytes& b = records[i].bytes;
    for (std::size_t j = 0; j < b.size(); ++j) {
      if (j % 24 == 0) src += "\n   ";
      src += " " + std::to_string(b[j]) + ",";
    }
    src += "\n};\n\n";
  }
  src += "}  // namespace\n\nconst GBuiltInResource kBuiltInResources[] = {\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "0x%08Xu", r.checksummed ? Checksum(r.bytes) : 0u);
    src += "    {\"" + r.name + "\", " + r.kind + ", " + r.format + ", " + checksum + ", " +
           std::to_string(r.bytes.size()) + "u, kData" + std::to_string(i) + "},\n";
  }
  src += "};\nconst std::size_t kBuiltInResourceCount = " + std::to_string(records.size()) +
         ";\n\n}  // namespace pdx::guikit\n";
  const std::string tmp = std::string(argv[1]) + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    f << src;
    if (!f) return 1;
  }
  return std::rename(tmp.c_str(), argv[1]) == 0 ? 0 : 1;
}
