// The wiring and the life of the program after its settings are read:
// connect to the display server, load the tablet's entries, build the App
// with its callbacks, load the cached archive, start the first sync, draw the
// first frame and run the loop until EXIT or the end of the display
// connection. (A termination signal ends the process wherever it is:
// WatchTermination in loop.h, started by main.)
#pragma once

#include <absl/time/time.h>

#include <string>

#include "main/loop.h"
#include "main/settings.h"

namespace quorlin::program {

struct Startup {
  std::string dataDir;
  Config config;
  absl::TimeZone zone;
  std::string device;  // "pp" or "move"; the device profile is already set
  // The loop's timer periods; the sync period is taken from the config when
  // left at zero.
  LoopPeriods periods{std::chrono::minutes(10), std::chrono::milliseconds(0)};
};

// Returns the exit status: 0 when the program ends normally, 1 when the
// display server cannot be reached or its framebuffer is too small (after
// logging why).
int Run(const Startup& s);

}  // namespace quorlin::program
