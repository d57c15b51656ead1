// What a 32-bit build (the reMarkable 1 and 2) must hold as a 64-bit one
// does: file sizes past 4 GiB, times past January 2038 (and past 2106, where
// an unsigned 32-bit count of seconds ends) and amounts past 2^31. They run
// natively and, in make test-tablet ARCH=armv7, under qemu-arm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>

#include "base/file.h"
#include "base/json_writer.h"
#include "base/time.h"

namespace quorlin {
namespace {

static_assert(sizeof(off_t) == 8, "file offsets are 64-bit (_FILE_OFFSET_BITS=64)");
static_assert(sizeof(time_t) == 8, "time_t is 64-bit (_TIME_BITS=64)");

// Sizes whose low 32 bits look small or negative: a truncated size would let
// the file through as a small one, or fail the status call (EOVERFLOW).
TEST(Wide, FileSizesPastFourGiBAreSeenWhole) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "wide_test";
  std::filesystem::create_directories(dir);
  for (int64_t size : {(int64_t(1) << 32) + 100, (int64_t(1) << 31) + 5}) {
    std::string path = (dir / "sparse").string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // A hole up to the last byte, so the file takes no space.
    ASSERT_EQ(::pwrite(fd, "x", 1, off_t(size - 1)), 1) << size;
    ::close(fd);

    std::string out;
    struct stat st{};
    auto read = file::ReadInto(path, 1 << 20, &out, &st);
    ASSERT_FALSE(read) << size;
    EXPECT_EQ(read.error().Code(), EFBIG) << read.error().Text();
    EXPECT_EQ(int64_t(st.st_size), size);
    std::filesystem::remove(path);
  }
}

struct Moment {
  int64_t unixSeconds;  // UTC
  const char* zone;
  const char* day;  // in the zone
  absl::CivilSecond civil;
};

TEST(Wide, TimesPast2038ConvertAsBefore) {
  const Moment moments[] = {
      {2147483647, "UTC", "2038-01-19", absl::CivilSecond(2038, 1, 19, 3, 14, 7)},
      {2147483648, "UTC", "2038-01-19", absl::CivilSecond(2038, 1, 19, 3, 14, 8)},
      {2208988800 + 3600 * 23, "Europe/Berlin", "2040-01-02", absl::CivilSecond(2040, 1, 2, 0, 0, 0)},
      {4294967296, "UTC", "2106-02-07", absl::CivilSecond(2106, 2, 7, 6, 28, 16)},
      {7258118400, "America/New_York", "2199-12-31", absl::CivilSecond(2199, 12, 31, 19, 0, 0)},
  };
  for (const Moment& m : moments) {
    auto zone = LoadZone(m.zone);
    ASSERT_TRUE(zone) << m.zone;
    const Clock::time_point t{std::chrono::seconds(m.unixSeconds)};
    EXPECT_EQ(FormatDay(DayIn(t, *zone)), m.day) << m.unixSeconds;
    EXPECT_EQ(CivilIn(t, *zone), m.civil) << m.unixSeconds;
    // The calendar day round-trips through its text.
    EXPECT_EQ(ParseDayExact(m.day), DayIn(t, *zone)) << m.day;
    // The C library agrees on the UTC calendar (gmtime_r with this time_t).
    const time_t secs = time_t(m.unixSeconds);
    struct tm tm{};
    ASSERT_NE(::gmtime_r(&secs, &tm), nullptr) << m.unixSeconds;
    EXPECT_EQ(tm.tm_year + 1900, CivilIn(t, absl::UTCTimeZone()).year()) << m.unixSeconds;
  }
}

// The clock the program reads "now" from is the C library's 64-bit one.
TEST(Wide, TheClockAgreesWithTheSystemTime) {
  const int64_t clock = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  const int64_t system = int64_t(std::time(nullptr));
  EXPECT_GT(clock, int64_t(1'700'000'000));
  EXPECT_LE(std::abs(clock - system), 60);
}

TEST(Wide, AmountsPastTwoToThe31KeepEveryDigit) {
  const std::pair<double, const char*> amounts[] = {
      {2147483648.5, "2147483648.5"},
      {-4294967296.25, "-4294967296.25"},
      {99999999999.99, "99999999999.99"},
      {9007199254740992.0, "9007199254740992"},
  };
  for (const auto& [x, text] : amounts) EXPECT_EQ(*json::FormatNumber(x), text) << text;
}

}  // namespace
}  // namespace quorlin
