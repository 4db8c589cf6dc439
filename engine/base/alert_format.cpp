// The checked formatter of alert texts and the resolution of the \U escapes
// of the engine's constant texts.
//
// Alert texts come from translations and from callers' data, so they are
// never handed to printf: each placeholder is parsed here, checked against
// the kind of its argument, and only a conversion we built ourselves (flags,
// width, precision and one conversion letter) is formatted.

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/alerts.h"

namespace pdx {

namespace {

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\Uxxxx" escape at `pos`, or -1.
long EscapeAt(std::string_view text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'U') return -1;
  long value = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = HexValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kWide };

struct Placeholder {
  std::string flags;
  int width = -1;
  int precision = -1;
  Length length = Length::kNone;
  char conversion = 0;
};

// Wraps a signed value into the unsigned width its conversion prints.
std::uint64_t WrapUnsigned(std::int64_t value, Length length) {
  switch (length) {
    case Length::kChar:
      return static_cast<std::uint8_t>(value);
    case Length::kShort:
      return static_cast<std::uint16_t>(value);
    case Length::kLongLong:
    case Length::kWide:
      return static_cast<std::uint64_t>(value);
    case Length::kNone:
    case Length::kLong:
      // A 32-bit value wraps as the engine's 32-bit words always did; a wider
      // one keeps its 64 bits rather than losing digits.
      if (value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max()) {
        return static_cast<std::uint32_t>(value);
      }
      return static_cast<std::uint64_t>(value);
  }
  return static_cast<std::uint64_t>(value);
}

std::int64_t NarrowSigned(std::int64_t value, Length length) {
  if (length == Length::kChar) return static_cast<std::int8_t>(value);
  if (length == Length::kShort) return static_cast<std::int16_t>(value);
  return value;
}

std::uint64_t NarrowUnsigned(std::uint64_t value, Length length) {
  if (length == Length::kChar) return static_cast<std::uint8_t>(value);
  if (length == Length::kShort) return static_cast<std::uint16_t>(value);
  return value;
}

// The conversion we format ourselves, e.g. "%-08.3" + letter.
std::string Spec(const Placeholder& p, char letter) {
  std::string spec = "%" + p.flags;
  if (p.width >= 0) spec += std::to_string(p.width);
  if (p.precision >= 0) spec += "." + std::to_string(p.precision);
  spec += letter;
  return spec;
}

// A text cut to at most `bytes` bytes without splitting a character.
std::string_view CutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string Pad(std::string_view text, const Placeholder& p) {
  // Width counts characters, as the alert panel shows them.
  std::size_t chars = 0;
  for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  std::string out;
  if (p.width < 0 || chars >= static_cast<std::size_t>(p.width)) return std::string(text);
  const std::string fill(static_cast<std::size_t>(p.width) - chars, ' ');
  if (p.flags.find('-') != std::string::npos) return std::string(text) + fill;
  return fill + std::string(text);
}

// Formats one argument for one placeholder; false when they do not match.
bool FormatOne(const Placeholder& p, const AlertArg& arg, std::string& out, std::string& why) {
  using Kind = AlertArg::Kind;
  const char c = p.conversion;
  switch (c) {
    case 'd':
    case 'i':
      if (arg.kind() == Kind::kSigned) {
        out += fmt::sprintf(Spec(p, 'd'), NarrowSigned(arg.as_signed(), p.length));
        return true;
      }
      if (arg.kind() == Kind::kUnsigned) {
        out += fmt::sprintf(Spec(p, 'u'), NarrowUnsigned(arg.as_unsigned(), p.length));
        return true;
      }
      why = "an integer";
      return false;
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      std::uint64_t value = 0;
      if (arg.kind() == Kind::kSigned) {
        value = WrapUnsigned(NarrowSigned(arg.as_signed(), p.length), p.length);
      } else if (arg.kind() == Kind::kUnsigned) {
        value = NarrowUnsigned(arg.as_unsigned(), p.length);
      } else {
        why = "an integer";
        return false;
      }
      out += fmt::sprintf(Spec(p, c), value);
      return true;
    }
    case 'c':
    case 'C': {
      std::uint64_t cp = 0;
      if (arg.kind() == Kind::kSigned) {
        cp = static_cast<std::uint64_t>(arg.as_signed());
      } else if (arg.kind() == Kind::kUnsigned) {
        cp = arg.as_unsigned();
      } else {
        why = "a character code";
        return false;
      }
      if (c == 'c' && p.length == Length::kNone) cp &= 0xFF;
      std::string ch;
      if (cp != 0) AppendUtf8(ch, cp > 0x10FFFF ? 0xFFFD : static_cast<std::uint32_t>(cp));
      out += Pad(ch, p);
      return true;
    }
    case 's':
    case 'S':
      if (arg.kind() != Kind::kText) {
        why = "a text";
        return false;
      }
      out += Pad(p.precision >= 0 ? CutUtf8(arg.as_text(), static_cast<std::size_t>(p.precision))
                                  : arg.as_text(),
                 p);
      return true;
    case '@':
      // An object's description: a text as it is, a number as its value.
      switch (arg.kind()) {
        case Kind::kText:
          out += Pad(arg.as_text(), p);
          return true;
        case Kind::kSigned:
          out += Pad(std::to_string(arg.as_signed()), p);
          return true;
        case Kind::kUnsigned:
          out += Pad(std::to_string(arg.as_unsigned()), p);
          return true;
        case Kind::kReal:
          out += Pad(fmt::format("{}", arg.as_real()), p);
          return true;
      }
      return false;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (arg.kind() != Kind::kReal) {
        why = "a floating-point number";
        return false;
      }
      out += fmt::sprintf(Spec(p, c), arg.as_real());
      return true;
    default:
      why = "a known conversion";
      return false;
  }
}

