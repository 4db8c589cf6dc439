#include "parameters/value_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace pdx::plugins {

namespace {

std::string ConvertNumber(char conversion, double value, int precision, bool plus, bool space) {
  char buffer[512];
  std::to_chars_result r{};
  char* const begin = buffer;
  char* const end = buffer + sizeof buffer;
  switch (conversion) {
    case 'd':
    case 'i': {
      long long whole = 0;
      if (std::isfinite(value) && std::fabs(value) < 9.2e18) whole = static_cast<long long>(value);
      r = std::to_chars(begin, end, whole);
      break;
    }
    case 'e':
    case 'E':
      r = std::to_chars(begin, end, value, std::chars_format::scientific, precision);
      break;
    case 'g':
    case 'G':
      r = std::to_chars(begin, end, value, std::chars_format::general,
                        precision == 0 ? 1 : precision);
      break;
    default:
      r = std::to_chars(begin, end, value, std::chars_format::fixed, precision);
      break;
  }
  if (r.ec != std::errc{}) return "";
  std::string text(begin, r.ptr);
  if (conversion == 'E' || conversion == 'G' || conversion == 'F')
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (text[0] != '-' && (plus || space)) text.insert(text.begin(), plus ? '+' : ' ');
  return text;
}

}  // namespace

std::string FormatNumber(std::string_view format, double value, int starPrecision) {
  std::string out;
  bool converted = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[flags][width][.precision][length]conversion
    std::size_t j = i + 1;
    bool left = false, plus = false, space = false, zero = false;
    for (; j < format.size(); ++j) {
      const char f = format[j];
      if (f == '-')
        left = true;
      else if (f == '+')
        plus = true;
      else if (f == ' ')
        space = true;
      else if (f == '0')
        zero = true;
      else if (f == '#')
        continue;
      else
        break;
    }
    int width = 0;
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
      width = std::min(width * 10 + (format[j++] - '0'), 256);
    int precision = 6;
    if (j < format.size() && format[j] == '.') {
      ++j;
      precision = 0;
      if (j < format.size() && format[j] == '*') {
        precision = std::max(starPrecision, 0);
        ++j;
      } else {
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
          precision = std::min(precision * 10 + (format[j++] - '0'), 64);
      }
    }
    while (j < format.size() && (format[j] == 'l' || format[j] == 'h' || format[j] == 'L')) ++j;
    if (j >= format.size()) break;
    const char conversion = format[j];
    i = j;
    if (std::string_view("fFeEgGdi").find(conversion) == std::string_view::npos || converted) {
      continue;  // anything else prints nothing
    }
    converted = true;
    std::string number = ConvertNumber(conversion, value, precision, plus, space);
    if (static_cast<int>(number.size()) < width) {
      const std::size_t pad = static_cast<std::size_t>(width) - number.size();
      if (left) {
        number.append(pad, ' ');
      } else if (zero) {
        const std::size_t at =
            (!number.empty() && (number[0] == '-' || number[0] == '+' || number[0] == ' ')) ? 1 : 0;
        number.insert(at, pad, '0');
      } else {
        number.insert(0, pad, ' ');
      }
    }
    out += number;
  }
  return out;
}

bool ReadNumber(std::string_view text, float& value) {
  value = 0.0f;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  float parsed = 0.0f;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  const auto r = std::from_chars(first, last, parsed);
  if (r.ec == std::errc::invalid_argument) return true;  // nothing read: 0
  if (r.ec != std::errc{}) return false;                 // out of range
  value = negative ? -parsed : parsed;
  return true;
}

}  // namespace pdx::plugins
