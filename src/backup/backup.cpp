// Writing, restoring and deleting backups.
#include "backup/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "base/file.h"
#include "base/unicode.h"

namespace quorlin::backup {
namespace {

constexpr size_t kAutoKept = 14;

// Creates dir and its missing parents with mode; an existing folder is fine.
Status mkdirAll(const std::string& dir, mode_t mode) {
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail(Error::Sys("mkdir " + dir, ENOTDIR));
  }
  std::string parent = file::DirName(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (auto r = mkdirAll(parent, mode); !r) return r;
  }
  if (::mkdir(dir.c_str(), mode) != 0) {
    int err = errno;
    // Made by someone else in the meantime, or "dir/" style names.
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return Fail(Error::Sys("mkdir " + dir, err));
  }
  return {};
}

// The backup file a caller names: only its last path element, so that no
// name reaches outside the folder.
Result<std::string> element(const std::string& name) {
  std::string base = file::BaseName(name);
  if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos ||
      base.find('\0') != std::string::npos) {
    return Fail("invalid backup name " + text::Quote(name));
  }
  return base;
}

std::string csvPath(const std::string& jsonPath) {
  std::string_view p = jsonPath;
  if (p.ends_with(".json")) p.remove_suffix(5);
  return std::string(p) + ".csv";
}

// The CSV copy of an existing store file, when a kill after the store file
// left the backup without one: made from the store file, which holds what
// the copy must show (for the day's automatic backup, the first save of the
// day, not the store of now).
Status completePair(const std::string& path) {
  struct stat st{};
  if (::lstat(csvPath(path).c_str(), &st) == 0 || errno != ENOENT) return {};
  auto held = store::LoadStore(path);
  if (!held) return Fail(held.error());
  return writeCSV(csvPath(path), *held);
}

// Whether a manual backup may be written at path: nothing stands there, or
// a store file of the same content. A name that cannot even be looked at
// counts as free, so the write reports why.
bool freeFor(const std::string& path, const std::string& text) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return true;
  auto held = file::Read(path, store::kMaxStoreBytes);
  return held && *held == text;
}

// Unlinks a backup's CSV copy and whatever an interrupted write of either
// file left behind; failures are ignored.
void removeCompanions(const std::string& path) {
  const std::string csv = csvPath(path);
  for (const std::string& p : {csv, csv + ".new", path + ".new", path + ".bak"}) (void)::unlink(p.c_str());
}

// A backup's store file and everything that goes with it.
void removeFiles(const std::string& path) {
  (void)::unlink(path.c_str());
  removeCompanions(path);
}

}  // namespace

Status writeBackup(const std::string& folder, const std::string& name, const store::Store& s) {
  if (auto st = mkdirAll(folder, 0700); !st) return st;
  const std::string path = file::Join(folder, name);
  if (auto st = s.Save(path); !st) return st;
  // A backup that replaced one of the same name keeps no previous version.
  (void)::unlink((path + ".bak").c_str());
  return writeCSV(csvPath(path), s);
}

Result<std::string> Backup(const std::string& folder, const store::Store& s, absl::CivilSecond now) {
  auto text = s.Encode();
  if (!text) return Fail(text.error());
  // Two backups in one second (two restores, each backing up the entries it
  // replaces) must not cost the first one: a name already taken by other
  // content passes on to the next second. The same content is simply
  // written again, which also completes a pair a kill left without its CSV.
  std::string name;
  for (absl::CivilSecond t = now;; ++t) {
    name = fmt::format("manual-{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}.json", t.year(), t.month(), t.day(), t.hour(),
                       t.minute(), t.second());
    if (freeFor(file::Join(folder, name), *text)) break;
  }
  if (auto st = writeBackup(folder, name, s); !st) return Fail(st.error());
  return name;
}

Status AutoBackup(const std::string& folder, const store::Store& s, absl::CivilSecond now) {
  std::string name = fmt::format("auto-{:04d}{:02d}{:02d}.json", now.year(), now.month(), now.day());
  const std::string path = file::Join(folder, name);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return completePair(path);
  if (auto r = writeBackup(folder, name, s); !r) return r;
  size_t autos = 0;
  for (const BackupInfo& b : ListBackups(folder)) {
    if (b.Manual || ++autos <= kAutoKept) continue;
    removeFiles(file::Join(folder, b.Name));
  }
  return {};
}

bool HasCSV(const std::string& folder, const std::string& name) {
  auto base = element(name);
  struct stat st{};
  return base && ::lstat(csvPath(file::Join(folder, *base)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<Error> CompleteCopies(const std::string& folder) {
  std::vector<Error> failed;
  for (const BackupInfo& b : ListBackups(folder)) {
    if (auto st = completePair(file::Join(folder, b.Name)); !st) failed.push_back(st.error());
  }
  return failed;
}

Result<store::Store> LoadBackup(const std::string& folder, const std::string& name) {
  auto base = element(name);
  if (!base) return Fail(base.error());
  return store::LoadStore(file::Join(folder, *base));
}

Status DeleteBackup(const std::string& folder, const std::string& name) {
  auto base = element(name);
  if (!base) return Fail(base.error());
  std::string_view stem = *base;
  if (stem.ends_with(".json")) stem.remove_suffix(5);
  const std::string path = file::Join(folder, std::string(stem) + ".json");
  if (::unlink(path.c_str()) != 0) return Fail(Error::Sys("remove " + path, errno));
  removeCompanions(path);
  return {};
}

}  // namespace quorlin::backup
