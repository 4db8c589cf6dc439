// GDate: a calendar date (month, day, year) with its running day number
// (1 January of year 1 is day 1). Julian calendar up to 4 October 1582,
// Gregorian from 15 October 1582, one continuous count across the switch.
// Also week numbers, Easter and a fixed daylight-saving window.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>

namespace pdx::guikit {

class GDate {
 public:
  GDate() = default;
  GDate(std::int32_t month, std::int32_t day, std::int32_t year) { Set(month, day, year); }
  explicit GDate(const std::tm& t) { Set(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900); }

  static GDate Today();

  GDate Set(std::int32_t month, std::int32_t day, std::int32_t year);
  void SetDayNumber(std::uint32_t dayNumber);

  std::int16_t Month() const { return month_; }
  std::int16_t Day() const { return day_; }
  std::int16_t Year() const { return year_; }
  std::uint32_t DayNumber() const { return dayNumber_; }

  static std::int32_t DaysInMonth(std::int32_t month, std::int32_t year);
  static std::int32_t DaysInMonth(const GDate& d) { return DaysInMonth(d.month_, d.year_); }
  static bool IsValid(std::int32_t month, std::int32_t day, std::int32_t year);
  static bool IsValid(const GDate& d) { return IsValid(d.month_, d.day_, d.year_); }
  static bool IsLeapYear(std::int32_t year);

  // 1 = Monday .. 7 = Sunday.
  static std::int32_t GetWeekday(const GDate& d);
  static std::int32_t GetDayOfYear(const GDate& d);
  static std::int32_t GetWeekOfYear(const GDate& d);
  static std::int32_t GetWeekOfMonth(const GDate& d);
  static std::int32_t GetWeeksInYear(std::int32_t year);
  static std::int32_t GetWeeksInYear(const GDate& d) { return GetWeeksInYear(d.year_); }
  static GDate GetEaster(std::int32_t year);
  static GDate GetEaster(const GDate& d) { return GetEaster(d.year_); }
  static GDate GetDaylightSavingStart(std::int32_t year);
  static GDate GetDaylightSavingStart(const GDate& d) { return GetDaylightSavingStart(d.year_); }
  static GDate GetDaylightSavingEnd(std::int32_t year);
  static GDate GetDaylightSavingEnd(const GDate& d) { return GetDaylightSavingEnd(d.year_); }
  static bool IsDaylightSaving(const GDate& d);

  GDate AddDays(std::int32_t days);
  GDate AddWeeks(std::int32_t weeks);
  GDate AddMonths(std::int32_t months);
  GDate AddYears(std::int32_t years);

  GDate& operator+=(std::int32_t days) {
    AddDays(days);
    return *this;
  }
  GDate& operator-=(std::int32_t days) {
    AddDays(-days);
    return *this;
  }
  friend GDate operator+(GDate d, std::int32_t days) { return d += days; }
  friend GDate operator-(GDate d, std::int32_t days) { return d -= days; }
  GDate& operator++() { return *this += 1; }
  GDate& operator--() { return *this -= 1; }
  GDate operator++(int) {
    GDate before = *this;
    ++*this;
    return before;
  }
  GDate operator--(int) {
    GDate before = *this;
    --*this;
    return before;
  }
  friend bool operator==(const GDate& a, const GDate& b) { return a.dayNumber_ == b.dayNumber_; }
  friend auto operator<=>(const GDate& a, const GDate& b) { return a.dayNumber_ <=> b.dayNumber_; }

 private:
  std::int16_t month_ = 1;
  std::int16_t day_ = 1;
  std::int16_t year_ = 1;
  std::uint32_t dayNumber_ = 1;
};

}  // namespace pdx::guikit
