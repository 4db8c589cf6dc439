#include <ctime>
#include <string>

#include "toolbox/compat/dates.h"

namespace pdx {
namespace {

bool g_fixed_wall_clock = false;
std::int64_t g_wall_clock = 0;

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

const std::int64_t kDays1904 = DaysFromCivil(1904, 1, 1);

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

void SetPascal(Str255 out, const std::string& s) {
  const std::size_t n = s.size() > 255 ? 255 : s.size();
  out[0] = static_cast<unsigned char>(n);
  for (std::size_t i = 0; i < n; ++i) out[i + 1] = static_cast<unsigned char>(s[i]);
}

constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

std::string Two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

void GetDateTime(LongDateTime* secs) {
  const std::time_t now =
      g_fixed_wall_clock ? static_cast<std::time_t>(g_wall_clock) : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Local wall-clock time counted from the local midnight of 1904-01-01.
  const std::int64_t days =
      DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                    static_cast<unsigned>(local.tm_mday)) -
      kDays1904;
  *secs = days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

void LongDateToSeconds(const LongDateRec* date, LongDateTime* secs) {
  // Months outside 1..12 carry into the year, as the date utilities do.
  std::int64_t month0 = date->month - 1;
  const std::int64_t year = date->year + FloorDiv(month0, 12);
  month0 -= FloorDiv(month0, 12) * 12;
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month0 + 1), 1) + (date->day - 1) - kDays1904;
  *secs = days * 86400 + date->hour * 3600LL + date->minute * 60LL + date->second;
}

void LongSecondsToDate(const LongDateTime* secs, LongDateRec* date) {
  const std::int64_t days = FloorDiv(*secs, 86400);
  const std::int64_t rest = *secs - days * 86400;
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(days + kDays1904, y, m, d);
  *date = LongDateRec{};
  date->year = static_cast<SInt16>(y);
  date->month = static_cast<SInt16>(m);
  date->day = static_cast<SInt16>(d);
  date->hour = static_cast<SInt16>(rest / 3600);
  date->minute = static_cast<SInt16>(rest / 60 % 60);
  date->second = static_cast<SInt16>(rest % 60);
  // 1904-01-01 was a Friday (day 6, counting Sunday as 1).
  date->dayOfWeek = static_cast<SInt16>((days % 7 + 7 + 5) % 7 + 1);
  date->dayOfYear = static_cast<SInt16>(days + kDays1904 - DaysFromCivil(y, 1, 1) + 1);
  date->weekOfYear = static_cast<SInt16>((date->dayOfYear - 1) / 7 + 1);
  date->pm = date->hour >= 12 ? 1 : 0;
}

void LongDateString(const LongDateTime* dateTime, DateForm longFlag, Str255 result,
                    const void* /*intlHandle*/) {
  LongDateRec r;
  LongSecondsToDate(dateTime, &r);
  const char* day = kDays[r.dayOfWeek - 1];
  const char* month = kMonths[r.month - 1];
  std::string s;
  if (longFlag == shortDate) {
    s = std::to_string(r.month) + "/" + std::to_string(r.day) + "/" + std::to_string(r.year);
  } else if (longFlag == abbrevDate) {
    s = std::string(day, 3) + ", " + std::string(month, 3) + " " + std::to_string(r.day) + ", " +
        std::to_string(r.year);
  } else {
    s = std::string(day) + ", " + month + " " + std::to_string(r.day) + ", " +
        std::to_string(r.year);
  }
  SetPascal(result, s);
}

void LongTimeString(const LongDateTime* dateTime, Boolean wantSeconds, Str255 result,
                    const void* /*intlHandle*/) {
  LongDateRec r;
  LongSecondsToDate(dateTime, &r);
  std::string s = Two(r.hour) + ":" + Two(r.minute);
  if (wantSeconds) s += ":" + Two(r.second);
  SetPascal(result, s);
}

}  // namespace pdx

namespace pdx::toolbox {
void SetWallClockForTesting(const std::int64_t* unix_seconds) {
  g_fixed_wall_clock = unix_seconds != nullptr;
  g_wall_clock = unix_seconds ? *unix_seconds : 0;
}
}  // namespace pdx::toolbox
