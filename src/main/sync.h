// The background sync: one download-and-replay task at a time, handed back to
// the event loop whole.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/time.h"
#include "ledger/ledger.h"

namespace quorlin::program {

// What a finished sync hands to the loop: a new ledger, or the error.
// Replay errors come with no ledger.
struct SyncResult {
  std::shared_ptr<const ledger::Ledger> l;
  std::optional<Error> err;
};

// The queue from the sync task to the loop. Send never blocks (at most one
// task runs at a time); the loop polls FD() and then calls Take().
class SyncChannel {
 public:
  SyncChannel();
  ~SyncChannel();
  SyncChannel(const SyncChannel&) = delete;
  SyncChannel& operator=(const SyncChannel&) = delete;

  int FD() const { return fds_[0]; }
  void Send(SyncResult r) { SendTo(fds_[1], std::move(r)); }
  // Sends on the write end fd of a channel; for a task that must not depend
  // on the channel object still existing.
  static void SendTo(int fd, SyncResult r);
  int WriteFD() const { return fds_[1]; }
  // The result waiting, if any.
  std::optional<SyncResult> Take();

 private:
  int fds_[2] = {-1, -1};
};

struct SyncJob {
  std::string url;        // the shared link
  Day today = kZeroDay;   // the date the replay expands series up to
  std::string cachePath;  // cache.zip
  std::chrono::seconds deadline{240};
};

// Downloads the shared folder, replays it and, when the replay worked,
// replaces cache.zip through cache.zip.new (written and flushed, then
// renamed; failures there are ignored). Runs on the calling thread.
SyncResult RunSync(const SyncJob& job);

// Starts RunSync on a thread of its own whose result goes to channel. The
// thread is never joined: the program may end while it runs, and cache.zip
// is only ever replaced whole.
void StartSync(SyncJob job, SyncChannel& channel);

}  // namespace quorlin::program
