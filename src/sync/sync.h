// One sync of the phone app's shared folder, as the program runs it on its
// sync task and quorlin-tool runs it to check a link: download the archive
// (net/fetch.h) with the program's trust roots, name servers and limits,
// replay it (ledger/ledger.h) and, when the replay worked, keep it as the
// cache. Also the words the program uses for the outcome, so that the tool
// reports exactly what the tablet would.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "ledger/ledger.h"

namespace quorlin::sync {

// Makes every later download verify servers against the program's trust
// roots and resolve names through its name servers (QUORLIN_DNS, then the
// built-in ones, then resolv.conf). Once, before any download or thread.
void InstallNetwork();

struct SyncJob {
  std::string url;        // the shared link
  Day today = kZeroDay;   // the date the replay expands series up to
  std::string cachePath;  // cache.zip; empty: the archive is kept nowhere
  std::chrono::seconds deadline{240};
};

// What a finished sync hands over: a new ledger, or the error. Replay errors
// come with no ledger.
struct SyncResult {
  std::shared_ptr<const ledger::Ledger> l;
  std::optional<Error> err;
};

// The archive behind job.url, fetched by job.deadline; net::Zip's errors.
Result<std::string> Download(const SyncJob& job);

// Replays a downloaded archive and, when that worked and job.cachePath is
// set, replaces the cache through "<cachePath>.new" (written and flushed,
// then renamed; failures there are ignored and change nothing else).
SyncResult Replay(const SyncJob& job, const std::string& archive);

// Download, then Replay. Runs on the calling thread.
SyncResult RunSync(const SyncJob& job);

// The log line of a good sync: "sync ok: E events, T transactions, U
// unmatched".
std::string OkMessage(const ledger::Ledger& l);

// The status line after a failed sync: "Sync failed: " and the error text,
// with "Offline copy. " in front when a synced ledger is still on hand.
std::string FailedStatus(std::string_view text, bool haveCopy);

}  // namespace quorlin::sync
