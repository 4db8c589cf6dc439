#include "core/type1_font.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/affine.h"
#include "core/port.h"
#include "core/stream.h"

namespace pdx::guikit {

namespace {

// --- the program's character set and the StandardEncoding ---

const char* const kBuiltInEncoding[256] = {"Eth",
                                           "eth",
                                           "Scaron",
                                           "scaron",
                                           "Thorn",
                                           "thorn",
                                           "Zcaron",
                                           "zcaron",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "space",
                                           "exclam",
                                           "quotedbl",
                                           "numbersign",
                                           "dollar",
                                           "percent",
                                           "ampersand",
                                           "quoteright",
                                           "parenleft",
                                           "parenright",
                                           "asterisk",
                                           "plus",
                                           "comma",
                                           "hyphen",
                                           "period",
                                           "slash",
                                           "zero",
                                           "one",
                                           "two",
                                           "three",
                                           "four",
                                           "five",
                                           "six",
                                           "seven",
                                           "eight",
                                           "nine",
                                           "colon",
                                           "semicolon",
                                           "less",
                                           "equal",
                                           "greater",
                                           "question",
                                           "at",
                                           "A",
                                           "B",
                                           "C",
                                           "D",
                                           "E",
                                           "F",
                                           "G",
                                           "H",
                                           "I",
                                           "J",
                                           "K",
                                           "L",
                                           "M",
                                           "N",
                                           "O",
                                           "P",
                                           "Q",
                                           "R",
                                           "S",
                                           "T",
                                           "U",
                                           "V",
                                           "W",
                                           "X",
                                           "Y",
                                           "Z",
                                           "bracketleft",
                                           "backslash",
                                           "bracketright",
                                           "asciicircum",
                                           "underscore",
                                           "quoteleft",
                                           "a",
                                           "b",
                                           "c",
                                           "d",
                                           "e",
                                           "f",
                                           "g",
                                           "h",
                                           "i",
                                           "j",
                                           "k",
                                           "l",
                                           "m",
                                           "n",
                                           "o",
                                           "p",
                                           "q",
                                           "r",
                                           "s",
                                           "t",
                                           "u",
                                           "v",
                                           "w",
                                           "x",
                                           "y",
                                           "z",
                                           "braceleft",
                                           "bar",
                                           "braceright",
                                           "asciitilde",
                                           "",
                                           "Ccedilla",
                                           "udieresis",
                                           "eacute",
                                           "acircumflex",
                                           "adieresis",
                                           "agrave",
                                           "aring",
                                           "ccedilla",
                                           "ecircumflex",
                                           "edieresis",
                                           "egrave",
                                           "idieresis",
                                           "icircumflex",
                                           "igrave",
                                           "Adieresis",
                                           "Aring",
                                           "Eacute",
                                           "ae",
                                           "AE",
                                           "ocircumflex",
                                           "odieresis",
                                           "ograve",
                                           "ucircumflex",
                                           "ugrave",
                                           "ydieresis",
                                           "Odieresis",
                                           "Udieresis",
                                           "cent",
                                           "sterling",
                                           "yen",
                                           "germandbls",
                                           "florin",
                                           "aacute",
                                           "iacute",
                                           "oacute",
                                           "uacute",
                                           "ntilde",
                                           "Ntilde",
                                           "ordfeminine",
                                           "ordmasculine",
                                           "questiondown",
                                           "daggerdbl",
                                           "logicalnot",
                                           "onehalf",
                                           "onequarter",
                                           "exclamdown",
                                           "guillemotleft",
                                           "guillemotright",
                                           "atilde",
                                           "otilde",
                                           "Oslash",
                                           "oslash",
                                           "oe",
                                           "OE",
                                           "Agrave",
                                           "Atilde",
                                           "Otilde",
                                           "dieresis",
                                           "acute",
                                           "dagger",
                                           "paragraph",
                                           "copyright",
                                           "registered",
                                           "trademark",
                                           "quotesingle",
                                           "quotedblleft",
                                           "guilsinglleft",
                                           "guilsinglright",
                                           "periodcentered",
                                           "quotesinglbase",
                                           "quotedblbase",
                                           "quotedblright",
                                           "Aacute",
                                           "Acircumflex",
                                           "Ecircumflex",
                                           "Edieresis",
                                           "Egrave",
                                           "Iacute",
                                           "Icircumflex",
                                           "Idieresis",
                                           "Igrave",
                                           "Oacute",
                                           "Ocircumflex",
                                           "Ograve",
                                           "Uacute",
                                           "Ucircumflex",
                                           "Ugrave",
                                           "Yacute",
                                           "yacute",
                                           "Ydieresis",
                                           "grave",
                                           "tilde",
                                           "",
                                           "section",
                                           "circumflex",
                                           "breve",
                                           "cedilla",
                                           "hungarumlaut",
                                           "ogonek",
                                           "caron",
                                           "Lslash",
                                           "dotlessi",
                                           "mu",
                                           "lslash",
                                           "fi",
                                           "fl",
                                           "currency",
                                           "degree",
                                           "onesuperior",
                                           "twosuperior",
                                           "threesuperior",
                                           "threequarters",
                                           "equivalence",
                                           "plusminus",
                                           "ellipsis",
                                           "perthousand",
                                           "multiply",
                                           "fraction",
                                           "divide",
                                           "approxequal",
                                           "ring",
                                           "bullet",
                                           "dotaccent",
                                           "brokenbar",
                                           "minus",
                                           "endash",
                                           "emdash",
                                           "macron"};

struct StandardName {
  std::int32_t code;
  const char* name;
};
// StandardEncoding above 126 (32 to 126 are the printable ASCII names).
constexpr StandardName kStandardHigh[] = {{161, "exclamdown"},
                                          {162, "cent"},
                                          {163, "sterling"},
                                          {164, "fraction"},
                                          {165, "yen"},
                                          {166, "florin"},
                                          {167, "section"},
                                          {168, "currency"},
                                          {169, "quotesingle"},
                                          {170, "quotedblleft"},
                                          {171, "guillemotleft"},
                                          {172, "guilsinglleft"},
                                          {173, "guilsinglright"},
                                          {174, "fi"},
                                          {175, "fl"},
                                          {177, "endash"},
                                          {178, "dagger"},
                                          {179, "daggerdbl"},
                                          {180, "periodcentered"},
                                          {182, "paragraph"},
                                          {183, "bullet"},
                                          {184, "quotesinglbase"},
                                          {185, "quotedblbase"},
                                          {186, "quotedblright"},
                                          {187, "guillemotright"},
                                          {188, "ellipsis"},
                                          {189, "perthousand"},
                                          {191, "questiondown"},
                                          {193, "grave"},
                                          {194, "acute"},
                                          {195, "circumflex"},
                                          {196, "tilde"},
                                          {197, "macron"},
                                          {198, "breve"},
                                          {199, "dotaccent"},
                                          {200, "dieresis"},
                                          {202, "ring"},
                                          {203, "cedilla"},
                                          {205, "hungarumlaut"},
                                          {206, "ogonek"},
                                          {207, "caron"},
                                          {208, "emdash"},
                                          {225, "AE"},
                                          {227, "ordfeminine"},
                                          {232, "Lslash"},
                                          {233, "Oslash"},
                                          {234, "OE"},
                                          {235, "ordmasculine"},
                                          {241, "ae"},
                                          {245, "dotlessi"},
                                          {248, "lslash"},
                                          {249, "oslash"},
                                          {250, "oe"},
                                          {251, "germandbls"}};

struct GlyphNameEntry {
  char name[128];
  std::int32_t standardCode;
  std::int32_t code;
};

// The process-wide glyph-name table, sorted by name.
GlyphNameEntry gNames[256];

void SortByName() {
  std::sort(std::begin(gNames), std::end(gNames),
            [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
}

void RebuildNames() {
  for (int i = 0; i < 256; ++i) {
    std::snprintf(gNames[i].name, sizeof gNames[i].name, "%s", kBuiltInEncoding[i]);
    gNames[i].code = i;
    gNames[i].standardCode = StandardCodeOfGlyphName(kBuiltInEncoding[i]);
  }
  SortByName();
}

GlyphNameEntry* FindName(const char* name) {
  if (!name || !*name) return nullptr;
  auto it = std::lower_bound(
      std::begin(gNames), std::end(gNames), name,
      [](const GlyphNameEntry& e, const char* n) { return std::strcmp(e.name, n) < 0; });
  if (it != std::end(gNames) && std::strcmp(it->name, name) == 0) return &*it;
  return nullptr;
}

GlyphNameEntry* FindStandard(std::int32_t code) {
  for (auto& e : gNames) {
    if (e.standardCode == code) return &e;
  }
  return nullptr;
}

// The character each glyph name of the program's set stands for (the
// printable ASCII names stand for themselves).
struct NameCharacter {
  const char* name;
  std::uint32_t character;
};
constexpr NameCharacter kNameCharacters[] = {{"Eth", 0xD0},
                                             {"eth", 0xF0},
                                             {"Scaron", 0x160},
                                             {"scaron", 0x161},
                                             {"Thorn", 0xDE},
                                             {"thorn", 0xFE},
                                             {"Zcaron", 0x17D},
                                             {"zcaron", 0x17E},
                                             {"quoteright", 0x2019},
                                             {"quoteleft", 0x2018},
                                             {"Ccedilla", 0xC7},
                                             {"udieresis", 0xFC},
                                             {"eacute", 0xE9},
                                             {"acircumflex", 0xE2},
                                             {"adieresis", 0xE4},
                                             {"agrave", 0xE0},
                                             {"aring", 0xE5},
                                             {"ccedilla", 0xE7},
                                             {"ecircumflex", 0xEA},
                                             {"edieresis", 0xEB},
                                             {"egrave", 0xE8},
                                             {"idieresis", 0xEF},
                                             {"icircumflex", 0xEE},
                                             {"igrave", 0xEC},
                                             {"Adieresis", 0xC4},
                                             {"Aring", 0xC5},
                                             {"Eacute", 0xC9},
                                             {"ae", 0xE6},
                                             {"AE", 0xC6},
                                             {"ocircumflex", 0xF4},
                                             {"odieresis", 0xF6},
                                             {"ograve", 0xF2},
                                             {"ucircumflex", 0xFB},
                                             {"ugrave", 0xF9},
                                             {"ydieresis", 0xFF},
                                             {"Odieresis", 0xD6},
                                             {"Udieresis", 0xDC},
                                             {"cent", 0xA2},
                                             {"sterling", 0xA3},
                                             {"yen", 0xA5},
                                             {"germandbls", 0xDF},
                                             {"florin", 0x192},
                                             {"aacute", 0xE1},
                                             {"iacute", 0xED},
                                             {"oacute", 0xF3},
                                             {"uacute", 0xFA},
                                             {"ntilde", 0xF1},
                                             {"Ntilde", 0xD1},
                                             {"ordfeminine", 0xAA},
                                             {"ordmasculine", 0xBA},
                                             {"questiondown", 0xBF},
                                             {"daggerdbl", 0x2021},
                                             {"logicalnot", 0xAC},
                                             {"onehalf", 0xBD},
                                             {"onequarter", 0xBC},
                                             {"exclamdown", 0xA1},
                                             {"guillemotleft", 0xAB},
                                             {"guillemotright", 0xBB},
                                             {"atilde", 0xE3},
                                             {"otilde", 0xF5},
                                             {"Oslash", 0xD8},
                                             {"oslash", 0xF8},
                                             {"oe", 0x153},
                                             {"OE", 0x152},
                                             {"Agrave", 0xC0},
                                             {"Atilde", 0xC3},
                                             {"Otilde", 0xD5},
                                             {"dieresis", 0xA8},
                                             {"acute", 0xB4},
                                             {"dagger", 0x2020},
                                             {"paragraph", 0xB6},
                                             {"copyright", 0xA9},
                                             {"registered", 0xAE},
                                             {"trademark", 0x2122},
                                             {"quotesingle", 0x27},
                                             {"quotedblleft", 0x201C},
                                             {"guilsinglleft", 0x2039},
                                             {"guilsinglright", 0x203A},
                                             {"periodcentered", 0xB7},
                                             {"quotesinglbase", 0x201A},
                                             {"quotedblbase", 0x201E},
                                             {"quotedblright", 0x201D},
                                             {"Aacute", 0xC1},
                                             {"Acircumflex", 0xC2},
                                             {"Ecircumflex", 0xCA},
                                             {"Edieresis", 0xCB},
                                             {"Egrave", 0xC8},
                                             {"Iacute", 0xCD},
                                             {"Icircumflex", 0xCE},
                                             {"Idieresis", 0xCF},
                                             {"Igrave", 0xCC},
                                             {"Oacute", 0xD3},
                                             {"Ocircumflex", 0xD4},
                                             {"Ograve", 0xD2},
                                             {"Uacute", 0xDA},
                                             {"Ucircumflex", 0xDB},
                                             {"Ugrave", 0xD9},
                                             {"Yacute", 0xDD},
                                             {"yacute", 0xFD},
                                             {"Ydieresis", 0x178},
                                             {"grave", 0x60},
                                             {"tilde", 0x2DC},
                                             {"section", 0xA7},
                                             {"circumflex", 0x2C6},
                                             {"breve", 0x2D8},
                                             {"cedilla", 0xB8},
                                             {"hungarumlaut", 0x2DD},
                                             {"ogonek", 0x2DB},
                                             {"caron", 0x2C7},
                                             {"Lslash", 0x141},
                                             {"dotlessi", 0x131},
                                             {"mu", 0xB5},
                                             {"lslash", 0x142},
                                             {"fi", 0xFB01},
                                             {"fl", 0xFB02},
                                             {"currency", 0xA4},
                                             {"degree", 0xB0},
                                             {"onesuperior", 0xB9},
                                             {"twosuperior", 0xB2},
                                             {"threesuperior", 0xB3},
                                             {"threequarters", 0xBE},
                                             {"equivalence", 0x2261},
                                             {"plusminus", 0xB1},
                                             {"ellipsis", 0x2026},
                                             {"perthousand", 0x2030},
                                             {"multiply", 0xD7},
                                             {"fraction", 0x2044},
                                             {"divide", 0xF7},
                                             {"approxequal", 0x2248},
                                             {"ring", 0x2DA},
                                             {"bullet", 0x2022},
                                             {"dotaccent", 0x2D9},
                                             {"brokenbar", 0xA6},
                                             {"minus", 0x2212},
                                             {"endash", 0x2013},
                                             {"emdash", 0x2014},
                                             {"macron", 0xAF}};

std::uint32_t CharacterOfName(const char* name) {
  for (const auto& n : kNameCharacters) {
    if (std::strcmp(n.name, name) == 0) return n.character;
  }
  return 0;
}

// --- keywords ---

enum Token : std::int32_t {
  kTokError = -1,
  kTokNumber = 1,
  kTokString = 2,
  kTokLiteral = 3,
  kTokName = 4,
  kKwRD = 100,
  kKwStandardEncoding,
  kKwAscender,
  kKwCharStrings,
  kKwDescender,
  kKwEncoding,
  kKwEndKernPairs,
  kKwFontBBox,
  kKwND,
  kKwNP,
  kKwStartKernData,
  kKwStartKernPairs,
  kKwSubrs,
  kKwDef,
  kKwDup,
  kKwEnd,
  kKwLenIV,
  kKwPut,
  kKwReadonly,
  kKwKPX,
  kKwOther,  // recognised, acted on by no reader
};

struct Keyword {
  const char* name;
  std::int32_t token;
};

// In strcmp order.
constexpr Keyword kKeywords[] = {{"-|", kKwRD},
                                 {"AdobeStandardEncoding", kKwStandardEncoding},
                                 {"Ascender", kKwAscender},
                                 {"BlueFuzz", kKwOther},
                                 {"BlueScale", kKwOther},
                                 {"BlueShift", kKwOther},
                                 {"BlueValues", kKwOther},
                                 {"CapHeight", kKwOther},
                                 {"CharStrings", kKwCharStrings},
                                 {"Copyright", kKwOther},
                                 {"Descender", kKwDescender},
                                 {"Encoding", kKwEncoding},
                                 {"EncodingScheme", kKwOther},
                                 {"EndCharMetrics", kKwOther},
                                 {"EndKernData", kKwOther},
                                 {"EndKernPairs", kKwEndKernPairs},
                                 {"FID", kKwOther},
                                 {"FamilyBlues", kKwOther},
                                 {"FamilyName", kKwOther},
                                 {"FamilyOtherBlues", kKwOther},
                                 {"FontBBox", kKwFontBBox},
                                 {"FontMatrix", kKwOther},
                                 {"FontName", kKwOther},
                                 {"FontType", kKwOther},
                                 {"ForceBold", kKwOther},
                                 {"FullName", kKwOther},
                                 {"ItalicAngle", kKwOther},
                                 {"KP", kKwOther},
                                 {"KPX", kKwKPX},
                                 {"LanguageGroup", kKwOther},
                                 {"Metrics", kKwOther},
                                 {"MinFeature", kKwOther},
                                 {"ND", kKwND},
                                 {"NP", kKwNP},
                                 {"Notice", kKwOther},
                                 {"OtherBlues", kKwOther},
                                 {"PaintType", kKwOther},
                                 {"Private", kKwOther},
                                 {"RD", kKwRD},
                                 {"RndStemUp", kKwOther},
                                 {"StandardEncoding", kKwStandardEncoding},
                                 {"StartCharMetrics", kKwOther},
                                 {"StartKernData", kKwStartKernData},
                                 {"StartKernPairs", kKwStartKernPairs},
                                 {"StdHW", kKwOther},
                                 {"StdVW", kKwOther},
                                 {"StemSnapH", kKwOther},
                                 {"StemSnapV", kKwOther},
                                 {"StrokeWidth", kKwOther},
                                 {"Subrs", kKwSubrs},
                                 {"UnderlinePosition", kKwOther},
                                 {"UnderlineThickness", kKwOther},
                                 {"UniqueID", kKwOther},
                                 {"Weight", kKwOther},
                                 {"XHeight", kKwOther},
                                 {"def", kKwDef},
                                 {"definefont", kKwOther},
                                 {"dup", kKwDup},
                                 {"eexec", kKwOther},
                                 {"end", kKwEnd},
                                 {"false", kKwOther},
                                 {"isFixedPitch", kKwOther},
                                 {"lenIV", kKwLenIV},
                                 {"noaccess", kKwOther},
                                 {"password", kKwOther},
                                 {"put", kKwPut},
                                 {"readonly", kKwReadonly},
                                 {"true", kKwOther},
                                 {"version", kKwOther},
                                 {"|", kKwNP},
                                 {"|-", kKwND}};
static_assert(std::size(kKeywords) == 71);

std::int32_t LookupKeyword(const char* name) {
  auto it =
      std::lower_bound(std::begin(kKeywords), std::end(kKeywords), name,
                       [](const Keyword& k, const char* n) { return std::strcmp(k.name, n) < 0; });
  if (it != std::end(kKeywords) && std::strcmp(it->name, name) == 0) return it->token;
  return 0;
}

// --- the process-wide parser state ---

struct Entry {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool present = false;
};

struct ParserState {
  std::int32_t lenIV = 4;
  float originX = 0;  // |llx|
  float originY = 0;  // |ury|
  std::int32_t ascender = 0;
  std::int32_t descender = 0;
  bool flex = false;
  std::vector<Entry> subrs;
  std::vector<Entry> charStrings;  // 256 when read
  std::vector<char> tokenBuffer;
  std::uint8_t* text = nullptr;
  std::uint32_t length = 0;
};
ParserState gParse;

struct TokenResult {
  std::int32_t type = kTokName;
  double number = 0;
  std::uint32_t start = 0;  // span of a string or name
  std::uint32_t end = 0;
};

bool IsNameChar(std::uint8_t c) {
  return std::isalnum(c) || c == '_' || c == '-' || c == ',' || c == '.' || c == ';' || c == ':' ||
         c == '|';
}

constexpr std::uint32_t kMaxTokenText = 64000;

// Reads the token at pos; pos moves past it.
TokenResult NextToken(std::uint32_t& pos) {
  const std::uint8_t* t = gParse.text;
  const std::uint32_t n = gParse.length;
  TokenResult r;
  for (;;) {
    while (pos < n &&
           (t[pos] < 0x21 || t[pos] > 0x7E || t[pos] == ';' || t[pos] == ':' || t[pos] == ',')) {
      ++pos;
    }
    if (pos >= n) {
      pos = n;
      r.type = kTokName;
      r.start = r.end = n;
      return r;
    }
    const std::uint8_t c = t[pos];
    if (c == '%') {
      while (pos < n && t[pos] != '\n' && t[pos] != '\r') ++pos;
      continue;
    }
    const bool barName = c == '|' || (c == '-' && pos + 1 < n && t[pos + 1] == '|');
    if (!barName && (std::isdigit(c) || c == '-')) {
      const char* first = reinterpret_cast<const char*>(t + pos);
      const char* last = reinterpret_cast<const char*>(t + n);
      // A radix number: digits, "#", digits.
      std::uint32_t q = pos;
      while (q < n && std::isdigit(t[q])) ++q;
      if (q > pos && q < n && t[q] == '#') {
        int base = 0;
        std::from_chars(first, reinterpret_cast<const char*>(t + q), base);
        if (base >= 2 && base <= 36) {
          long long v = 0;
          auto res = std::from_chars(reinterpret_cast<const char*>(t + q + 1), last, v, base);
          if (res.ec == std::errc()) {
            pos = static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(res.ptr) - t);
            r.type = kTokNumber;
            r.number = static_cast<double>(v);
            return r;
          }
        }
      }
      double v = 0;
      auto res = std::from_chars(first, last, v);
      if (res.ec == std::errc() || res.ec == std::errc::result_out_of_range) {
        pos = static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(res.ptr) - t);
        r.type = kTokNumber;
        r.number = res.ec == std::errc() ? v : 0.0;
        return r;
      }
      ++pos;  // a "-" that reads no number
      continue;
    }
    if (c == '(') {
      int depth = 0;
      r.start = ++pos;
      while (pos < n) {
        if (t[pos] == '(') {
          ++depth;
        } else if (t[pos] == ')') {
          if (depth == 0) break;
          --depth;
        }
        ++pos;
      }
      r.end = pos;
      if (pos < n) ++pos;
      r.type = (r.end - r.start > kMaxTokenText) ? kTokError : kTokString;
      return r;
    }
    const bool literal = c == '/';
    std::uint32_t q = literal ? pos + 1 : pos;
    if (!literal && !IsNameChar(c)) {
      ++pos;
      continue;
    }
    r.start = q;
    while (q < n && IsNameChar(t[q])) ++q;
    r.end = q;
    pos = q;
    const std::uint32_t len = r.end - r.start;
    if (len > kMaxTokenText) {
      r.type = kTokError;
      return r;
    }
    std::memcpy(gParse.tokenBuffer.data(), t + r.start, len);
    gParse.tokenBuffer[len] = 0;
    const std::int32_t kw = LookupKeyword(gParse.tokenBuffer.data());
    r.type = kw ? kw : (literal ? kTokLiteral : kTokName);
    return r;
  }
}

const char* TokenText() {
  return gParse.tokenBuffer.data();
}

// The charstring cipher, in place.
void DecipherCharstring(std::uint8_t* p, std::uint32_t n) {
  std::uint16_t r = 4330;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    p[i] = static_cast<std::uint8_t>(c ^ (r >> 8));
    r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
  }
}

// Reads "<length> RD <bytes>": the binary's span, checked against the text.
std::int32_t ReadBinary(std::uint32_t& pos, Entry& e) {
  TokenResult len = NextToken(pos);
  if (len.type != kTokNumber || len.number < 0) return kType1Malformed;
  TokenResult rd = NextToken(pos);
  if (rd.type != kKwRD) return kType1Malformed;
  const std::uint32_t start = pos + 1;  // one space after RD
  const double count = len.number;
  if (start > gParse.length || count > static_cast<double>(gParse.length - start)) {
    return kType1Malformed;
  }
  e.offset = start;
  e.length = static_cast<std::uint32_t>(count);
  e.present = true;
  DecipherCharstring(gParse.text + e.offset, e.length);
  pos = start + e.length;
  return kType1Ok;
}

std::int32_t ReadEncoding(std::uint32_t& pos) {
  RebuildNames();
  std::uint32_t q = pos;
  TokenResult tok = NextToken(q);
  if (tok.type == kKwStandardEncoding) {
    pos = q;
    return kType1Ok;
  }
  if (tok.type != kTokNumber) return kType1Ok;
  pos = q;
  const int count = static_cast<int>(std::clamp(tok.number, 0.0, 256.0));
  for (auto& e : gNames) e.name[0] = 0;
  int read = 0;
  while (read < count && pos < gParse.length) {
    std::uint32_t before = pos;
    tok = NextToken(pos);
    if (tok.type == kKwReadonly || tok.type == kKwDef) break;
    if (pos == before) break;
    if (tok.type != kKwDup) continue;
    TokenResult code = NextToken(pos);
    if (code.type != kTokNumber) return kType1Malformed;
    TokenResult name = NextToken(pos);
    if (name.type != kTokLiteral && name.type < 100) return kType1Malformed;
    const auto sc = static_cast<std::int32_t>(code.number);
    for (auto& e : gNames) {
      if (e.standardCode == sc) {
        std::snprintf(e.name, sizeof e.name, "%s", TokenText());
        break;
      }
    }
    std::uint32_t p2 = pos;
    if (NextToken(p2).type == kKwPut) pos = p2;
    ++read;
  }
  SortByName();
  return kType1Ok;
}

std::int32_t ReadSubrs(std::uint32_t& pos) {
  gParse.subrs.clear();
  std::uint32_t q = pos;
  TokenResult count = NextToken(q);
  if (count.type != kTokNumber) return kType1Ok;
  pos = q;
  if (count.number < 0) return kType1Malformed;
  if (count.number == 0) return kType1Ok;
  if (count.number > 65535) return kType1Malformed;
  const auto n = static_cast<std::uint32_t>(count.number);
  gParse.subrs.assign(n + 1, Entry{});
  while (pos < gParse.length) {
    q = pos;
    TokenResult tok = NextToken(q);
    if (tok.type == kKwEnd || tok.type == kKwND || tok.type == kKwCharStrings) break;
    pos = q;
    if (tok.type != kKwDup) continue;
    TokenResult index = NextToken(pos);
    if (index.type != kTokNumber || index.number < 0) return kType1Malformed;
    if (index.number > n) return kType1SubrIndex;
    Entry e;
    if (std::int32_t st = ReadBinary(pos, e); st < 0) return st;
    gParse.subrs[static_cast<std::uint32_t>(index.number)] = e;
  }
  const std::uint32_t lenIV = static_cast<std::uint32_t>(std::max(gParse.lenIV, 0));
  if (n >= 3 && gParse.subrs[1].length == lenIV + 5 && gParse.subrs[2].length == lenIV + 5 &&
      gParse.subrs[3].length == lenIV + 1) {
    gParse.flex = true;
  }
  return kType1Ok;
}

std::int32_t ReadCharStrings(std::uint32_t& pos) {
  std::uint32_t q = pos;
  TokenResult count = NextToken(q);
  if (count.type == kTokNumber) {
    pos = q;
    gParse.charStrings.assign(256, Entry{});
  } else if (gParse.charStrings.empty()) {
    gParse.charStrings.assign(256, Entry{});
  }
  while (pos < gParse.length) {
    TokenResult tok = NextToken(pos);
    if (tok.type == kKwEnd) break;
    if (tok.type != kTokLiteral) continue;
    GlyphNameEntry* entry = FindName(TokenText());
    Entry e;
    if (std::int32_t st = ReadBinary(pos, e); st < 0) return st;
    if (entry) gParse.charStrings[static_cast<std::uint32_t>(entry->code)] = e;
  }
  return kType1Ok;
}

void ReadKerning(std::uint32_t& pos) {
  // The pairs are read and passed over: text is never kerned.
  while (pos < gParse.length) {
    TokenResult tok = NextToken(pos);
    if (tok.type == kKwEndKernPairs) break;
  }
}

std::int32_t ParseHeader() {
  std::uint32_t pos = 0;
  while (pos < gParse.length) {
    TokenResult tok = NextToken(pos);
    std::int32_t st = kType1Ok;
    switch (tok.type) {
      case kTokError:
        return kType1TokenError;
      case kKwAscender:
      case kKwDescender: {
        std::uint32_t q = pos;
        TokenResult v = NextToken(q);
        if (v.type == kTokNumber) {
          pos = q;
          const auto value = static_cast<std::int32_t>(std::clamp(v.number, -1e6, 1e6));
          (tok.type == kKwAscender ? gParse.ascender : gParse.descender) = value;
        }
        break;
      }
      case kKwLenIV: {
        std::uint32_t q = pos;
        TokenResult v = NextToken(q);
        if (v.type == kTokNumber) {
          pos = q;
          gParse.lenIV = static_cast<std::int32_t>(std::clamp(v.number, -1.0, 4096.0));
        }
        break;
      }
      case kKwFontBBox: {
        double box[4] = {};
        for (double& b : box) {
          std::uint32_t q = pos;
          TokenResult v = NextToken(q);
          if (v.type != kTokNumber) break;
          pos = q;
          b = std::clamp(v.number, -1e6, 1e6);
        }
        gParse.originX = std::fabs(static_cast<float>(static_cast<std::int32_t>(box[0])));
        gParse.originY = std::fabs(static_cast<float>(static_cast<std::int32_t>(box[3])));
        break;
      }
      case kKwEncoding:
        st = ReadEncoding(pos);
        break;
      case kKwSubrs:
        st = ReadSubrs(pos);
        break;
      case kKwCharStrings:
        st = ReadCharStrings(pos);
        break;
      case kKwStartKernData:
      case kKwStartKernPairs:
        ReadKerning(pos);
        break;
      default:
        break;
    }
    if (st < 0) return st;
  }
  return kType1Ok;
}

// --- containers ---

void DecipherEexec(std::uint8_t* p, std::uint32_t n, std::uint16_t& r) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    p[i] = static_cast<std::uint8_t>(c ^ (r >> 8));
    r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
  }
}

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// PFB: segments of 0x80, type, 32-bit little-endian length. The text keeps
// its length; false when malformed.
bool UnwrapPfb(std::uint8_t* b, std::uint32_t n) {
  std::uint32_t i = 0;
  while (i < n) {
    if (b[i] != 0x80) {
      ++i;
      continue;
    }
    if (i + 2 > n) return false;
    const std::uint8_t type = b[i + 1];
    if (type == 3) break;
    if (type != 1 && type != 2) return false;
    if (i + 6 > n) return false;
    const std::uint32_t len = Le32(b + i + 2);
    std::memset(b + i, ' ', 6);
    i += 6;
    if (len > n - i) return false;
    if (type == 2) {
      std::uint16_t r = 55665;
      DecipherEexec(b + i, len, r);
      std::memset(b + i, ' ', std::min<std::uint32_t>(4, len));
    }
    i += len;
  }
  return true;
}

