// Backups of the tablet's store. Each backup is written twice into one
// folder: a store file in the format of entries.json, which can be restored,
// and a CSV copy with the same name stem for spreadsheets. Manual backups are
// "manual-YYYYMMDD-hhmmss.json", automatic ones (the first save of each day,
// at most 14 kept) "auto-YYYYMMDD.json"; other files are ignored.
//
// Times in names are clock times of the configured zone, passed in by the
// caller and read back as written (held as if UTC, as base/time.h does).
// ListBackups keeps a cache shared by all callers; it is guarded, so the
// functions may be called from any thread.
#pragma once

#include <absl/time/civil_time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "store/store.h"

namespace quorlin::backup {

// One listed backup.
struct BackupInfo {
  std::string Name;        // the store file's name, ".json" included
  Seconds Time;            // date and time from the name; midnight for auto
  bool Manual = false;     // "manual-" rather than "auto-"
  int64_t Entries = 0;     // entries in the file; 0 when it cannot be read

  bool operator==(const BackupInfo&) const = default;
};

// Writes "manual-" + now as YYYYMMDD-hhmmss + ".json" and its CSV copy.
// A backup of that name is replaced only when it holds the same store;
// otherwise the next second whose name is free (or holds the same store) is
// taken, so no backup is lost to another made in the same second. Returns
// the store file's name, or the encoding's or writeBackup's error.
Result<std::string> Backup(const std::string& folder, const store::Store& s, absl::CivilSecond now);

// Writes the day's "auto-YYYYMMDD.json" unless it exists already (it keeps
// the store as it was after the day's first save), then deletes the
// automatic backups after the fourteenth newest, both files. When the day's
// store file exists without its CSV copy (a kill between the two), the copy
// is made from that file. Errors: those of writeBackup, or of reading the
// store file for a missing copy; pruning ignores failures.
Status AutoBackup(const std::string& folder, const store::Store& s, absl::CivilSecond now);

// Makes the CSV copy of every listed backup that has none (a kill between a
// backup's two files, on any day, manual or automatic) from its store file,
// which holds what the copy must show. Run at start, before anything else
// writes a backup. Returns one error for each copy that could not be made
// (its store file unreadable or damaged, or the write), latest backup
// first; HasCSV tells which backups are left without one.
std::vector<Error> CompleteCopies(const std::string& folder);

// Whether the named backup's CSV copy is there (a regular file), for the
// backups screen to say when it is not.
bool HasCSV(const std::string& folder, const std::string& name);

// Every backup in the folder whose name reads as above, latest first (equal
// times in name order). An unreadable folder gives an empty list; an
// unreadable or damaged file is listed with 0 entries. Entry counts are
// cached per file by name, size, inode and modification time, so a repeated
// call reads only what changed.
std::vector<BackupInfo> ListBackups(const std::string& folder);

// LoadStore of the named backup in the folder. Only the last path element
// of name is used; an empty name, ".", ".." or one holding a NUL byte is
// refused with "invalid backup name". A missing file gives an empty store.
Result<store::Store> LoadBackup(const std::string& folder, const std::string& name);

// Deletes the named backup's store file (the last path element of name, a
// trailing ".json" optional) and then its CSV copy and any scratch file an
// interrupted write left beside them. Errors: the store file's
// deletion (its CSV copy is then kept) or "invalid backup name"; a missing
// CSV copy is not an error.
Status DeleteBackup(const std::string& folder, const std::string& name);

// Creates the folder and its parents (mode 0700), saves the store there
// under name (durably, as Store::Save), drops the ".bak" that Save leaves,
// then writes the CSV copy beside it. Errors: the first step that failed; a
// failed CSV copy leaves the new store file in place.
Status writeBackup(const std::string& folder, const std::string& name, const store::Store& s);

// Writes the CSV copy of the store's entries to path (mode 0666 before the
// umask), by way of path + ".new" (file::WriteScratch, flushed) renamed over
// it, so a failed write leaves an earlier copy whole and no partial one.
// Errors: those of WriteScratch or of the rename.
Status writeCSV(const std::string& path, const store::Store& s);

// The bytes writeCSV writes: a header record, then one record per entry in
// ascending order of the Date text (equal dates in store order).
std::string FormatCSV(const store::Store& s);

}  // namespace quorlin::backup
