// Calendar days, clock times and time zones.
//
// A calendar day (a transaction date, "today") is held as midnight UTC of
// that day, so comparing, adding days or months and formatting never depend
// on a zone. Clock times read from record stamps and backup names are held
// the same way: the digits as written, taken as UTC. The "zero" day and time
// (1 January of year 1) stand for "none", as in the phone's records.
#pragma once

#include <absl/time/civil_time.h>
#include <absl/time/time.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorlin {

using Day = std::chrono::sys_days;
using Seconds = std::chrono::sys_seconds;
using Clock = std::chrono::system_clock;

inline constexpr Day kZeroDay =
    Day(std::chrono::year(1) / std::chrono::January / std::chrono::day(1));
inline constexpr Seconds kZeroTime = Seconds(kZeroDay.time_since_epoch());

// The day of y-m-d, normalising an impossible date the calendar way
// (29 February of a common year is 1 March; day 0 is the last of the month
// before; month 13 is January of the next year).
Day MakeDay(int64_t y, int m, int d);
// Year, month (1-12) and day of a Day.
struct Ymd {
  int year;
  int month;
  int day;
};
Ymd Split(Day d);
// d moved by n calendar months, the day normalised as MakeDay does.
Day AddMonths(Day d, int n);
// "YYYY-MM-DD" of d.
std::string FormatDay(Day d);
// Reads exactly "YYYY-MM-DD" (a valid date, nothing after it).
std::optional<Day> ParseDayExact(std::string_view s);

// English month and weekday names.
std::string_view MonthName(int month);   // "January"
std::string_view MonthAbbr(int month);   // "Jan"
std::string_view WeekdayAbbr(Day d);     // "Mon"

// Looks an IANA zone up: "" and "UTC" are UTC, "Local" the system's zone;
// other names come from the system's zone database or, when it has none or
// lacks the name, from the copy built into the program.
// Error: "unknown time zone NAME".
Result<absl::TimeZone> LoadZone(std::string_view name);

// The calendar date of t in zone, as a Day.
Day DayIn(Clock::time_point t, const absl::TimeZone& zone);
// The civil (wall-clock) time of t in zone.
absl::CivilSecond CivilIn(Clock::time_point t, const absl::TimeZone& zone);

}  // namespace quorlin