// Resource layout: records of a 32-bit length (counting type and zero
// bytes), a type and a zero byte. Returns the text length, or -1.
std::int64_t UnwrapResource(std::uint8_t* b, std::uint32_t n) {
  std::uint32_t in = 0, out = 0;
  std::uint16_t r = 55665;
  bool firstBinary = true;
  while (in + 6 <= n) {
    const std::uint32_t len = Be32(b + in);
    const std::uint8_t type = b[in + 4];
    if (type != 1 && type != 2) break;
    if (len < 2 || len - 2 > n - (in + 6)) return -1;
    const std::uint32_t data = len - 2;
    std::memmove(b + out, b + in + 6, data);
    if (type == 2) {
      DecipherEexec(b + out, data, r);
      if (firstBinary) std::memset(b + out, ' ', std::min<std::uint32_t>(4, data));
      firstBinary = false;
    }
    in += 6 + data;
    out += data;
  }
  if (out < n) b[out] = ' ';
  return out;
}

// --- the charstring interpreter (process-wide state) ---

struct Interpreter {
  float x = 0, y = 0;  // current point, font program coordinates
  bool open = false;
  GGeoPoint<GFloat32> subpathStart;
  bool metricsDone = false;
  bool seac = false;
  bool collectingFlex = false;
  std::vector<GGeoPoint<GFloat32>> flexPoints;
  GGeoPoint<GFloat32> flexStart;
  GType1Glyph* path = nullptr;
  std::int32_t status = kType1Ok;
};
Interpreter gRun;

