// The toolbox's date utilities under their call names. Times are signed
// 64-bit counts of seconds since midnight at the start of 1 January 1904,
// local time (so they do not wrap in 2040). Text forms use the C locale's
// English names and 24-hour time, never the user's locale.
#pragma once

#include <cstdint>

#include "toolbox/compat/files.h"

namespace pdx {

using LongDateTime = std::int64_t;

// The broken-down date; dayOfWeek counts 1 = Sunday .. 7 = Saturday.
struct LongDateRec {
  SInt16 era = 0;
  SInt16 year = 0;
  SInt16 month = 0;
  SInt16 day = 0;
  SInt16 hour = 0;
  SInt16 minute = 0;
  SInt16 second = 0;
  SInt16 dayOfWeek = 0;
  SInt16 dayOfYear = 0;
  SInt16 weekOfYear = 0;
  SInt16 pm = 0;
};

// Current local time in seconds since 1904 (read from the process clock's
// wall-clock seam).
void GetDateTime(LongDateTime* secs);
void LongDateToSeconds(const LongDateRec* date, LongDateTime* secs);
void LongSecondsToDate(const LongDateTime* secs, LongDateRec* date);

// Date forms: short "12/18/2026"; abbreviated "Fri, Dec 18, 2026"; long
// "Friday, December 18, 2026".
enum DateForm : std::uint8_t { shortDate = 0, longDate = 1, abbrevDate = 2 };
// Writes a length-prefixed text into `result` (at most 255 characters).
void LongDateString(const LongDateTime* dateTime, DateForm longFlag, Str255 result,
                    const void* intlHandle);
// "14:05" or, with seconds, "14:05:09".
void LongTimeString(const LongDateTime* dateTime, Boolean wantSeconds, Str255 result,
                    const void* intlHandle);

}  // namespace pdx

namespace pdx::toolbox {
// Test seam: the wall-clock time GetDateTime reads, as Unix seconds; nullptr
// restores the system's clock. Installed by tests only.
void SetWallClockForTesting(const std::int64_t* unix_seconds);
}  // namespace pdx::toolbox
