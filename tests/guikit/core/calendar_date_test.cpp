// The calendar date: the day count across the Gregorian switch, validity,
// weekdays and weeks, Easter, the daylight-saving window and date steps.
#include "core/calendar_date.h"

#include <gtest/gtest.h>

namespace pdx::guikit {
namespace {

TEST(CalendarDate, DayNumbersAcrossTheSwitch) {
  struct Case {
    int m, d, y;
    std::uint32_t n;
  };
  for (const Case& c :
       {Case{1, 1, 1, 1}, Case{10, 4, 1582, 577737}, Case{10, 15, 1582, 577738},
        Case{10, 31, 1582, 577754}, Case{1, 1, 1583, 577816}, Case{12, 31, 1582, 577815}}) {
    const GDate d(c.m, c.d, c.y);
    EXPECT_EQ(d.DayNumber(), c.n) << c.m << "/" << c.d << "/" << c.y;
    GDate back;
    back.SetDayNumber(c.n);
    EXPECT_EQ(back.Month(), c.m);
    EXPECT_EQ(back.Day(), c.d);
    EXPECT_EQ(back.Year(), c.y);
  }
  GDate d(10, 4, 1582);
  ++d;
  EXPECT_EQ(d.Day(), 15);
  EXPECT_EQ(d.Month(), 10);
  EXPECT_EQ(GDate::GetWeekday(d), 5);        // Friday
  EXPECT_EQ(GDate::GetWeekday(GDate()), 6);  // day 1: Saturday
  GDate e = d--;
  EXPECT_EQ(e.Day(), 15);
  EXPECT_EQ(d.Day(), 4);
}

TEST(CalendarDate, RoundTripOverManyDays) {
  GDate d(1, 1, 1500);
  for (int i = 0; i < 200000; ++i) {
    const GDate again(d.Month(), d.Day(), d.Year());
    ASSERT_EQ(again.DayNumber(), d.DayNumber()) << d.Month() << "/" << d.Day() << "/" << d.Year();
    ASSERT_TRUE(GDate::IsValid(d));
    d += 1;
  }
}

TEST(CalendarDate, MonthLengthsAndValidity) {
  EXPECT_EQ(GDate::DaysInMonth(10, 1582), 21);
  EXPECT_EQ(GDate::DaysInMonth(2, 1500), 29);
  EXPECT_EQ(GDate::DaysInMonth(2, 1700), 28);
  EXPECT_EQ(GDate::DaysInMonth(2, 1600), 29);
  EXPECT_EQ(GDate::DaysInMonth(2, 2000), 29);
  EXPECT_FALSE(GDate::IsValid(1, 1, 0));
  EXPECT_FALSE(GDate::IsValid(13, 1, 2000));
  EXPECT_FALSE(GDate::IsValid(2, 30, 2000));
  EXPECT_FALSE(GDate::IsValid(10, 10, 1582));
  EXPECT_TRUE(GDate::IsValid(10, 31, 1582));
}

TEST(CalendarDate, WeeksEasterAndDaylightSaving) {
  EXPECT_EQ(GDate::GetWeekOfYear(GDate(1, 7, 2009)), 2);
  EXPECT_EQ(GDate::GetDayOfYear(GDate(12, 31, 2000)), 366);
  EXPECT_EQ(GDate::GetWeeksInYear(2001), 365 / 7 + 1);
  // 1 December 2026 is a Tuesday: the 7th (Monday) starts week 2.
  EXPECT_EQ(GDate::GetWeekOfMonth(GDate(12, 6, 2026)), 1);
  EXPECT_EQ(GDate::GetWeekOfMonth(GDate(12, 7, 2026)), 2);
  EXPECT_EQ(GDate::GetEaster(2000), GDate(4, 23, 2000));
  EXPECT_EQ(GDate::GetEaster(2008), GDate(3, 23, 2008));
  EXPECT_EQ(GDate::GetDaylightSavingStart(2026), GDate(4, 5, 2026));
  EXPECT_EQ(GDate::GetDaylightSavingEnd(2026), GDate(10, 25, 2026));
  EXPECT_TRUE(GDate::IsDaylightSaving(GDate(10, 25, 2026)));
  EXPECT_FALSE(GDate::IsDaylightSaving(GDate(10, 26, 2026)));
}

TEST(CalendarDate, Steps) {
  EXPECT_EQ(GDate(1, 31, 2009).AddMonths(1), GDate(3, 3, 2009));
  EXPECT_EQ(GDate(3, 31, 2009).AddMonths(-1), GDate(2, 25, 2009));
  EXPECT_EQ(GDate(11, 30, 2009).AddMonths(3), GDate(2, 28, 2010) + 2);
  EXPECT_EQ(GDate(1, 15, 2009).AddMonths(-13), GDate(12, 15, 2007));
  EXPECT_EQ(GDate(3, 1, 2009).AddYears(1), GDate(3, 1, 2010));
  EXPECT_EQ(GDate(3, 1, 2011).AddYears(-1), GDate(3, 1, 2010));
  // 1582 counts 355 days.
  EXPECT_EQ(GDate(1, 1, 1581).AddYears(1).DayNumber(), GDate(1, 1, 1581).DayNumber() + 355);
  EXPECT_EQ(GDate(5, 5, 2000).AddYears(0), GDate(5, 5, 2000));
  EXPECT_EQ(GDate(5, 5, 2000).AddWeeks(-2), GDate(4, 21, 2000));
  EXPECT_EQ(GDate(5, 5, 2000) - 5, GDate(4, 30, 2000));
  EXPECT_LT(GDate(5, 5, 2000), GDate(5, 6, 2000));
  // Out-of-range steps stay inside the count.
  EXPECT_EQ(GDate().AddDays(-5).DayNumber(), 1u);
}

}  // namespace
}  // namespace pdx::guikit
