// Listing the backups of a folder. The backups screen lists them on every
// frame it draws, so the entry count of each file (the costly part: the file
// is read and decoded) is remembered for as long as the file stays the same.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "backup/backup.h"
#include "base/file.h"
#include "base/json.h"

namespace quorlin::backup {
namespace {

// Reads a fixed run of decimal digits.
std::optional<int> digits(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// YYYYMMDD at the start of s, a valid date.
std::optional<Day> readDate(std::string_view s) {
  auto y = digits(s, 0, 4), m = digits(s, 4, 2), d = digits(s, 6, 2);
  if (!y || !m || !d) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(*y), std::chrono::month(unsigned(*m)),
                                  std::chrono::day(unsigned(*d))};
  if (!ymd.ok()) return std::nullopt;
  return Day(ymd);
}

// The listing of a name, Entries left for the caller; nullopt when the name
// does not read.
std::optional<BackupInfo> readName(std::string_view name) {
  if (!name.ends_with(".json")) return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - 5);
  BackupInfo b;
  b.Name = std::string(name);
  if (rest.starts_with("manual-")) {
    rest.remove_prefix(7);
    if (rest.size() != 15 || rest[8] != '-') return std::nullopt;
    auto day = readDate(rest);
    auto h = digits(rest, 9, 2), mi = digits(rest, 11, 2), sec = digits(rest, 13, 2);
    if (!day || !h || !mi || !sec || *h > 23 || *mi > 59 || *sec > 59) return std::nullopt;
    b.Time = Seconds(*day) + std::chrono::hours(*h) + std::chrono::minutes(*mi) + std::chrono::seconds(*sec);
    b.Manual = true;
    return b;
  }
  if (rest.starts_with("auto-")) {
    rest.remove_prefix(5);
    if (rest.size() != 8) return std::nullopt;
    auto day = readDate(rest);
    if (!day) return std::nullopt;
    b.Time = Seconds(*day);
    return b;
  }
  return std::nullopt;
}

// What identifies one version of a file: a save renames a new file over
// the old one, so the inode changes even when size and time do not.
struct Version {
  off_t size = 0;
  ino_t inode = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const Version&) const = default;
};

Version versionOf(const struct stat& st) {
  return {st.st_size, st.st_ino, int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

struct Counted {
  Version version;
  int64_t entries = 0;
};

using FolderCache = std::unordered_map<std::string, Counted>;

std::mutex cacheMu;
std::map<std::string, FolderCache, std::less<>> cache;  // by folder

// What one listing reuses from file to file.
struct Scratch {
  std::string text;
  json::Parser parser;
};

// The number of entries in the store file at path, and the version read.
// Unreadable or damaged files count 0; the bounded read refuses what would
// block the screen (a named pipe) or exhaust memory (a huge file).
std::pair<std::optional<Version>, int64_t> countEntries(const std::string& path, Scratch& scratch) {
  struct stat st{};
  auto read = file::ReadInto(path, store::kMaxStoreBytes, &scratch.text, &st);
  // Only a file that was opened has a version to remember.
  if (!S_ISREG(st.st_mode)) return {std::nullopt, 0};
  // The content read belongs to the version taken from the same open file.
  Version v = versionOf(st);
  if (!read) return {v, 0};
  auto s = store::DecodeStore(scratch.text, scratch.parser);
  return {v, s ? int64_t(s->Entries.size()) : 0};
}

}  // namespace

std::vector<BackupInfo> ListBackups(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (struct dirent* ent = ::readdir(d)) {
      std::string_view n = ent->d_name;
      if (n.ends_with(".json")) names.emplace_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());

  std::lock_guard lock(cacheMu);
  FolderCache& old = cache[folder];
  FolderCache now;
  std::optional<Scratch> scratch;
  std::vector<BackupInfo> out;
  for (const std::string& name : names) {
    auto b = readName(name);
    if (!b) continue;
    const std::string path = file::Join(folder, name);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
      auto it = old.find(name);
      if (it != old.end() && it->second.version == versionOf(st)) {
        b->Entries = it->second.entries;
        now.emplace(name, it->second);
        out.push_back(std::move(*b));
        continue;
      }
    }
    if (!scratch) scratch.emplace();
    auto [version, entries] = countEntries(path, *scratch);
    b->Entries = entries;
    if (version) now.emplace(name, Counted{*version, entries});
    out.push_back(std::move(*b));
  }
  // Forget files that are gone, and folders that hold no backups.
  if (now.empty()) {
    cache.erase(folder);
  } else {
    old = std::move(now);
  }

  std::stable_sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) { return a.Time > b.Time; });
  return out;
}

}  // namespace quorlin::backup
