#include "core/strings.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace pdx::guikit {
namespace {

std::array<std::array<unsigned char, 256>, 8> g_pascal_pool{};
std::size_t g_pascal_index = 0;

const char* SkipBlanks(const std::string& s) {
  const char* p = s.c_str();
  while (*p != 0 && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

template <typename Int>
Int ParseInt(const std::string& s) {
  const char* p = SkipBlanks(s);
  const char* end = s.c_str() + s.size();
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Accumulate as a negative number so the most negative value fits.
  Int value = 0;
  bool overflow = false;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    const Int digit = static_cast<Int>(*p - '0');
    if (value < (std::numeric_limits<Int>::min() + digit) / 10) overflow = true;
    if (!overflow) value = static_cast<Int>(value * 10 - digit);
  }
  if (overflow) return negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
  if (negative) return value;
  return value == std::numeric_limits<Int>::min() ? std::numeric_limits<Int>::max()
                                                  : static_cast<Int>(-value);
}

using SChar = signed char;

std::int32_t Match(const char* p, const char* s) {
  for (;;) {
    if (*p == 0) return *s == 0 ? kWildMatch : kWildPatternEnded;
    if (*s == 0) return (p[0] == '*' && p[1] == 0) ? kWildMatch : kWildStringEnded;
    const SChar ch = static_cast<SChar>(*s);
    switch (*p) {
      case '?':
        ++p;
        ++s;
        break;
      case '*': {
        while (*p == '*' || *p == '?') {
          if (*p == '?') {
            if (*s == 0) return kWildStringEnded;
            ++s;
          }
          ++p;
        }
        if (*p == 0) return kWildMatch;
        char c = *p;
        if (c == '\\') {
          if (p[1] == 0) return kWildMalformed;
          c = p[1];
        }
        for (;;) {
          std::int32_t r = 0;
          if (*s == c || *p == '[') r = Match(p, s);
          if (*s == 0) return kWildStringEnded;
          ++s;
          if (r == kWildMatch || r == kWildStringEnded || r == kWildMalformed) return r;
        }
      }
      case '[': {
        ++p;
        bool negated = false;
        if (*p == '!' || *p == '^') {
          negated = true;
          ++p;
        }
        if (*p == ']') return kWildMalformed;
        bool matched = false;
        for (;;) {
          if (*p == 0) return kWildMalformed;
          if (*p == ']') {
            ++p;
            break;
          }
          char lo = *p;
          if (lo == '\\') {
            ++p;
            if (*p == 0) return kWildMalformed;
            lo = *p;
          }
          ++p;
          bool hit;
          if (*p == '-') {
            ++p;
            char hi = *p;
            if (hi == 0 || hi == ']') return kWildMalformed;
            if (hi == '\\') {
              ++p;
              if (*p == 0) return kWildMalformed;
              hi = *p;
            }
            ++p;
            const SChar a = static_cast<SChar>(lo), b = static_cast<SChar>(hi);
            hit = (a <= b) ? (ch >= a && ch <= b) : (ch >= b && ch <= a);
          } else {
            hit = static_cast<SChar>(lo) == ch;
          }
          if (hit) {
            matched = true;
            if (!negated) {
              // Skip the rest of the class.
              while (*p != ']') {
                if (*p == 0) return kWildMalformed;
                if (*p == '\\' && p[1] != 0) ++p;
                ++p;
              }
              ++p;
              break;
            }
          }
        }
        if (matched == negated) return kWildClassMismatch;
        ++s;
        break;
      }
      case '\\':
        ++p;
        if (*p == 0) return kWildMalformed;
        [[fallthrough]];
      default:
        if (static_cast<SChar>(*p) != ch) return kWildLiteralMismatch;
        ++p;
        ++s;
        break;
    }
  }
}

// Runs printf-family formatting in the C locale, whatever the user's is.
class CLocaleScope {
 public:
  CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", nullptr)) {
    if (c_) old_ = uselocale(c_);
  }
  ~CLocaleScope() {
    if (c_) {
      uselocale(old_);
      freelocale(c_);
    }
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t c_;
  locale_t old_ = nullptr;
};

std::string Fixed(double value, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return {};
  return std::string(buf, r.ptr);
}

}  // namespace

std::string LongToString(std::int32_t value) {
  char buf[16];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

std::string LongLongToString(std::int64_t value) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

std::string FormatString(const char* format, ...) {
  CLocaleScope c_locale;
  char work[1024];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(work, sizeof work, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<std::size_t>(n) < sizeof work) {
    out.assign(work, static_cast<std::size_t>(n));
  } else {
    // Longer texts are kept whole rather than cut at the work buffer.
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    out.assign(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

std::string FormatGrouped(double value, std::int32_t decimals) {
  if (decimals <= 0) return Fixed(value, 6);
  std::string text;
  if (decimals <= 9) {
    text = Fixed(value, 9);
    if (text.empty()) return text;
    text.resize(text.size() - static_cast<std::size_t>(9 - decimals));
  } else {
    text = Fixed(value, decimals);
    if (text.empty()) return text;
  }
  const std::size_t point = text.find('.');
  const std::size_t digits_start = (text[0] == '-') ? 1 : 0;
  std::string grouped = text.substr(0, digits_start);
  const std::string integer = text.substr(digits_start, point - digits_start);
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (i != 0 && (integer.size() - i) % 3 == 0) grouped += ',';
    grouped += integer[i];
  }
  grouped += text.substr(point);
  return grouped;
}

std::int32_t StringToLong(const std::string& s) {
  return ParseInt<std::int32_t>(s);
}
std::int64_t StringToLongLong(const std::string& s) {
  return ParseInt<std::int64_t>(s);
}

float StringToFloat(const std::string& s) {
  const char* p = SkipBlanks(s);
  const char* end = s.c_str() + s.size();
  if (*p == '+' && p + 1 < end && *(p + 1) != '-') ++p;
  float value = 0.0f;
  const auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large in magnitude becomes infinity; too small, zero.
    const double d = std::strtod(std::string(p, r.ptr).c_str(), nullptr);
    if (d > 1.0) return std::numeric_limits<float>::infinity();
    if (d < -1.0) return -std::numeric_limits<float>::infinity();
    return 0.0f;
  }
  if (r.ec != std::errc()) return 0.0f;
  return value;
}

std::string PascalToString(const unsigned char* pascal) {
  if (pascal == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

void StringToPascal(const std::string& s, unsigned char* buffer, std::size_t maximum) {
  const std::size_t n = std::min({s.size(), maximum, std::size_t{255}});
  buffer[0] = static_cast<unsigned char>(n);
  std::memcpy(buffer + 1, s.data(), n);
}

unsigned char* StringToPascalTemp(const std::string& s) {
  g_pascal_index = (g_pascal_index + 1) % g_pascal_pool.size();
  unsigned char* slot = g_pascal_pool[g_pascal_index].data();
  StringToPascal(s, slot, 255);
  return slot;
}

unsigned char* CStringToPascalTemp(const char* s) {
  if (s == nullptr) return nullptr;
  return StringToPascalTemp(std::string(s));
}

char* ReverseInPlace(char* s) {
  if (s == nullptr || *s == 0) return s;
  std::reverse(s, s + std::strlen(s));
  return s;
}

std::string MakeTypographic(const std::string& s) {
  std::string out = s;
  bool opening = true;
  for (char& c : out) {
    if (c == '"') {
      c = static_cast<char>(opening ? 210 : 211);
      opening = !opening;
    } else if (c == '\'') {
      c = static_cast<char>(213);
    } else if (c == '\n') {
      c = '\r';
    }
  }
  return out;
}

std::string CopyString(const std::string& s) {
  return std::string(s.data(), s.size());
}

std::int32_t WildcardMatch(const char* pattern, const char* s) {
  return Match(pattern, s);
}

bool WildcardMatches(const char* pattern, const char* s) {
  return WildcardMatch(pattern, s) == kWildMatch;
}

}  // namespace pdx::guikit