constexpr std::size_t kMaxFlexValues = 112;

GGeoPoint<GFloat32> ToGlyph(float x, float y) {
  return {x + gParse.originX, gParse.originY - y};
}

void MoveCurrent(float dx, float dy) {
  gRun.x += dx;
  gRun.y += dy;
  if (gRun.collectingFlex) {
    if (gRun.flexPoints.size() * 2 + 2 > kMaxFlexValues) {
      gRun.status = kType1Malformed;
      return;
    }
    gRun.flexPoints.push_back({gRun.x, gRun.y});
    return;
  }
  if (!gRun.open) {
    gRun.subpathStart = ToGlyph(gRun.x, gRun.y);
    gRun.path->MoveTo(gRun.subpathStart);
    gRun.open = true;
  }
}

void EnsureOpen() {
  if (!gRun.open) {
    gRun.subpathStart = ToGlyph(gRun.x, gRun.y);
    gRun.path->MoveTo(gRun.subpathStart);
    gRun.open = true;
  }
}

void Line(float dx, float dy) {
  EnsureOpen();
  gRun.x += dx;
  gRun.y += dy;
  gRun.path->LineTo(ToGlyph(gRun.x, gRun.y));
}

void Curve(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3) {
  EnsureOpen();
  const float x1 = gRun.x + dx1, y1 = gRun.y + dy1;
  const float x2 = x1 + dx2, y2 = y1 + dy2;
  const float x3 = x2 + dx3, y3 = y2 + dy3;
  gRun.path->CurveTo(ToGlyph(x1, y1), ToGlyph(x2, y2), ToGlyph(x3, y3));
  gRun.x = x3;
  gRun.y = y3;
}

