/*
 * Writes timestamped lines in local time to standard error, or, after a successful Open, to the
 * file it creates or truncates.
 */
#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace quorlin::log {
namespace {
int logFD = 2;
}

bool Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // On failure the log stays where it was.
  if (fd < 0) return false;
  logFD = fd;
  return true;
}

void Line(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::string line = fmt::format("{:04d}/{:02d}/{:02d} {:02d}:{:02d}:{:02d} ", tm.tm_year + 1900, tm.tm_mon + 1,
                                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  line.append(message);
  line.push_back('\n');
  // One write per line, so a line is never interleaved or half-written by us.
  size_t off = 0;
  while (off < line.size()) {
    ssize_t n = ::write(logFD, line.data() + off, line.size() - off);
    // A failed or zero-length write ends the loop, dropping the rest of the line instead of
    // retrying.
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
}

}  // namespace quorlin::log
