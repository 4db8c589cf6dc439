#include "core/calendar_date.h"

#include <algorithm>

namespace pdx::guikit {

namespace {

constexpr std::int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::int32_t kSwitchYear = 1582;
constexpr std::int32_t kSwitchMonth = 10;
constexpr std::int32_t kLastJulianDay = 4;  // 4 October 1582
constexpr std::int32_t kFirstGregorianDay = 15;
constexpr std::int32_t kWeekdayTable[7] = {7, 1, 2, 3, 4, 5, 6};

// The daylight-saving window as data: month and weekday of its two rules.
struct DaylightRule {
  std::int32_t month;
  std::int32_t day;      // where the search starts
  std::int32_t weekday;  // 7 = Sunday
  std::int32_t step;     // +1 forward, -1 backward
};
constexpr DaylightRule kDaylightStart{4, 1, 7, +1};
constexpr DaylightRule kDaylightEnd{10, 31, 7, -1};

std::int64_t DayNumberOf(std::int32_t month, std::int32_t day, std::int32_t year) {
  const std::int64_t y = year - 1;
  std::int64_t n = y > kSwitchYear ? y * 365 + y / 4 - y / 100 + y / 400 + 12 : y * 365 + y / 4;
  const std::int32_t m = std::clamp(month, 1, 13);
  for (std::int32_t i = 1; i < m; ++i)
    n += GDate::DaysInMonth(i, year) + (year == kSwitchYear && i == kSwitchMonth ? 10 : 0);
  n += day;
  const bool gregorian =
      year > kSwitchYear ||
      (year == kSwitchYear &&
       (month > kSwitchMonth || (month == kSwitchMonth && day >= kFirstGregorianDay)));
  if (gregorian) n -= 10;
  return n;
}

std::uint32_t ToCount(std::int64_t n) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 1, 0xFFFFFFFFLL));
}

std::int32_t YearLength(std::int32_t year) {
  if (year == kSwitchYear) return 355;
  return GDate::IsLeapYear(year) ? 366 : 365;
}

}  // namespace

bool GDate::IsLeapYear(std::int32_t year) {
  if (year % 4 != 0) return false;
  if (year >= kSwitchYear && year % 100 == 0) return year % 400 == 0;
  return true;
}

std::int32_t GDate::DaysInMonth(std::int32_t month, std::int32_t year) {
  if (month < 1 || month > 12) return 0;
  if (year == kSwitchYear && month == kSwitchMonth) return 21;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthDays[month - 1];
}

bool GDate::IsValid(std::int32_t month, std::int32_t day, std::int32_t year) {
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  if (year == kSwitchYear && month == kSwitchMonth) {
    return day <= 31 && (day <= kLastJulianDay || day >= kFirstGregorianDay);
  }
  return day <= DaysInMonth(month, year);
}

GDate GDate::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return GDate(t);
}

GDate GDate::Set(std::int32_t month, std::int32_t day, std::int32_t year) {
  month_ = static_cast<std::int16_t>(month);
  day_ = static_cast<std::int16_t>(day);
  year_ = static_cast<std::int16_t>(year);
  dayNumber_ = ToCount(DayNumberOf(month, day, year));
  return *this;
}

void GDate::SetDayNumber(std::uint32_t n) {
  if (n < 1) n = 1;
  dayNumber_ = n;
  // The year: an estimate, then corrected.
  std::int64_t year = static_cast<std::int64_t>(n / 365.2425) + 1;
  year = std::clamp<std::int64_t>(year, 1, 32767);
  while (year > 1 && DayNumberOf(1, 1, static_cast<std::int32_t>(year)) > n) --year;
  while (year < 32767 && DayNumberOf(1, 1, static_cast<std::int32_t>(year + 1)) <= n) ++year;
  const auto y = static_cast<std::int32_t>(year);
  std::int32_t month = 1;
  while (month < 12 && DayNumberOf(month + 1, 1, y) <= n) ++month;
  std::int64_t day = static_cast<std::int64_t>(n) - DayNumberOf(month, 1, y) + 1;
  if (y == kSwitchYear && month == kSwitchMonth && day > kLastJulianDay) day += 10;
  year_ = static_cast<std::int16_t>(y);
  month_ = static_cast<std::int16_t>(month);
  day_ = static_cast<std::int16_t>(day);
}

