#include "main/sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace quorlin::program {

SyncChannel::SyncChannel() {
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

SyncChannel::~SyncChannel() {
  // Results never taken are left to the process's end; a running task may
  // still hold the write end, so the descriptors stay open too.
}

void SyncChannel::SendTo(int fd, SyncResult r) {
  // The pointer travels through the pipe in one atomic write.
  auto* p = new SyncResult(std::move(r));
  if (::write(fd, &p, sizeof p) != static_cast<ssize_t>(sizeof p)) delete p;
}

std::optional<SyncResult> SyncChannel::Take() {
  SyncResult* p = nullptr;
  if (::read(fds_[0], &p, sizeof p) != static_cast<ssize_t>(sizeof p) || p == nullptr) return std::nullopt;
  std::unique_ptr<SyncResult> owned(p);
  return std::move(*owned);
}

void StartSync(SyncJob job, SyncChannel& channel) {
  std::thread([job = std::move(job), fd = channel.WriteFD()] { SyncChannel::SendTo(fd, RunSync(job)); }).detach();
}

}  // namespace quorlin::program
