// String and number utilities of the framework: numbers to text and back
// (always in the C locale), length-prefixed strings for the toolbox's older
// interfaces (with a small rotating pool), reversing, typographic quotes
// and wildcard matching of names. Strings are bytes in the 8-bit set.
#pragma once

#include <cstdint>
#include <string>

namespace pdx::guikit {

std::string LongToString(std::int32_t value);
std::string LongLongToString(std::int64_t value);
// printf formatting in the C locale; the format is the caller's own text,
// never data.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Fixed-point text with a comma between groups of three integer digits;
// the fraction is cut (not rounded) from the nine-decimal form. 0 decimals
// gives six decimals without grouping.
std::string FormatGrouped(double value, std::int32_t decimals);

// 0 when the text does not begin with a number of the kind (leading blanks
// are skipped); values beyond the type's range saturate.
std::int32_t StringToLong(const std::string& s);
float StringToFloat(const std::string& s);
std::int64_t StringToLongLong(const std::string& s);

std::string PascalToString(const unsigned char* pascal);
void StringToPascal(const std::string& s, unsigned char* buffer, std::size_t maximum);
// The next of eight 256-byte pool slots, holding at most 255 characters; it
// stays valid until the eighth following call.
unsigned char* StringToPascalTemp(const std::string& s);
unsigned char* CStringToPascalTemp(const char* s);

char* ReverseInPlace(char* s);
// Straight double quotes alternate opening (210) and closing (211); single
// quotes become 213; line feeds become carriage returns.
std::string MakeTypographic(const std::string& s);
std::string CopyString(const std::string& s);

// Wildcard match result codes.
enum GWildcardResult : std::int32_t {
  kWildMatch = 1,
  kWildPatternEnded = 2,
  kWildStringEnded = 3,
  kWildClassMismatch = 4,
  kWildLiteralMismatch = 5,
  kWildMalformed = 6,
};
std::int32_t WildcardMatch(const char* pattern, const char* s);
bool WildcardMatches(const char* pattern, const char* s);

}  // namespace pdx::guikit