std::int32_t GDate::GetWeekday(const GDate& d) {
  return kWeekdayTable[((d.dayNumber_ % 7) + 5) % 7];
}

std::int32_t GDate::GetDayOfYear(const GDate& d) {
  return static_cast<std::int32_t>(d.dayNumber_ - ToCount(DayNumberOf(1, 1, d.year_)) + 1);
}

std::int32_t GDate::GetWeekOfYear(const GDate& d) {
  return GetDayOfYear(d) / 7 + 1;
}

std::int32_t GDate::GetWeekOfMonth(const GDate& d) {
  const GDate first(d.month_, 1, d.year_);
  return (d.day_ + GetWeekday(first) - 1 - GetWeekday(d)) / 7 + 1;
}

std::int32_t GDate::GetWeeksInYear(std::int32_t year) {
  return GetWeekOfYear(GDate(12, 31, year));
}

GDate GDate::GetEaster(std::int32_t year) {
  const std::int32_t c = year / 100;
  const std::int32_t n = year % 19;
  std::int32_t i = (c - c / 4 - (c - (c - 17) / 25) / 3 + 19 * n + 15) % 30;
  i = i - (i / 28) * (1 - (i / 28) * (29 / (i + 1)) * ((21 - n) / 11));
  const std::int32_t j = (year + year / 4 + i + 2 - c + c / 4) % 7;
  const std::int32_t l = i - j;
  const std::int32_t month = 3 + (l + 40) / 44;
  const std::int32_t day = l + 28 - 31 * (month / 4);
  return GDate(month, day, year);
}

namespace {

GDate FindWeekday(const DaylightRule& rule, std::int32_t year) {
  GDate d(rule.month, rule.day, year);
  for (int i = 0; i < 7 && GDate::GetWeekday(d) != rule.weekday; ++i) d.AddDays(rule.step);
  return d;
}

}  // namespace

GDate GDate::GetDaylightSavingStart(std::int32_t year) {
  return FindWeekday(kDaylightStart, year);
}
GDate GDate::GetDaylightSavingEnd(std::int32_t year) {
  return FindWeekday(kDaylightEnd, year);
}

bool GDate::IsDaylightSaving(const GDate& d) {
  return GetDaylightSavingStart(d.year_).dayNumber_ <= d.dayNumber_ &&
         d.dayNumber_ <= GetDaylightSavingEnd(d.year_).dayNumber_;
}

GDate GDate::AddDays(std::int32_t days) {
  SetDayNumber(ToCount(static_cast<std::int64_t>(dayNumber_) + days));
  return *this;
}

GDate GDate::AddWeeks(std::int32_t weeks) {
  return AddDays(static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{weeks} * 7, INT32_MIN, INT32_MAX)));
}

GDate GDate::AddMonths(std::int32_t n) {
  std::int64_t month = month_ + std::int64_t{n};
  std::int64_t year = year_;
  // Whole years first, so huge counts do not loop.
  year += (month - 1) / 12;
  month = (month - 1) % 12 + 1;
  if (month < 1) {
    month += 12;
    --year;
  }
  year = std::clamp<std::int64_t>(year, 1, 32767);
  std::int32_t day = day_;
  const std::int32_t d =
      DaysInMonth(static_cast<std::int32_t>(month), static_cast<std::int32_t>(year));
  if (day > d) {
    if (n >= 0) {
      day -= d;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    } else {
      day = 2 * d - day;
    }
  }
  return Set(static_cast<std::int32_t>(month), day, static_cast<std::int32_t>(year));
}

GDate GDate::AddYears(std::int32_t n) {
  std::int64_t count = dayNumber_;
  if (n > 0) {
    for (std::int32_t k = 1; k <= n && year_ + k <= 32767; ++k) count += YearLength(year_ + k);
  } else if (n < 0) {
    for (std::int32_t k = 1; k <= -n && year_ - k >= 1; ++k) count -= YearLength(year_ - k);
  }
  SetDayNumber(ToCount(count));
  return *this;
}

}  // namespace pdx::guikit