void CloseOpenSubpath() {
  if (gRun.open) {
    gRun.path->LineTo(gRun.subpathStart);
    gRun.open = false;
  }
}

void RecordMetrics(float sbx, float wx) {
  if (gRun.seac || gRun.metricsDone) return;
  gRun.path->advanceStart = std::min(gParse.originX, gParse.originX + sbx);
  gRun.path->advanceEnd = gParse.originX + wx;
  gRun.metricsDone = true;
}

void EndFlex() {
  gRun.collectingFlex = false;
  const auto& p = gRun.flexPoints;
  if (p.size() >= 7) {
    if (!gRun.open) {
      gRun.subpathStart = ToGlyph(gRun.flexStart.x, gRun.flexStart.y);
      gRun.path->MoveTo(gRun.subpathStart);
      gRun.open = true;
    }
    gRun.path->CurveTo(ToGlyph(p[1].x, p[1].y), ToGlyph(p[2].x, p[2].y), ToGlyph(p[3].x, p[3].y));
    gRun.path->CurveTo(ToGlyph(p[4].x, p[4].y), ToGlyph(p[5].x, p[5].y), ToGlyph(p[6].x, p[6].y));
    gRun.x = p[6].x;
    gRun.y = p[6].y;
  }
  gRun.flexPoints.clear();
}

