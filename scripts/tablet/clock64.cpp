// The standard library's clocks for the 32-bit tablets (armv7.cmake).
//
// Debian 12's armhf libstdc++ is built with a 32-bit time_t, so its
// system_clock::now() asks the C library's 32-bit clock_gettime, which fails
// from January 2038 on and leaves the clock's value undefined: "today" and
// every date the program stamps would be wrong. These definitions take the
// place of that archive member (it defines nothing else a program uses), and since the
// program is built with _TIME_BITS=64 they call the 64-bit clock_gettime.
// scripts/tablet/build checks that the executable's system_clock is this one.
#include <time.h>

#include <chrono>

static_assert(sizeof(time_t) == 8, "the armv7 build needs 64-bit time_t (armv7.cmake)");

namespace std::chrono {
inline namespace _V2 {

system_clock::time_point system_clock::now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return time_point(duration(chrono::seconds(ts.tv_sec) + chrono::nanoseconds(ts.tv_nsec)));
}

steady_clock::time_point steady_clock::now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return time_point(duration(chrono::seconds(ts.tv_sec) + chrono::nanoseconds(ts.tv_nsec)));
}

}  // namespace _V2
}  // namespace std::chrono
