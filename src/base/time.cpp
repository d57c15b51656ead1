/*
 * Builds calendar days on std::chrono and looks zones up through Abseil. MakeDay normalises the
 * month itself and lets an out-of-range day spill over by adding days to the first of the month,
 * and AddMonths reuses it. LoadZone installs, on its first call, a cctz zone-source factory that
 * tries the system's database before the built-in copy. DayIn and CivilIn then read an instant's
 * civil date or time in a zone.
 */
#include "base/time.h"

#include <absl/time/internal/cctz/include/cctz/zone_info_source.h>
#include <fmt/format.h>

#include <cstring>
#include <mutex>

#include "base/zoneinfo.h"

namespace quorlin {

using namespace std::chrono;

Day MakeDay(int64_t y, int m, int d) {
  // Normalise the month into [1, 12], carrying into the year.
  int64_t mm = m - 1;
  // Floor division by 12: m = 0 gives mm = -1, so y falls by (11 + 1) / 12 = 1 and mm becomes ((-1
  // % 12) + 12) % 12 = 11, December of the year before; m = 13 gives January of the next year.
  y += mm >= 0 ? mm / 12 : -((11 - mm) / 12);
  mm = ((mm % 12) + 12) % 12;
  Day first = Day(year(static_cast<int>(y)) / month(static_cast<unsigned>(mm + 1)) / day(1));
  // 30 February 2023 is 1 February plus 29 days, which is 2 March; day 0 is the day before the
  // first.
  return first + days(d - 1);
}

Ymd Split(Day d) {
  year_month_day ymd(d);
  return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
}

// Months do not clamp: 31 January 2023 plus one month is 1 February plus 30 days, which is 3
// March.
Day AddMonths(Day d, int n) {
  Ymd s = Split(d);
  return MakeDay(s.year, s.month + n, s.day);
}

std::string FormatDay(Day d) {
  Ymd s = Split(d);
  return fmt::format("{:04d}-{:02d}-{:02d}", s.year, s.month, s.day);
}

std::optional<Day> ParseDayExact(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  int v[3] = {0, 0, 0};
  const int start[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < len[k]; ++i) {
      char c = s[start[k] + i];
      if (c < '0' || c > '9') return std::nullopt;
      v[k] = v[k] * 10 + (c - '0');
    }
  }
  // Unlike MakeDay, this rejects impossible dates: 2023-02-29 fails ok() and gives no day.
  year_month_day ymd{year(v[0]), month(unsigned(v[1])), day(unsigned(v[2]))};
  if (!ymd.ok()) return std::nullopt;
  return Day(ymd);
}

std::string_view MonthName(int m) {
  static const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
  return names[(m - 1 + 12) % 12];
}

std::string_view MonthAbbr(int m) { return MonthName(m).substr(0, 3); }

std::string_view WeekdayAbbr(Day d) {
  static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return names[weekday(d).c_encoding()];
}

namespace {

namespace cctz = absl::time_internal::cctz;

// Serves a zone file held in memory as a cctz stream. Read shortens a request to what is left, and
// Skip past the end returns -1 without moving, so pos_ never passes the end.
class EmbeddedSource : public cctz::ZoneInfoSource {
 public:
  explicit EmbeddedSource(std::string_view data) : data_(data) {}
  size_t Read(void* ptr, size_t size) override {
    size = std::min(size, data_.size() - pos_);
    std::memcpy(ptr, data_.data() + pos_, size);
    pos_ += size;
    return size;
  }
  int Skip(size_t offset) override {
    if (offset > data_.size() - pos_) return -1;
    pos_ += offset;
    return 0;
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

std::unique_ptr<cctz::ZoneInfoSource> systemThenEmbedded(
    const std::string& name,
    const std::function<std::unique_ptr<cctz::ZoneInfoSource>(const std::string&)>& system) {
  if (auto src = system(name)) return src;
  if (auto data = EmbeddedZone(name)) return std::make_unique<EmbeddedSource>(*data);
  return nullptr;
}

}  // namespace

Result<absl::TimeZone> LoadZone(std::string_view name) {
  static std::once_flag hook;
  // The factory must be in place before the first named zone loads; call_once sets it only once.
  std::call_once(hook, [] {
    absl::time_internal::cctz_extension::zone_info_source_factory = systemThenEmbedded;
  });
  if (name.empty() || name == "UTC") return absl::UTCTimeZone();
  if (name == "Local") return absl::LocalTimeZone();
  // Names are database keys, never paths.
  if (name.find("..") != std::string_view::npos || name.front() == '/' || name.front() == '\\' ||
      name.starts_with("file:")) {
    return Fail("invalid time zone name " + std::string(name));
  }
  absl::TimeZone tz;
  if (!absl::LoadTimeZone(std::string(name), &tz)) {
    return Fail("unknown time zone " + std::string(name));
  }
  return tz;
}

Day DayIn(Clock::time_point t, const absl::TimeZone& zone) {
  // A zone two hours ahead reads 23:30 UTC on 1 March as 01:30 on 2 March, so the Day is midnight
  // UTC of 2 March.
  absl::CivilDay cd(absl::ToCivilSecond(absl::FromChrono(t), zone));
  return MakeDay(cd.year(), cd.month(), cd.day());
}

absl::CivilSecond CivilIn(Clock::time_point t, const absl::TimeZone& zone) {
  return absl::ToCivilSecond(absl::FromChrono(t), zone);
}

}  // namespace quorlin