// Runs one charstring; returns false when it must stop (return, endchar,
// or a fault recorded in gRun.status).
enum class RunEnd { kContinue, kReturn, kEndChar };

RunEnd Run(const Entry& e, int depth);

RunEnd CallSubr(std::int32_t index, int depth) {
  if (index < 0 || static_cast<std::size_t>(index) >= gParse.subrs.size()) {
    return RunEnd::kContinue;
  }
  const Entry& s = gParse.subrs[static_cast<std::size_t>(index)];
  if (!s.present) return RunEnd::kContinue;
  if (depth + 1 > GType1Font::kMaxNesting) {
    gRun.status = kType1Malformed;
    return RunEnd::kReturn;
  }
  const RunEnd r = Run(s, depth + 1);
  return r == RunEnd::kEndChar ? RunEnd::kEndChar : RunEnd::kContinue;
}

const Entry* CharStringOfStandard(std::int32_t standardCode) {
  GlyphNameEntry* g = FindStandard(standardCode);
  if (!g || g->code == 0 || gParse.charStrings.empty()) return nullptr;
  const Entry& e = gParse.charStrings[static_cast<std::size_t>(g->code)];
  return e.present ? &e : nullptr;
}

void EndChar() {
  if (!gRun.seac) {
    gRun.x = 0;
    gRun.y = 0;
    gRun.metricsDone = false;
  }
  CloseOpenSubpath();
}

