// The background sync: one download-and-replay task at a time, handed back to
// the event loop whole.
#pragma once

#include <optional>

#include "sync/sync.h"

namespace quorlin::program {

// The sync itself (download, replay, cache) is shared with quorlin-tool;
// this file adds the task and the queue that hand it to the loop.
using sync::RunSync;
using sync::SyncJob;
using sync::SyncResult;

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

// Starts RunSync on a thread of its own whose result goes to channel. The
// thread is never joined: the program may end while it runs, and cache.zip
// is only ever replaced whole.
void StartSync(SyncJob job, SyncChannel& channel);

}  // namespace quorlin::program
