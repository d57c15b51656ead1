/*
 * Implements the simulator's control channel. A client process (Ctl) sends one command line over a
 * Unix socket; the server side (ServeControlConnection) reads that line; Execute splits it into
 * words and turns it into input events, waits or queries on the shared State. The reply goes back
 * as a header "ok N" or "err N" followed by exactly N body bytes. Each connection carries one
 * command and one reply and is then closed, and a reply can ask the server to quit through the
 * flag it hands back.
 */
#include "control.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "base/file.h"
#include "shot_png.h"

namespace quorlin::qtfbsim {
namespace {

// Defaults in milliseconds for wait-update and tap-time: the overall timeout and the quiet gap
// that ends a redraw.
constexpr int kDefaultWaitMs = 10000;
constexpr int kDefaultQuietMs = 50;
// A request that grows past this many bytes with no line break is refused.
constexpr size_t kMaxLine = 4096;

// Splits on spaces, tabs and carriage returns; runs of separators make no empty words, so "tap  1
// 2\r" gives three words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

template <class T>
bool number(std::string_view s, T* out) {
  // The whole word must parse: "12x" and "" fail, and "-1" fails for unsigned types such as
  // size_t.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// A Reply holds the ok flag, the body, and whether the server should quit afterwards.
Reply fail(std::string message) { return {false, std::move(message), false}; }
Reply ok(std::string body = {}) { return {true, std::move(body), false}; }

// The value Inject returns is echoed as a one-line body; tapTime passes the same value to
// WaitQuiet.
Reply inject(State& state, std::span<const qtfb::InputEvent> events) {
  auto before = state.Inject(events);
  if (!before) return fail(before.error().Text());
  return ok(fmt::format("{}\n", *before));
}

Reply inject(State& state, std::initializer_list<qtfb::InputEvent> events) {
  return inject(state, std::span(events.begin(), events.size()));
}

// A press at (x1, y1), moves on the way and the release at (x2, y2), as
// one finger (or the pen) sends them.
std::vector<qtfb::InputEvent> drag(bool pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int steps) {
  using namespace qtfb;
  // Moves are spaced by integer division: drag(false, 0, 0, 100, 0, 8) moves through x = 12, 25,
  // 37, …, 100. The last move lands on the end point, and zero steps gives only the press and the
  // release.
  std::vector<InputEvent> events{{pen ? kPenPress : kTouchPress, 0, x1, y1, 0}};
  for (int i = 1; i <= steps; ++i) {
    events.push_back({pen ? kPenMove : kTouchMove, 0, x1 + (x2 - x1) * i / steps,
                      y1 + (y2 - y1) * i / steps, 0});
  }
  events.push_back({pen ? kPenRelease : kTouchRelease, 0, x2, y2, 0});
  return events;
}

// The launcher closes an app when a finger drags down from its top band.
constexpr int32_t kCloseGestureFrom = 20;
// close-gesture drags from y 20 down to y 1000 at a fixed x, with eight moves.
constexpr int32_t kCloseGestureTo = 1000;

// X and Y of "tap X Y" / "pen X Y".
bool point(const std::vector<std::string_view>& w, size_t at, int32_t* x, int32_t* y) {
  // Exactly two words must follow, so "tap 1 2 3" is refused.
  return w.size() == at + 2 && number(w[at], x) && number(w[at + 1], y);
}

// Options may come in any order, and a later MS replaces an earlier one: "wait-update 100 200"
// waits 200 ms.
Reply waitUpdate(State& state, const std::vector<std::string_view>& w) {
  int ms = kDefaultWaitMs;
  int64_t after = -1;
  const char* usage = "usage: wait-update [MS] [--after N]";
  for (size_t i = 1; i < w.size(); ++i) {
    if (w[i] == "--after") {
      if (i + 1 >= w.size() || !number(w[i + 1], &after) || after < 0) return fail(usage);
      ++i;
    } else if (!number(w[i], &ms) || ms < 0) {
      return fail(usage);
    }
  }
  auto n = state.WaitUpdate(after, ms);
  if (!n) return fail(fmt::format("no update within {} ms", ms));
  return ok(fmt::format("{}\n", *n));
}

// tap-time X Y [--quiet MS] [--timeout MS]: the time from the tap to the
// last update message of the redraw it causes, on this server's clock, so
// that starting the ctl process costs the measurement nothing.
Reply tapTime(State& state, const std::vector<std::string_view>& w) {
  const char* usage = "usage: tap-time X Y [--quiet MS] [--timeout MS]";
  int32_t x, y;
  // An odd word count means the command, X, Y and whole option/value pairs, so "tap-time 1 2
  // --quiet" is refused.
  if (w.size() < 3 || w.size() % 2 == 0 || !number(w[1], &x) || !number(w[2], &y)) return fail(usage);
  int quiet = kDefaultQuietMs, timeout = kDefaultWaitMs;
  for (size_t i = 3; i + 1 < w.size(); i += 2) {
    int* v = w[i] == "--quiet" ? &quiet : w[i] == "--timeout" ? &timeout : nullptr;
    if (v == nullptr || !number(w[i + 1], v) || *v < 0) return fail(usage);
  }
  // These are the same two events that the tap command sends.
  const qtfb::InputEvent events[] = {{16, 0, x, y, 0}, {17, 0, x, y, 0}};
  // The clock starts before Inject, so the time spent injecting is part of the measurement.
  const auto sent = std::chrono::steady_clock::now();
  auto before = state.Inject(events);
  if (!before) return fail(before.error().Text());
  auto burst = state.WaitQuiet(*before, quiet, timeout);
  if (!burst) return fail(fmt::format("no update within {} ms", timeout));
  // The reply is the burst's Updates, its Count and the microseconds from sending to the last
  // update.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(burst->Last - sent).count();
  return ok(fmt::format("{} {} {}\n", burst->Updates, burst->Count, us));
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a peer that has gone away produce an error instead of a SIGPIPE that
    // would end the process; a return of 0 also stops the loop.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int connectTo(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating NUL, so a path as long as the array is
  // refused, with errno set for the caller's strerror.
  if (path.size() >= sizeof a.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    // errno is saved because close may overwrite it.
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

const char* kCtlUsage = "usage: qtfb-sim ctl PATH COMMAND [ARGS...] (see qtfb-sim --help)\n";

}  // namespace

// Each command checks its exact word count, and a mismatch returns that command's usage text as an
// error.
Reply Execute(State& state, std::string_view line) {
  auto w = words(line);
  if (w.empty()) return fail("empty command");
  std::string_view cmd = w[0];
  int32_t x, y, type;
  if (cmd == "tap") {
    if (!point(w, 1, &x, &y)) return fail("usage: tap X Y");
    return inject(state, {{16, 0, x, y, 0}, {17, 0, x, y, 0}});
  }
  if (cmd == "pen") {
    if (!point(w, 1, &x, &y)) return fail("usage: pen X Y");
    return inject(state, {{32, 0, x, y, 0}, {33, 0, x, y, 0}});
  }
  if (cmd == "event") {
    int32_t dev = 0;
    if (w.size() < 4 || w.size() > 5 || !number(w[1], &type) || !number(w[2], &x) ||
        !number(w[3], &y) || (w.size() == 5 && !number(w[4], &dev))) {
      return fail("usage: event TYPE X Y [DEVICE]");
    }
    return inject(state, {{type, dev, x, y, 0}});
  }
  if (cmd == "drag" || cmd == "pen-drag") {
    // MOVES defaults to 8 and is limited to 0..1000, which keeps the event list bounded.
    int32_t x2, y2, steps = 8;
    if (w.size() < 5 || w.size() > 6 || !number(w[1], &x) || !number(w[2], &y) ||
        !number(w[3], &x2) || !number(w[4], &y2) ||
        (w.size() == 6 && (!number(w[5], &steps) || steps < 0 || steps > 1000))) {
      return fail(fmt::format("usage: {} X1 Y1 X2 Y2 [MOVES]", cmd));
    }
    return inject(state, drag(cmd == "pen-drag", x, y, x2, y2, steps));
  }
  if (cmd == "close-gesture") {
    if (w.size() != 2 || !number(w[1], &x)) return fail("usage: close-gesture X");
    return inject(state, drag(false, x, kCloseGestureFrom, x, kCloseGestureTo, 8));
  }
  if (cmd == "touch2") {
    int32_t x2, y2;
    if (w.size() != 5 || !number(w[1], &x) || !number(w[2], &y) || !number(w[3], &x2) ||
        !number(w[4], &y2)) {
      return fail("usage: touch2 X1 Y1 X2 Y2");
    }
    using namespace qtfb;
    // Both fingers are down, in slots 0 and 1, before either is lifted.
    return inject(state, {{kTouchPress, 0, x, y, 0},
                          {kTouchPress, 1, x2, y2, 0},
                          {kTouchRelease, 0, x, y, 0},
                          {kTouchRelease, 1, x2, y2, 0}});
  }
  if (cmd == "shot") {
    // The file name, if sent, is ignored here; the body is the PNG bytes, and Ctl writes them to
    // the file.
    if (w.size() > 2) return fail("usage: shot FILE.png");
    auto shot = state.TakeShot();
    // An empty shot means no client has connected yet.
    if (!shot) return fail("no client has connected yet");
    auto png = EncodePng(*shot);
    if (!png) return fail(png.error().Text());
    return ok(std::move(*png));
  }
  if (cmd == "stats") {
    if (w.size() != 1) return fail("usage: stats");
    return ok(state.StatsJson() + "\n");
  }
  if (cmd == "wait-update") return waitUpdate(state, w);
  if (cmd == "tap-time") return tapTime(state, w);
  if (cmd == "terminate") {
    if (w.size() != 1) return fail("usage: terminate");
    if (auto s = state.Terminate(); !s) return fail(s.error().Text());
    return ok();
  }
  if (cmd == "quit") {
    if (w.size() != 1) return fail("usage: quit");
    // Quit reaches the server through *quit in ServeControlConnection, set only after the reply
    // has been written.
    Reply r = ok();
    r.Quit = true;
    return r;
  }
  return fail(fmt::format("unknown command {}", cmd));
}

void ServeControlConnection(State& state, int fd, bool* quit) {
  // A peer that connects and says nothing, or stops reading its answer,
  // must not hold a thread for ever.
  timeval tv{10, 0};
  // With both timeouts a silent or non-reading peer makes recv or send fail after 10 s, the loop
  // ends, and the connection is closed.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::string line;
  char buf[512];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
    // Reading stops at the first line break, and anything after it is ignored; more than kMaxLine
    // bytes with no break ends in the error below.
    if (line.find('\n') != std::string::npos || line.size() > kMaxLine) break;
  }
  Reply r;
  size_t nl = line.find('\n');
  if (nl == std::string::npos) {
    r = fail("expected one command line ending in a line break");
  } else {
    r = Execute(state, std::string_view(line).substr(0, nl));
  }
  // For example, "ok 2\n" followed by "7\n". The body is sent only if the whole header went out.
  std::string head = fmt::format("{} {}\n", r.Ok ? "ok" : "err", r.Body.size());
  if (writeAll(fd, head)) writeAll(fd, r.Body);
  close(fd);
  *quit = r.Quit;
}

// args[0] is the socket path, and the remaining words are joined with single spaces into one
// command line.
int Ctl(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::fputs(kCtlUsage, stderr);
    return 2;
  }
  const std::string& path = args[0];
  std::string line;
  std::string shotFile;
  for (size_t i = 1; i < args.size(); ++i) {
    // A line break inside a word would end the command early, so it is refused as a usage error.
    if (args[i].find_first_of("\n\r") != std::string::npos) {
      std::fputs(kCtlUsage, stderr);
      return 2;
    }
    // The server sends the picture; the file is written here, relative to
    // the caller's directory and with the caller's rights.
    if (args[1] == "shot" && i == 2) {
      shotFile = args[i];
      continue;
    }
    if (!line.empty()) line += ' ';
    line += args[i];
  }
  if (args[1] == "shot" && shotFile.empty()) {
    std::fputs("usage: qtfb-sim ctl PATH shot FILE.png\n", stderr);
    return 2;
  }
  line += '\n';

  int fd = connectTo(path);
  if (fd < 0) {
    std::fprintf(stderr, "qtfb-sim: connect %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::string in;
  // The answer is read until the server closes the socket, which it does after each reply.
  if (writeAll(fd, line)) {
    char buf[65536];
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);

  size_t nl = in.find('\n');
  std::string_view head = std::string_view(in).substr(0, nl == std::string::npos ? 0 : nl);
  size_t space = head.find(' ');
  size_t length = 0;
  if (nl == std::string::npos || space == std::string::npos ||
      !number(head.substr(space + 1), &length) || in.size() - nl - 1 != length) {
    std::fprintf(stderr, "qtfb-sim: broken answer from %s\n", path.c_str());
    return 1;
  }
  std::string_view body = std::string_view(in).substr(nl + 1);
  if (head.substr(0, space) != "ok") {
    // %.*s is used because the body view is not NUL-terminated.
    std::fprintf(stderr, "qtfb-sim: %.*s\n", static_cast<int>(body.size()), body.data());
    return 1;
  }
  if (!shotFile.empty()) {
    // The picture is written with mode 0644, relative to the caller's directory.
    if (auto s = file::WriteSynced(shotFile, body, 0644); !s) {
      std::fprintf(stderr, "qtfb-sim: %s\n", s.error().Text().c_str());
      return 1;
    }
    return 0;
  }
  // Any other body goes to standard output unchanged, with no line break added.
  std::fwrite(body.data(), 1, body.size(), stdout);
  return 0;
}

}  // namespace quorlin::qtfbsim
