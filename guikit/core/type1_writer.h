// The project's own Type 1 font writer: charstrings built from numbers and
// operators, enciphered with the charstring cipher, placed in a font
// program whose private part is eexec-enciphered and wrapped in PFB
// segments. The build makes the framework's built-in outline fonts with
// it; tests make fonts with chosen faults. Header-only, so the build's
// resource generator uses it without the framework library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdx::guikit::type1 {

class CharString {
 public:
  CharString& N(std::int32_t v) {
    if (v >= -107 && v <= 107) {
      b.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
      v -= 108;
      b.push_back(static_cast<std::uint8_t>((v >> 8) + 247));
      b.push_back(static_cast<std::uint8_t>(v & 255));
    } else if (v <= -108 && v >= -1131) {
      v = -v - 108;
      b.push_back(static_cast<std::uint8_t>((v >> 8) + 251));
      b.push_back(static_cast<std::uint8_t>(v & 255));
    } else {
      b.push_back(255);
      const auto u = static_cast<std::uint32_t>(v);
      for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(u >> s));
    }
    return *this;
  }
  // Operators above 99 are the escaped ones (12, op - 100).
  CharString& Op(int op) {
    if (op >= 100) {
      b.push_back(12);
      b.push_back(static_cast<std::uint8_t>(op - 100));
    } else {
      b.push_back(static_cast<std::uint8_t>(op));
    }
    return *this;
  }
  CharString& Hsbw(int sbx, int wx) { return N(sbx).N(wx).Op(13); }
  CharString& RMove(int dx, int dy) { return N(dx).N(dy).Op(21); }
  CharString& RLine(int dx, int dy) { return N(dx).N(dy).Op(5); }
  CharString& RCurve(int dx1, int dy1, int dx2, int dy2, int dx3, int dy3) {
    return N(dx1).N(dy1).N(dx2).N(dy2).N(dx3).N(dy3).Op(8);
  }
  CharString& ClosePath() { return Op(9); }
  CharString& EndChar() { return Op(14); }
  CharString& Return() { return Op(11); }
  CharString& CallSubr(int i) { return N(i).Op(10); }
  std::vector<std::uint8_t> b;
};

// The eexec (key 55665) and charstring (key 4330) cipher, with `lead`
// zero bytes in front.
inline std::vector<std::uint8_t> Encipher(const std::vector<std::uint8_t>& plain, std::uint16_t key,
                                          int lead) {
  std::vector<std::uint8_t> out;
  std::uint16_t r = key;
  auto put = [&](std::uint8_t p) {
    const auto c = static_cast<std::uint8_t>(p ^ (r >> 8));
    r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
    out.push_back(c);
  };
  for (int i = 0; i < lead; ++i) put(0);
  for (std::uint8_t p : plain) put(p);
  return out;
}

struct Glyph {
  std::string name;
  CharString cs;
};

struct Writer {
  std::string fontName = "PdxTest";
  int bbox[4] = {-100, -200, 900, 800};
  std::string encoding = "StandardEncoding";
  std::vector<CharString> subrs;
  int declaredSubrs = -1;  // -1: the number of subrs - 1
  // Subr indexes as written (defaults to 0, 1, 2 ...).
  std::vector<int> subrIndexes;
  std::vector<Glyph> glyphs;
  bool withCharStrings = true;
  std::string extraClear;

  std::string ClearText() const {
    std::string t = "%!PS-AdobeFont-1.0: " + fontName + " 001.000\n";
    t += "11 dict begin\n/FontInfo 4 dict dup begin\n/version (001.000) readonly def\n";
    t += "/FullName (" + fontName + ") readonly def\n/isFixedPitch false def\n";
    t += "/ItalicAngle 0 def\nend readonly def\n";
    t += "/FontName /" + fontName + " def\n/PaintType 0 def\n/FontType 1 def\n";
    t += "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n";
    t += "/FontBBox {" + std::to_string(bbox[0]) + " " + std::to_string(bbox[1]) + " " +
         std::to_string(bbox[2]) + " " + std::to_string(bbox[3]) + "} readonly def\n";
    t += "/Encoding " + encoding + " def\n" + extraClear;
    t += "currentfile eexec\n";
    return t;
  }

  std::vector<std::uint8_t> Private() const {
    std::vector<std::uint8_t> p;
    auto text = [&](const std::string& s) { p.insert(p.end(), s.begin(), s.end()); };
    auto bin = [&](const CharString& cs) {
      const auto e = Encipher(cs.b, 4330, 4);
      text(std::to_string(e.size()) + " RD ");
      p.insert(p.end(), e.begin(), e.end());
    };
    text(
        "dup /Private 9 dict dup begin\n/RD{string currentfile exch readstring pop}"
        "executeonly def\n/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
        "/BlueValues [] def\n/MinFeature {16 16} def\n/password 5839 def\n/lenIV 4 def\n");
    if (!subrs.empty()) {
      const int n = declaredSubrs >= 0 ? declaredSubrs : static_cast<int>(subrs.size()) - 1;
      text("/Subrs " + std::to_string(n) + " array\n");
      for (std::size_t i = 0; i < subrs.size(); ++i) {
        const int index = i < subrIndexes.size() ? subrIndexes[i] : static_cast<int>(i);
        text("dup " + std::to_string(index) + " ");
        bin(subrs[i]);
        text(" NP\n");
      }
      text("ND\n");
    }
    if (withCharStrings) {
      text("2 index /CharStrings " + std::to_string(glyphs.size() + 1) + " dict dup begin\n");
      text("/.notdef ");
      bin(CharString().Hsbw(0, 500).EndChar());
      text(" ND\n");
      for (const auto& g : glyphs) {
        text("/" + g.name + " ");
        bin(g.cs);
        text(" ND\n");
      }
      text("end\n");
    }
    text(
        "end\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\n"
        "mark currentfile closefile\n");
    return p;
  }

  // The PFB file, with `lead` bytes of padding before it.
  std::vector<std::uint8_t> Pfb(std::size_t lead = 0) const {
    std::vector<std::uint8_t> out(lead, 'x');
    auto segment = [&](int type, const std::vector<std::uint8_t>& data) {
      out.push_back(0x80);
      out.push_back(static_cast<std::uint8_t>(type));
      const auto n = static_cast<std::uint32_t>(data.size());
      for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(n >> s));
      out.insert(out.end(), data.begin(), data.end());
    };
    const std::string clear = ClearText();
    segment(1, std::vector<std::uint8_t>(clear.begin(), clear.end()));
    segment(2, Encipher(Private(), 55665, 4));
    std::string trailer;
    for (int i = 0; i < 8; ++i) trailer += std::string(64, '0') + "\n";
    trailer += "cleartomark\n";
    segment(1, std::vector<std::uint8_t>(trailer.begin(), trailer.end()));
    out.push_back(0x80);
    out.push_back(3);
    return out;
  }
};

}  // namespace pdx::guikit::type1
