/*
 * Runs one sync of the shared folder: InstallNetwork prepares downloads once, Download fetches the
 * archive, Replay turns it into a ledger and keeps it as the cache, and RunSync chains the last
 * two. The message helpers word the outcome.
 */
#include "sync/sync.h"

#include <fmt/format.h>

#include "base/file.h"
#include "net/certs.h"
#include "net/dnsfix.h"
#include "net/fetch.h"

namespace quorlin::sync {

void InstallNetwork() {
  net::certs::Install();
  net::dnsfix::Install();
}

Result<std::string> Download(const SyncJob& job) {
  // The deadline becomes an absolute steady-clock instant taken now, so the default 240 s covers
  // the whole fetch.
  return net::Zip(std::chrono::steady_clock::now() + job.deadline, job.url);
}

SyncResult Replay(const SyncJob& job, const std::string& archive) {
  auto l = ledger::FromZip(archive, job.today);
  if (!l) return {nullptr, l.error()};
  // Runs only after a successful replay, so an archive that cannot be replayed never replaces the
  // cache; a failed write is ignored.
  if (!job.cachePath.empty()) (void)file::ReplaceDurably(job.cachePath, archive, 0600);
  return {std::make_shared<const ledger::Ledger>(std::move(*l)), std::nullopt};
}

SyncResult RunSync(const SyncJob& job) {
  auto archive = Download(job);
  if (!archive) return {nullptr, archive.error()};
  return Replay(job, *archive);
}

std::string OkMessage(const ledger::Ledger& l) {
  return fmt::format("sync ok: {} events, {} transactions, {} unmatched", l.Events, l.Txs.size(), l.Unmatched);
}

std::string FailedStatus(std::string_view text, bool haveCopy) {
  return fmt::format("{}Sync failed: {}", haveCopy ? "Offline copy. " : "", text);
}

}  // namespace quorlin::sync
