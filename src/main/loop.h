// The one event loop of the program. It waits on all of its sources at once,
// with no priority among them: the display connection ending, a termination
// signal (SIGTERM, SIGINT), the full-refresh timer, the sync timer, a sync
// result and input events. Only the loop's thread runs the handlers, so the
// App needs no lock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "base/error.h"
#include "main/sync.h"

namespace quorlin::program {

struct Tap {
  int type, x, y;
};

struct LoopSources {
  int inputFD = -1;       // readable while input events wait
  std::function<std::optional<Tap>()> nextInput;  // the next waiting event, if any
  int terminatedFD = -1;  // readable once the display connection has ended
  SyncChannel* sync = nullptr;
};

struct LoopHandlers {
  std::function<void()> fullRefresh;         // the ten-minute timer
  std::function<void()> syncTick;            // the sync timer
  std::function<void(SyncResult)> syncDone;  // a result arrived
  std::function<bool(const Tap&)> input;     // true: leave the loop
};

struct LoopPeriods {
  std::chrono::milliseconds fullRefresh{10 * 60 * 1000};
  std::chrono::milliseconds sync{30 * 60 * 1000};
};

// Blocks SIGTERM and SIGINT in the calling thread (and every thread started
// from it afterwards), so that the loop takes them as an event and a save is
// never cut short. Call before any other thread starts.
void BlockTerminationSignals();

// Runs until the display connection ends, a termination signal arrives or the
// input handler asks to leave. Timers start with the loop, neither fires at
// once, and ticks that pile up while one is pending count once.
// Error: a timer or poll that cannot be set up.
Status RunLoop(const LoopSources& sources, const LoopPeriods& periods, const LoopHandlers& handlers);

}  // namespace quorlin::program
