// The program's log: one line per message, each starting with the local date
// and time as "YYYY/MM/DD HH:MM:SS ". Until Open succeeds lines go to standard
// error. Only the entry point's thread writes to it.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace quorlin::log {

// Sends the log to path, created or emptied (mode 0666 before the umask).
// False when the file cannot be opened; the log then stays on standard error.
bool Open(const std::string& path);

// Writes one line (the prefix and a line break are added).
void Line(std::string_view message);

template <class... Args>
void Printf(fmt::format_string<Args...> f, Args&&... args) {
  Line(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace quorlin::log