RunEnd Run(const Entry& e, int depth) {
  const std::uint32_t lenIV = static_cast<std::uint32_t>(std::max(gParse.lenIV, 0));
  if (e.length < lenIV) {
    gRun.status = kType1Malformed;
    return RunEnd::kReturn;
  }
  const std::uint8_t* p = gParse.text + e.offset + lenIV;
  const std::uint8_t* end = gParse.text + e.offset + e.length;
  std::int32_t stack[50];
  int sp = 0;
  auto push = [&](std::int32_t v) {
    if (sp < 50)
      stack[sp++] = v;
    else
      stack[49] = v;
  };
  while (p < end) {
    const std::uint8_t v = *p++;
    if (v >= 32) {
      if (v <= 246) {
        push(static_cast<std::int32_t>(v) - 139);
      } else if (v <= 254) {
        if (p >= end) break;
        const std::int32_t w = *p++;
        push(v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108);
      } else {
        if (end - p < 4) break;
        push(static_cast<std::int32_t>(Be32(p)));
        p += 4;
      }
      continue;
    }
    std::int32_t op = v;
    if (op == 12) {
      if (p >= end) break;
      op = 100 + *p++;
    }
    const int n = sp;
    sp = 0;  // every operator empties the stack
    const std::int32_t* a = stack;
    switch (op) {
      case 4:  // vmoveto
        if (n == 1) MoveCurrent(0, static_cast<float>(a[0]));
        break;
      case 22:  // hmoveto
        if (n == 1) MoveCurrent(static_cast<float>(a[0]), 0);
        break;
      case 21:  // rmoveto
        if (n == 2) MoveCurrent(static_cast<float>(a[0]), static_cast<float>(a[1]));
        break;
      case 5:  // rlineto
        if (n == 2) Line(static_cast<float>(a[0]), static_cast<float>(a[1]));
        break;
      case 6:  // hlineto
        if (n == 1) Line(static_cast<float>(a[0]), 0);
        break;
      case 7:  // vlineto
        if (n == 1) Line(0, static_cast<float>(a[0]));
        break;
      case 8:  // rrcurveto
        if (n == 6) {
          Curve(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
                static_cast<float>(a[3]), static_cast<float>(a[4]), static_cast<float>(a[5]));
        }
        break;
      case 30:  // vhcurveto
        if (n == 4) {
          Curve(0, static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]),
                static_cast<float>(a[3]), 0);
        }
        break;
      case 31:  // hvcurveto
        if (n == 4) {
          Curve(static_cast<float>(a[0]), 0, static_cast<float>(a[1]), static_cast<float>(a[2]), 0,
                static_cast<float>(a[3]));
        }
        break;
      case 9:  // closepath
        if (gRun.open) {
          gRun.path->Close();
          gRun.open = false;
        }
        break;
      case 13:  // hsbw
        if (n == 2 && !gRun.seac) {
          gRun.x = static_cast<float>(a[0]);
          gRun.y = 0;
          RecordMetrics(static_cast<float>(a[0]), static_cast<float>(a[1]));
        }
        break;
      case 107:  // sbw
        if (n == 4 && !gRun.seac) {
          gRun.x = static_cast<float>(a[0]);
          gRun.y = static_cast<float>(a[1]);
          RecordMetrics(static_cast<float>(a[0]), static_cast<float>(a[2]));
        }
        break;
      case 14:  // endchar
        EndChar();
        return RunEnd::kEndChar;
      case 11:  // return
        return RunEnd::kReturn;
      case 10: {  // callsubr
        std::int32_t index = -1;
        if (n == 1)
          index = a[0];
        else if (n == 4 && gRun.collectingFlex)
          index = a[3];
        else
          break;
        if (gParse.flex && index == 1 && !gRun.collectingFlex) {
          gRun.collectingFlex = true;
          gRun.flexPoints.clear();
          gRun.flexStart = {gRun.x, gRun.y};
        } else if (gParse.flex && index == 0 && gRun.collectingFlex) {
          EndFlex();
          if (gRun.status < 0) return RunEnd::kReturn;
          break;
        }
        const RunEnd r = CallSubr(index, depth);
        if (gRun.status < 0) return RunEnd::kReturn;
        if (r == RunEnd::kEndChar) return r;
        break;
      }
      case 106: {  // seac
        if (n != 5) break;
        if (depth + 1 > GType1Font::kMaxNesting) {
          gRun.status = kType1Malformed;
          return RunEnd::kReturn;
        }
        const Entry* accent = CharStringOfStandard(a[4]);
        const Entry* base = CharStringOfStandard(a[3]);
        const float bx = gRun.x, by = gRun.y;
        if (accent) {
          gRun.seac = true;
          gRun.x = bx + static_cast<float>(a[1]);
          gRun.y = by + static_cast<float>(a[2]);
          Run(*accent, depth + 1);
          gRun.seac = false;
          if (gRun.status < 0) return RunEnd::kReturn;
          gRun.x = bx;
          gRun.y = by;
        }
        if (base) {
          Run(*base, depth + 1);
          if (gRun.status < 0) return RunEnd::kReturn;
        } else {
          EndChar();
        }
        return RunEnd::kEndChar;
      }
      default:  // hints, div, callothersubr, pop, setcurrentpoint, dotsection ...
        break;
    }
    if (gRun.status < 0) return RunEnd::kReturn;
  }
  // Ran to its length (or cut a number short) without endchar or return.
  gRun.status = kType1Malformed;
  return RunEnd::kReturn;
}

