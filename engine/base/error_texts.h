// Descriptions of the operating system's result codes, as the engine shows
// them to the user.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pdx {

// One entry of the result-code table.
struct ErrorCodeEntry {
  std::int16_t code;
  const char* description;
};

// The table in ascending order of code; its last entry (code 32767) ends
// it and has a description of its own.
std::span<const ErrorCodeEntry> ErrorCodeTable();

// The text shown for codes the table does not know.
inline constexpr const char* kUnknownSystemErrorText = "Unknown system error.";

// The code's description, translated: the first entry whose code equals
// the code, else "Unknown system error." (a code outside the 16-bit range
// never matches).
std::string ErrorCodeText(std::int32_t code);

}  // namespace pdx
