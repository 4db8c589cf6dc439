// GDateTime: a point in time as signed 64-bit seconds since the start of
// 1904, local time; GDateTime::GDate, its broken-down form; and their text
// forms. (The calendar date with its day count is the separate GDate of
// calendar_date.h.)
#pragma once

#include <cstdint>
#include <string>

namespace pdx::guikit {

class GDateTime {
 public:
  struct GDate {
    std::int32_t year = 0;
    std::int32_t month = 0;      // 1..12
    std::int32_t dayOfWeek = 0;  // 0 = Sunday .. 6; filled by ToDate, ignored by FromDate
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
  };

  GDateTime() = default;
  explicit GDateTime(std::int64_t seconds) : seconds_(seconds) {}
  std::int64_t Seconds() const { return seconds_; }
  friend bool operator==(const GDateTime&, const GDateTime&) = default;

  static GDateTime Now();
  static GDateTime FromDate(const GDate& date);
  static GDateTime FromComponents(std::int32_t year, std::int32_t month, std::int32_t day,
                                  std::int32_t hour, std::int32_t minute, std::int32_t second);
  static GDate ToDate(const GDateTime& t);
  // Short numeric form when `short_form`, else the abbreviated form.
  static std::string ToDateString(const GDateTime& t, bool short_form);
  static std::string ToTimeString(const GDateTime& t, bool with_seconds);

 private:
  std::int64_t seconds_ = 0;
};

}  // namespace pdx::guikit
