#include "core/date_time.h"

#include "core/strings.h"
#include "toolbox/compat/dates.h"

namespace pdx::guikit {

GDateTime GDateTime::Now() {
  LongDateTime secs = 0;
  GetDateTime(&secs);
  return GDateTime(secs);
}

GDateTime GDateTime::FromDate(const GDate& date) {
  LongDateRec rec;
  rec.era = 0;
  rec.year = static_cast<SInt16>(date.year);
  rec.month = static_cast<SInt16>(date.month);
  rec.day = static_cast<SInt16>(date.day);
  rec.hour = static_cast<SInt16>(date.hour);
  rec.minute = static_cast<SInt16>(date.minute);
  rec.second = static_cast<SInt16>(date.second);
  LongDateTime secs = 0;
  LongDateToSeconds(&rec, &secs);
  return GDateTime(secs);
}

GDateTime GDateTime::FromComponents(std::int32_t year, std::int32_t month, std::int32_t day,
                                    std::int32_t hour, std::int32_t minute, std::int32_t second) {
  GDate d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.hour = hour;
  d.minute = minute;
  d.second = second;
  return FromDate(d);
}

GDateTime::GDate GDateTime::ToDate(const GDateTime& t) {
  LongDateRec rec;
  const LongDateTime secs = t.seconds_;
  LongSecondsToDate(&secs, &rec);
  GDate d;
  d.year = rec.year;
  d.month = rec.month;
  d.dayOfWeek = rec.dayOfWeek - 1;
  d.day = rec.day;
  d.hour = rec.hour;
  d.minute = rec.minute;
  d.second = rec.second;
  return d;
}

std::string GDateTime::ToDateString(const GDateTime& t, bool short_form) {
  Str255 text{};
  const LongDateTime secs = t.seconds_;
  LongDateString(&secs, short_form ? shortDate : abbrevDate, text, nullptr);
  return PascalToString(text);
}

std::string GDateTime::ToTimeString(const GDateTime& t, bool with_seconds) {
  Str255 text{};
  const LongDateTime secs = t.seconds_;
  LongTimeString(&secs, with_seconds ? 1 : 0, text, nullptr);
  return PascalToString(text);
}

}  // namespace pdx::guikit