float Round(float v) {
  return std::floor(v + 0.5f);
}

}  // namespace

const char* GlyphNameOfCode(unsigned char code) {
  return kBuiltInEncoding[code];
}

std::int32_t CodeOfGlyphName(const char* name) {
  if (!name || !*name) return -1;
  for (int i = 0; i < 256; ++i) {
    if (std::strcmp(kBuiltInEncoding[i], name) == 0) return i;
  }
  return -1;
}

std::int32_t StandardCodeOfGlyphName(const char* name) {
  if (!name || !*name) return -1;
  for (int i = 32; i <= 126; ++i) {
    if (std::strcmp(kBuiltInEncoding[i], name) == 0) return i;
  }
  for (const auto& s : kStandardHigh) {
    if (std::strcmp(s.name, name) == 0) return s.code;
  }
  return -1;
}

std::uint32_t UnicodeOfCode(unsigned char code) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const char* name = kBuiltInEncoding[c];
      if (!*name) continue;
      t[static_cast<std::size_t>(c)] = (c >= 32 && c <= 126 && c != 39 && c != 96)
                                           ? static_cast<std::uint32_t>(c)
                                           : CharacterOfName(name);
    }
    return t;
  }();
  return table[code];
}

std::string ProgramTextToUtf8(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    const auto code = static_cast<unsigned char>(*p);
    std::uint32_t c = UnicodeOfCode(code);
    if (c == 0) c = code < 128 ? code : 0xFFFD;  // controls stay; unassigned codes
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

GType1Font::GType1Font() = default;
GType1Font::~GType1Font() = default;

GType1Glyph* GType1Font::GlyphFor(unsigned char code) {
  return code < 32 ? nullptr : &glyphs[code - 32];
}

bool GType1Font::Read(GStream& s) {
  return Load(s, nullptr);
}

bool GType1Font::LoadFile(const GFileSpec& spec) {
  GFileStream s(spec, GStream::kReadable);
  return Load(s, &spec);
}

bool GType1Font::Load(GStream& s, const GFileSpec* metrics) {
  loadStatus_ = kType1Failed;
  if (!s.Open()) return false;
  const std::uint32_t total = s.GetSize();
  std::unique_ptr<std::uint8_t[]> buffer(
      new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(total, 4097) + 1]);
  if (!buffer) {
    loadStatus_ = kType1NoMemory;
    s.Close();
    return false;
  }
  // Reset the font and the process-wide tables.
  RebuildNames();
  for (int i = 0; i < kGlyphSlots; ++i) {
    glyphs[i].Clear();
    glyphs[i].advanceStart = glyphs[i].advanceEnd = 0;
    glyphs[i].SetName(i + 32 < 256 ? kBuiltInEncoding[i + 32] : "");
  }
  gParse = ParserState{};
  gParse.tokenBuffer.assign(65536, ' ');
  struct Cleanup {
    ~Cleanup() { gParse = ParserState{}; }
  } cleanup;

  std::uint32_t done = 0;
  const std::uint32_t head = std::min<std::uint32_t>(total, 4096);
  s.Seek(0, GStream::kFromStart);
  if (!s.Read(buffer.get(), head, done) || done != head) {
    s.Close();
    return false;
  }
  std::int64_t hit = -1;
  bool pfb = false;
  for (std::uint32_t i = 0; i + 1 < head; ++i) {
    if (buffer[i] != '%' || buffer[i + 1] != '!') continue;
    if (i >= 6 && buffer[i - 6] == 0x80 && buffer[i - 5] == 0x01) {
      hit = i;
      pfb = true;
      break;
    }
    if (i >= 6 && buffer[i - 2] == 0x01) {
      hit = i;
      break;
    }
  }
  if (hit < 0) {
    s.Close();
    return false;
  }
  const auto from = static_cast<std::uint32_t>(hit - 6);
  s.Seek(static_cast<std::int32_t>(from), GStream::kFromStart);
  const std::uint32_t rest = total - from;
  if (!s.Read(buffer.get(), rest, done) || done != rest) {
    s.Close();
    return false;
  }
  s.Close();
  std::uint32_t textLength = rest;
  if (pfb) {
    if (!UnwrapPfb(buffer.get(), rest)) return false;
  } else {
    const std::int64_t n = UnwrapResource(buffer.get(), rest);
    if (n < 0) return false;
    textLength = static_cast<std::uint32_t>(n);
  }
  std::vector<std::uint8_t> text(buffer.get(), buffer.get() + textLength);
  buffer.reset();
  if (metrics) {
    GFileSpec afm = *metrics;
    afm.AppendSuffix(".AFM");
    GFileStream ms(afm, GStream::kReadable);
    if (ms.Open()) {
      const std::uint32_t size = ms.GetSize();
      std::vector<std::uint8_t> m(size);
      std::uint32_t got = 0;
      if (size > 0 && ms.Read(m.data(), size, got) && got == size) {
        const std::uint32_t window = std::min<std::uint32_t>(size, 1024);
        const char key[] = "StartFontMetrics";
        auto at = std::search(m.begin(), m.begin() + window, key, key + sizeof key - 1);
        if (at != m.begin() + window && at != m.begin()) {
          auto zero = std::find(at, m.end(), std::uint8_t{0});
          m = std::vector<std::uint8_t>(at, zero);
        }
        text.push_back(' ');
        text.insert(text.end(), m.begin(), m.end());
      }
      ms.Close();
    }
  }
  gParse.text = text.data();
  gParse.length = static_cast<std::uint32_t>(text.size());
  std::int32_t st = ParseHeader();
  if (st < 0) {
    loadStatus_ = st;
    return false;
  }
  if (gParse.charStrings.empty()) return false;
  // Build the glyphs.
  baseline = gParse.originY;
  for (int code = 32; code < 256; ++code) {
    const Entry& e = gParse.charStrings[static_cast<std::size_t>(code)];
    if (!e.present) continue;
    gRun.path = &glyphs[code - 32];
    gRun.status = kType1Ok;
    gRun.seac = false;
    gRun.collectingFlex = false;
    Run(e, 0);
    gRun.path = nullptr;
    if (gRun.status < 0) {
      loadStatus_ = gRun.status;
      gRun = Interpreter{};
      return false;
    }
  }
  // Metrics.
  float ascender = static_cast<float>(gParse.ascender);
  float descender = static_cast<float>(gParse.descender);
  if (gParse.ascender == 0 || gParse.descender == 0) {
    GType1Glyph& l = glyphs['l' - 32];
    GType1Glyph& j = glyphs['j' - 32];
    ascender = l.Empty() ? Round(baseline / 3) : Round(baseline - l.GetLocalBounds().top);
    descender = j.Empty() ? -Round(baseline / 3) : -Round(j.GetLocalBounds().bottom - baseline);
  }
  const float ascLine = baseline - ascender;
  const float descLine = std::max(baseline - descender, baseline);
  metricHeight = (descLine + 16) - ascLine;
  loadStatus_ = kType1Ok;
  SizeChanged();
  return true;
}

