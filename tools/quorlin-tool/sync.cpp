// quorlin-tool sync: one sync of a shared link exactly as the program runs it
// (sync/sync.h), so a link can be checked on the desktop before it goes into
// the tablet's config.json.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <variant>

#include "app/app.h"
#include "base/file.h"
#include "base/time.h"
#include "command.h"
#include "sync/sync.h"

namespace quorlin::tool {
namespace {

constexpr std::string_view kUsage =
    "quorlin-tool sync LINK [--out FILE] [--today YYYY-MM-DD] [--timezone ZONE]\n"
    "    Syncs the shared link once, exactly as the program does (the same link\n"
    "    rewriting, name servers, trust roots, limits and replay), and prints the\n"
    "    status line the program would show, then the counts it would log. On\n"
    "    failure prints \"Sync failed: \" and the error to standard error and exits\n"
    "    1. --out keeps the downloaded archive (also when it fails to replay) in\n"
    "    a regular file, replaced whole, or under a new name; anything else there\n"
    "    (a directory, a device, a FIFO, a symbolic link) is refused;\n"
    "    --timezone is config.json's \"timezone\" (default: this computer's zone),\n"
    "    used for the status line's time and for today; --today overrides today.";

int usageError(std::string_view why) { return UsageError("sync", why, kUsage); }

int failed(std::string_view text) {
  std::fprintf(stderr, "%s\n", sync::FailedStatus(text, false).c_str());
  return 1;
}

// Why --out cannot be path, or nothing when it can. The archive replaces
// path by a rename, which would put a regular file in place of whatever path
// names: so only a regular file or a new name is taken. A symbolic link is
// refused too rather than replaced, as its target would stay as it was.
std::optional<std::string> unfitOut(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;  // a new name; a missing folder fails the write
    return "--out " + path + ": " + std::strerror(errno);
  }
  const char* kind = "not a regular file";
  switch (st.st_mode & S_IFMT) {
    case S_IFREG: return std::nullopt;
    case S_IFDIR: kind = "a directory"; break;
    case S_IFCHR: kind = "a character device"; break;
    case S_IFBLK: kind = "a block device"; break;
    case S_IFIFO: kind = "a FIFO"; break;
    case S_IFSOCK: kind = "a socket"; break;
    case S_IFLNK: kind = "a symbolic link"; break;
    default: break;
  }
  return "--out " + path + " is " + kind + ": give a regular file or a new name";
}

struct Options {
  std::string link;
  std::string out;
  std::optional<Day> today;
  std::string zone = "Local";
};

// The options, or the exit status when the tool must stop here.
std::variant<Options, int> parse(const std::vector<std::string>& args) {
  Options o;
  bool haveLink = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      std::printf("usage: %.*s\n", static_cast<int>(kUsage.size()), kUsage.data());
      return 0;
    }
    if (a == "--out" || a == "--today" || a == "--timezone") {
      if (i + 1 == args.size()) return usageError(a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--out") {
        o.out = value;
      } else if (a == "--timezone") {
        o.zone = value;
      } else {
        o.today = ParseDayExact(value);
        if (!o.today) return usageError("--today wants YYYY-MM-DD, not " + value);
      }
    } else if (a.starts_with("-")) {
      return usageError("unknown option " + a);
    } else {
      // The link is taken as written, as config.json's would be.
      if (haveLink) return usageError("one link only");
      o.link = a;
      haveLink = true;
    }
  }
  if (!haveLink) return usageError("which link?");
  if (!o.out.empty()) {
    if (auto why = unfitOut(o.out)) return usageError(*why);
  }
  return o;
}

int run(const std::vector<std::string>& args) {
  auto parsed = parse(args);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Options& o = std::get<Options>(parsed);

  auto zone = LoadZone(o.zone);
  if (!zone) {
    std::fprintf(stderr, "timezone \"%s\": %s\n", o.zone.c_str(), zone.error().Text().c_str());
    return 1;
  }

  sync::InstallNetwork();
  const sync::SyncJob job{.url = o.link, .today = o.today ? *o.today : DayIn(Clock::now(), *zone)};
  auto archive = sync::Download(job);
  if (!archive) return failed(archive.error().Text());
  if (!o.out.empty()) {
    // Looked at again: the download took a while.
    if (auto why = unfitOut(o.out)) {
      std::fprintf(stderr, "quorlin-tool sync: %s\n", why->c_str());
      return 1;
    }
    if (auto w = file::ReplaceDurably(o.out, *archive, 0600); !w) {
      std::fprintf(stderr, "%s\n", w.error().Text().c_str());
      return 1;
    }
  }
  const sync::SyncResult r = sync::Replay(job, *archive);
  if (r.err) return failed(r.err->Text());

  std::printf("%s\n%s\n", app::SyncStatus(*r.l, Clock::now(), *zone).c_str(), sync::OkMessage(*r.l).c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const Command command("sync", kUsage, run);

}  // namespace
}  // namespace quorlin::tool
