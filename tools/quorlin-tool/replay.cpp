// quorlin-tool replay: what the program makes of a sync folder, as JSON.
#include <fmt/format.h>

#include <cstdio>
#include <optional>

#include "base/file.h"
#include "base/json_writer.h"
#include "base/time.h"
#include "command.h"
#include "ledger/ledger.h"
#include "net/fetch.h"

namespace quorlin::tool {
namespace {

constexpr std::string_view kUsage =
    "quorlin-tool replay ARCHIVE [--today YYYY-MM-DD]\n"
    "    Replays a sync archive (the zip of the phone app's Dropbox folder, or the\n"
    "    program's cache.zip) exactly as the program does and prints the ledger it\n"
    "    makes of it as one JSON object: the accounts, the transactions, the number\n"
    "    of events, the edits and deletes that matched nothing, the time of the\n"
    "    latest record and the phone's device name. This is how to see what the\n"
    "    program makes of your sync folder. --today sets the date recurring series\n"
    "    are expanded to (the end of the following month); default: the local date.";

// Writes the ledger to out as one JSON object, a transaction at a time: the
// occurrences of a series share their texts in the ledger, so the text of a
// whole ledger can be far larger than the ledger itself.
Status writeJson(const ledger::Ledger& l, std::FILE* out) {
  // The flush lambda hands the text written so far to out; an error from Take stops the writing
  // and is returned, with earlier pieces already written.
  json::Writer w(false);
  auto flush = [&]() -> Status {
    Result<std::string> piece = w.Take();
    if (!piece) return Fail(piece.error());
    std::fwrite(piece->data(), 1, piece->size(), out);
    return {};
  };
  w.BeginObject();
  w.Key("profiles");
  w.BeginArray();
  for (const ledger::Profile& p : l.Profiles) {
    w.BeginObject();
    w.Key("name");
    w.String(p.Name);
    w.Key("default");
    w.Bool(p.Default);
    w.Key("starting");
    w.Number(p.Starting);
    w.EndObject();
  }
  w.EndArray();
  w.Key("txs");
  w.BeginArray();
  for (const ledger::Tx& t : l.Txs) {
    w.BeginObject();
    w.Key("income");
    w.Bool(t.Income);
    w.Key("date");
    w.String(FormatDay(t.Date));
    w.Key("category");
    w.String(t.Category);
    w.Key("amount");
    w.Number(t.Amount);
    w.Key("note");
    w.String(t.Note);
    w.Key("profile");
    w.String(t.Profile);
    w.Key("recurring");
    w.Bool(t.Recurring);
    w.Key("occ");
    w.Int(t.Occ);
    w.Key("seq");
    w.Int(t.Seq);
    w.Key("id");
    w.String(t.ID);
    w.EndObject();
    // Flushing after each transaction sends the profiles and the array's start with the first one;
    // with no transactions everything goes out in the final flush.
    if (Status sent = flush(); !sent) return sent;
  }
  w.EndArray();
  w.Key("events");
  w.Int(l.Events);
  w.Key("unmatched");
  w.Int(l.Unmatched);
  w.Key("last_event");
  // kZeroTime stands for a ledger with no dated record and prints as null.
  if (l.LastEvent == kZeroTime) {
    w.Null();
  } else {
    // The time is split into its day and the time within it: 9 h 5 min 3 s past that day's start
    // prints as the day followed by 09:05:03.
    const Day d = std::chrono::floor<std::chrono::days>(l.LastEvent);
    const std::chrono::hh_mm_ss clock(l.LastEvent - d);
    w.String(fmt::format("{} {:02}:{:02}:{:02}", FormatDay(d), clock.hours().count(), clock.minutes().count(),
                         clock.seconds().count()));
  }
  w.Key("device");
  w.String(l.Device);
  w.EndObject();
  if (Status sent = flush(); !sent) return sent;
  // The object ends with one newline so the output is a complete line.
  std::fputc('\n', out);
  return {};
}

int usageError(std::string_view why) { return UsageError("replay", why, kUsage); }

int run(const std::vector<std::string>& args) {
  std::optional<std::string> archive;
  std::optional<Day> today;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      std::printf("usage: %.*s\n", static_cast<int>(kUsage.size()), kUsage.data());
      return 0;
    }
    std::string value;
    // "-today VALUE", "--today VALUE" and "--today=VALUE" all reach the same date check below.
    if (a == "--today" || a == "-today") {
      if (i + 1 == args.size()) return usageError("--today needs a date");
      value = args[++i];
    } else if (a.starts_with("--today=")) {
      value = a.substr(8);
    } else if (a.starts_with("-")) {
      return usageError("unknown option " + a);
    } else {
      // The first argument that is not an option is the archive; a second is refused.
      if (archive) return usageError("one archive only");
      archive = a;
      continue;
    }
    // Each --today is checked as it comes, and the last one given wins.
    today = ParseDayExact(value);
    if (!today) return usageError("--today wants YYYY-MM-DD, not " + value);
  }
  if (!archive) return usageError("which archive?");
  if (!today) {
    // If the local zone cannot be loaded, today is taken in UTC.
    auto zone = LoadZone("Local");
    today = DayIn(Clock::now(), zone ? *zone : absl::UTCTimeZone());
  }

  // The read is capped at net::Limits' default MaxBytes.
  auto data = file::Read(*archive, net::Limits{}.MaxBytes);
  if (!data) {
    std::fprintf(stderr, "%s\n", data.error().Text().c_str());
    return 1;
  }
  auto l = ledger::FromZip(*data, *today);
  if (!l) {
    std::fprintf(stderr, "%s\n", l.error().Text().c_str());
    return 1;
  }
  // Amounts come from JSON and are always finite, so this cannot fail in
  // practice; the writer still says so if it does.
  if (Status written = writeJson(*l, stdout); !written) {
    std::fprintf(stderr, "%s\n", written.error().Text().c_str());
    return 1;
  }
  // Output errors that surface only at the flush still give exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const Command kReplay("replay", kUsage, run);

}  // namespace
}  // namespace quorlin::tool