bool GType1Font::SizeChanged() {
  if (metricHeight > 0) {
    scale = GFontStyle::size / metricHeight;
    inverseScale = scale != 0 ? 1.0f / scale : 1.0f;
  }
  return true;
}

float GType1Font::GetLineHeight() {
  return metricHeight * scale;
}

void GType1Font::DrawText(GPort* port, const GGeoPoint<GFloat32>& origin, const char* text) {
  if (!text || !*text || !port || !(scale > 1e-10f)) return;
  float pen = origin.x / scale;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= 33) pen -= glyphs[first - 32].GetPosition().x;
  for (const char* c = text; *c; ++c) {
    const auto code = static_cast<unsigned char>(*c);
    if (code < 32) continue;
    GType1Glyph& g = glyphs[code - 32];
    g.CopyStyle(*this);
    g.ResetTransform(true);
    GAffineTransform m;
    m.Translate(pen, origin.y / scale);
    m.Scale(scale, scale);
    g.ConcatTransform(m, true);
    g.Draw(port);
    pen += g.Advance();
  }
}

bool GType1Font::MeasureText(const char* text, GGeoPoint<GFloat32>* size, float pixelSize) {
  if (!text || !*text || !size || !(scale > 1e-10f)) return false;
  float width = 0, height = metricHeight;
  for (const char* c = text; *c; ++c) {
    const auto code = static_cast<unsigned char>(*c);
    if (code < 32) continue;
    GType1Glyph& g = glyphs[code - 32];
    width += g.Advance();
    if (!g.Empty()) height = std::max(height, g.GetLocalBounds().bottom);
  }
  const float f = pixelSize == 0 ? scale : pixelSize / metricHeight;
  *size = {width * f, height * f};
  return true;
}

}  // namespace pdx::guikit