bool IsConversion(char c) {
  return std::string_view("diuoxXcCsS@fFeEgGaA").find(c) != std::string_view::npos;
}

// Reads a decimal number at `pos` and moves past its digits; -1 when there
// is none or it is larger than any sensible width.
int ReadNumber(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + pos, value);
  if (ec != std::errc() || pos == start || value > 4096) return -1;
  return value;
}

}  // namespace

std::string ResolveUnicodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const long unit = EscapeAt(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    i += 6;
    auto cp = static_cast<std::uint32_t>(unit);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const long low = EscapeAt(text, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
        i += 6;
      }
    }
    AppendUtf8(out, cp);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

AlertFormatted FormatAlertText(std::string_view format, std::span<const AlertArg> args) {
  AlertFormatted result;
  std::string& out = result.text;
  out.reserve(format.size());
  std::size_t next_arg = 0;  // the next argument taken in order

  auto fail = [&](std::string_view placeholder, std::string message) {
    // The placeholder stays as written, so the alert still shows and the
    // fault can be seen.
    out += placeholder;
    if (result.ok) {
      result.ok = false;
      result.fault = fmt::format("\"{}\": {}", placeholder, message);
    }
  };

  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    const std::size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Placeholder p;
    // An explicit position, "%2$s".
    std::optional<std::size_t> position;
    {
      std::size_t look = i;
      if (look < format.size() && format[look] >= '1' && format[look] <= '9') {
        const int n = ReadNumber(format, look);
        if (n > 0 && look < format.size() && format[look] == '$') {
          position = static_cast<std::size_t>(n - 1);
          i = look + 1;
        }
      }
    }
    while (i < format.size() &&
           std::string_view("-+ #0").find(format[i]) != std::string_view::npos) {
      if (p.flags.find(format[i]) == std::string::npos) p.flags += format[i];
      ++i;
    }
    bool star_fault = false;
    std::string star_why;
    auto take_star = [&](int& field) {
      // "*" takes an integer argument in order.
      if (next_arg >= args.size()) {
        star_fault = true;
        star_why = fmt::format("argument {} is missing", next_arg + 1);
        return;
      }
      const AlertArg& a = args[next_arg++];
      std::int64_t v = 0;
      if (a.kind() == AlertArg::Kind::kSigned) {
        v = a.as_signed();
      } else if (a.kind() == AlertArg::Kind::kUnsigned) {
        v = static_cast<std::int64_t>(std::min<std::uint64_t>(a.as_unsigned(), 4096));
      } else {
        star_fault = true;
        star_why = "a width or precision needs an integer";
        return;
      }
      field = static_cast<int>(std::clamp<std::int64_t>(v, -4096, 4096));
    };
    if (i < format.size() && format[i] == '*') {
      ++i;
      take_star(p.width);
      if (!star_fault && p.width < 0) {
        if (p.flags.find('-') == std::string::npos) p.flags += '-';
        p.width = -p.width;
      }
    } else if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      p.width = ReadNumber(format, i);
      if (p.width < 0) star_fault = true, star_why = "width too large";
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        ++i;
        int precision = -1;
        take_star(precision);
        p.precision = precision < 0 ? -1 : precision;
      } else if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        p.precision = ReadNumber(format, i);
        if (p.precision < 0) star_fault = true, star_why = "precision too large";
      } else {
        p.precision = 0;
      }
    }
    // Length modifiers.
    if (i < format.size()) {
      const char m = format[i];
      if (m == 'h') {
        ++i;
        p.length = Length::kShort;
        if (i < format.size() && format[i] == 'h') ++i, p.length = Length::kChar;
      } else if (m == 'l') {
        ++i;
        p.length = Length::kLong;
        if (i < format.size() && format[i] == 'l') ++i, p.length = Length::kLongLong;
      } else if (m == 'q' || m == 'L') {
        ++i;
        p.length = Length::kLongLong;
      } else if (m == 'z' || m == 'j' || m == 't') {
        ++i;
        p.length = Length::kWide;
      }
    }
    if (i >= format.size()) {
      fail(format.substr(start), "the placeholder is incomplete");
      break;
    }
    p.conversion = format[i++];
    const std::string_view placeholder = format.substr(start, i - start);
    if (star_fault) {
      fail(placeholder, star_why);
      continue;
    }
    if (!IsConversion(p.conversion)) {
      // Among them %n and %p: nothing is ever written through or shown of a
      // pointer.
      fail(placeholder, "unknown conversion");
      continue;
    }
    const std::size_t index = position ? *position : next_arg++;
    if (index >= args.size()) {
      fail(placeholder, fmt::format("argument {} is missing ({} given)", index + 1, args.size()));
      continue;
    }
    std::string why;
    std::string piece;
    bool ok = false;
    try {
      ok = FormatOne(p, args[index], piece, why);
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (ok) {
      out += piece;
    } else {
      fail(placeholder, fmt::format("argument {} is not {}", index + 1, why));
    }
  }
  return result;
}

}  // namespace pdx
