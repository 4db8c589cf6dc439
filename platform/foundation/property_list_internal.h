// Text helpers shared by the property-list readers and writers: UTF-8 and
// UTF-16 conversion, base64, calendar dates and number parsing. Internal to
// the foundation library.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.h"

namespace pdx::foundation::plist_internal {

// Decodes UTF-8 into UTF-16 code units. False for malformed UTF-8
// (overlong forms, surrogates, values above U+10FFFF, truncated sequences).
bool Utf8ToUtf16(std::string_view utf8, std::u16string* out);
bool IsValidUtf8(std::string_view utf8);
// Appends the UTF-8 form of a code point (a surrogate or an out-of-range
// value becomes U+FFFD).
void AppendUtf8(std::string* out, char32_t code_point);
// Converts UTF-16 code units; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::span<const char16_t> units);
// Bytes read as Latin-1.
std::string Latin1ToUtf8(std::span<const std::uint8_t> bytes);
// True when `bytes` start with a UTF-16 byte-order mark; `*big_endian`
// then tells its order.
bool HasUtf16ByteOrderMark(std::span<const std::uint8_t> bytes, bool* big_endian);
// The UTF-16 code unit at byte `pos` (two bytes must be there).
char16_t Utf16UnitAt(std::span<const std::uint8_t> bytes, std::size_t pos, bool big_endian);

// Base64 with padding. Decoding skips ASCII blanks and fails for any other
// character outside the alphabet or for misplaced padding.
std::string Base64Encode(std::span<const std::uint8_t> bytes);
bool Base64Decode(std::string_view text, std::vector<std::uint8_t>* out);

// Dates as seconds since 2001-01-01 00:00:00 UTC, in the form
// "YYYY-MM-DDTHH:MM:SSZ" (fractions are dropped when writing, toward the
// past; a fraction is accepted when reading). Writing fails for NaN and
// years outside 0 to 9999.
bool FormatIso8601(double seconds, std::string* out);
bool ParseIso8601(std::string_view text, double* seconds);

// Whole-text number parsing, independent of the locale. Integers take an
// optional sign and decimal or 0x hexadecimal digits; values above
// INT64_MAX come back unsigned. Reals also take nan, inf and infinity with
// an optional sign; out-of-range reals saturate to infinity or zero.
struct ParsedInteger {
  std::int64_t bits = 0;
  bool is_unsigned = false;
};
enum class IntegerParse { kOk, kInvalid, kOutOfRange };
IntegerParse ParseInteger(std::string_view text, ParsedInteger* out);
bool ParseReal(std::string_view text, double* out);
// Decimal text of an integer, unsigned ones read as unsigned.
std::string FormatInteger(const Integer& value);
// The value of a decimal real that from_chars found out of range (it leaves
// the result unset on overflow and underflow alike): infinity or zero, read
// in the C locale.
double OutOfRangeReal(std::string_view text);
// Shortest text that reads back as the same double; nan, +infinity, -infinity.
std::string FormatReal(double value);

std::string_view TrimBlanks(std::string_view text);
bool IsBlank(char c);

}  // namespace pdx::foundation::plist_internal
