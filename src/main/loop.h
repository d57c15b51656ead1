// The one event loop of the program. It waits on all of its sources at once,
// with no priority among them: the display connection ending, the
// full-refresh timer, the sync timer, a sync result, input events and the
// user's pause (a quiet spell after the last of the others). Only the loop's
// thread runs the handlers, so the App needs no lock.
//
// Termination signals are not among the sources: they must end the program
// wherever its main thread is (waiting for the display server, replaying a
// long archive, in the loop), so a thread of their own takes them
// (WatchTermination).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "main/sync.h"
#include "qtfb/input.h"

namespace quorlin::program {

struct LoopSources {
  int inputFD = -1;       // readable while input events wait
  std::function<std::optional<qtfb::InputEvent>()> nextInput;  // the next waiting event, if any
  int terminatedFD = -1;  // readable once the display connection has ended
  SyncChannel* sync = nullptr;
};

struct LoopHandlers {
  std::function<void()> fullRefresh;         // the ten-minute timer
  std::function<void()> syncTick;            // the sync timer
  std::function<void(SyncResult)> syncDone;  // a result arrived
  std::function<bool(const qtfb::InputEvent&)> input;  // true: leave the loop
  // Nothing has happened for LoopPeriods::quiet. Gives the time to be
  // called again if nothing happens meanwhile; none: not before the next
  // quiet spell.
  std::function<std::optional<std::chrono::steady_clock::time_point>()> settled;
};

// The longest period a timer of the loop runs with; longer ones are cut to
// it. A year: a timer that never fires in practice, where the value asked
// for might not fit the timer at all.
inline constexpr std::chrono::milliseconds kLongestPeriod = std::chrono::hours(24 * 365);

struct LoopPeriods {
  std::chrono::milliseconds fullRefresh{10 * 60 * 1000};
  std::chrono::milliseconds sync{30 * 60 * 1000};
  // How long the user must leave the screen alone before the full panel
  // refresh a new screen owes is sent (the tablet's display server reads
  // nothing for a second after one). Half a second: longer than the gap
  // between the taps of someone stepping through screens or months, short
  // enough that a screen the user stops on is cleaned while they start to
  // read it.
  std::chrono::milliseconds quiet{500};
};

// The sync timer's period for the configured refresh_minutes: that many
// minutes, but at least 5 and at most kLongestPeriod, for any value at all.
std::chrono::milliseconds SyncPeriod(int64_t refreshMinutes);

// Makes SIGTERM, SIGINT, SIGHUP and SIGQUIT end the process with exit status
// 0 at any moment, within a fraction of a second: blocks them in the calling
// thread (and so in every thread started from it afterwards) and starts a
// thread that waits for them. SIGPIPE, SIGUSR1 and SIGUSR2 are ignored, so
// they never end it. On the first one that thread waits for a write under HoldWrites to
// end, then ends the process at once (no destructors, no atexit handlers).
// Call first thing in main, before any thread starts. Later calls do nothing.
void WatchTermination();

// Held by the main thread around every change of the files that must never
// be left half-written (entries.json and its backups): a termination signal
// ends the process only while nobody holds it, and once it has come, no write
// starts any more. Not reentrant.
std::unique_lock<std::mutex> HoldWrites();

// Runs until the display connection ends or the input handler asks to leave.
// Timers start with the loop, neither fires at once, and ticks that pile up
// while one is pending count once. Periods longer than kLongestPeriod are cut
// to it. settled runs once quiet has passed since the loop started or since
// the last handler ran, and then not again until another handler has run
// and quiet has passed, or until the time it asked for.
// Error: a timer or poll that cannot be set up.
Status RunLoop(const LoopSources& sources, const LoopPeriods& periods, const LoopHandlers& handlers);

}  // namespace quorlin::program
