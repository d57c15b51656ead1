// qtfb-sim: a desktop stand-in for the tablet's qtfb display server, so the
// unmodified program runs on a desktop, in the demo and in end-to-end tests.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "control.h"
#include "serve.h"

namespace {

// Printed as it stands by main: to stdout when help is asked for, to stderr when no arguments were
// given. The serve options it lists are exactly those that serve below parses; the ctl commands
// and their exit statuses are handled by Ctl.
constexpr const char* kHelp = R"(qtfb-sim - a desktop stand-in for the qtfb display server

usage:
  qtfb-sim serve [--control PATH] [--http 127.0.0.1:PORT] [--fb-bytes N] [--pause-ms MS]
  qtfb-sim ctl PATH COMMAND [ARGS...]
  qtfb-sim --help

serve
  Listens on /tmp/qtfb.sock (sequenced packets) for one client at a time; a
  new client may connect once the previous one has gone. Answers the
  initialise message with a shared-memory file /dev/shm/qtfb_N (N random)
  filled with white, sized for the framebuffer type (0: 1404x1872x2 bytes,
  3: 1620x2160x2, 6: 954x1696x2), and keeps the picture and the counts of update,
  refresh-mode and full-refresh messages. Like the tablet's server, it reads
  nothing from the client for a second after a refresh-mode or full-refresh
  message, and never ends a connection by itself. Prints nothing unless
  something goes wrong. Ends on SIGTERM, SIGINT or `ctl quit`, removing its
  sockets and shared memory.
  --control PATH   accept commands (below) on a Unix socket at PATH; the file
                   appears only once everything is ready to serve
  --http ADDR      serve a page at http://ADDR/ that shows the screen, redraws
                   after every update and turns clicks into taps; ADDR must be
                   a loopback address; port 0 takes a free port (see stats)
  --fb-bytes N     announce a framebuffer of N bytes instead (tests the
                   program's too-small check)
  --pause-ms MS    the pause after refresh-mode and full-refresh messages
                   (default 1000, the tablet's; 0: none)

ctl PATH COMMAND, against a running serve --control PATH
  tap X Y             touch press (event 16) then release (17) at X, Y
  pen X Y             pen down (32) then up (33) at X, Y
  event TYPE X Y [DEVICE]
                      one input event of that type (DEVICE: the finger of a
                      touch event, default 0); 48/49 with X 0, 1, 2 are the
                      keyboard folio's left, home and right buttons
  drag X1 Y1 X2 Y2 [MOVES]
                      a finger's press at X1, Y1, MOVES moves (event 18,
                      default 8) and its release at X2, Y2
  pen-drag X1 Y1 X2 Y2 [MOVES]
                      the same with the pen (32, 34, 33)
  close-gesture X     the launcher's close gesture: a drag down from row 20
                      to row 1000 at column X
  touch2 X1 Y1 X2 Y2  two fingers down at once (fingers 0 and 1), then both up
      These print the number of update messages seen before the events were
      sent: pass it to wait-update --after to wait for the redraw they
      cause without a race.
  shot FILE.png       writes the framebuffer as of the last update message
  stats               prints one JSON object: connected, clients (connections
                      so far), key, fb_type, fb_bytes, width, height, shm,
                      updates (= full_updates + partial_updates),
                      full_updates, partial_updates, full_refreshes,
                      last_partial {x,y,w,h} or null, refresh_mode or null,
                      inputs, http. Counts run from the start of serve.
  wait-update [MS] [--after N]
                      returns once more than N update messages have been
                      seen (N defaults to the count when the command arrives)
                      and prints the count; exit status 1 after MS
                      milliseconds (default 10000) without one
  tap-time X Y [--quiet MS] [--timeout MS]
                      taps at X, Y as tap does, waits for the first update
                      message after it and then for MS milliseconds
                      (default 50) without another, and prints three numbers:
                      the update count, the messages of that redraw, and the
                      microseconds from the tap to the last of them on the
                      server's own clock. Exit status 1 when nothing is
                      redrawn within the time-out (default 10000)
  terminate           sends the end-of-connection message (type 3)
  quit                stops the server
  Exit status: 0 done, 1 failed (no client, time-out, no server), 2 bad usage.

A race-free script: start serve, wait for PATH to exist, start the program,
`ctl PATH wait-update --after 0` (its first frame), n=$(ctl PATH tap X Y),
`ctl PATH wait-update --after $n`, `ctl PATH shot out.png`, `ctl PATH stats`.
)";

// Succeeds only when the whole string is a positive int64_t. "12x" stops before the end, "" and
// "-3" fail, and "0" fails the > 0 test, which is why --pause-ms checks "0" itself. A number too
// large for int64_t yields an error code and fails as well.
bool parseBytes(const char* s, int64_t* out) {
  auto [end, ec] = std::from_chars(s, s + std::strlen(s), *out);
  return ec == std::errc() && *end == '\0' && *out > 0;
}

// Walks the arguments from left to right. Each option takes the next argument as its value, and a
// repeated option overwrites the earlier one. An option in last place has no value and falls
// through to the unknown-or-incomplete error, so `serve --http` exits 2.
int serve(const std::vector<std::string>& args) {
  quorlin::qtfbsim::ServeOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--control" && hasValue) {
      o.Control = args[++i];
    } else if (a == "--http" && hasValue) {
      o.Http = args[++i];
    } else if (a == "--fb-bytes" && hasValue) {
      int64_t n;
      // n is read only after parseBytes succeeded, so FbBytes is always positive.
      if (!parseBytes(args[++i].c_str(), &n)) {
        std::fprintf(stderr, "qtfb-sim: --fb-bytes needs a positive number\n");
        return 2;
      }
      o.FbBytes = n;
    } else if (a == "--pause-ms" && hasValue) {
      int64_t n;
      // parseBytes rejects zero, so "0" (no pause) is matched as text first; "00" still fails.
      if (std::string_view(args[i + 1]) == "0") {
        n = 0;
      } else if (!parseBytes(args[i + 1].c_str(), &n) || n > 60000) {
        std::fprintf(stderr, "qtfb-sim: --pause-ms needs a number of milliseconds up to 60000\n");
        return 2;
      }
      // Unlike the other options, the value is read as args[i + 1] and skipped only here, once it
      // has passed the checks.
      ++i;
      // n is at most 60000 here, so it fits in an int.
      o.PauseMs = static_cast<int>(n);
    } else {
      std::fprintf(stderr, "qtfb-sim: unknown or incomplete option %s (see qtfb-sim --help)\n",
                   a.c_str());
      return 2;
    }
  }
  // Its return value becomes the process exit status: 0 after a clean stop, 1 when serving could
  // not start.
  return quorlin::qtfbsim::Serve(o);
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, so args[0] is the subcommand.
  std::vector<std::string> args(argv + 1, argv + argc);
  // No arguments at all is bad usage: the help goes to stderr and the status is 2. An explicit
  // help request prints to stdout and exits 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kHelp, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // The subcommand is removed, so serve sees only its options and Ctl sees PATH COMMAND ARGS.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "serve") return serve(rest);
  if (args[0] == "ctl") return quorlin::qtfbsim::Ctl(rest);
  // An unknown subcommand gets status 2, the same as the other usage errors.
  std::fprintf(stderr, "qtfb-sim: unknown command %s (see qtfb-sim --help)\n", args[0].c_str());
  return 2;
}
