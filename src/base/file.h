// File helpers. Every failure carries the errno of the system call, so
// "missing" (ENOENT) can be told from other failures, and a text of the form
// "open PATH: reason".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorlin::file {

// The whole file, or at most `limit` bytes of it.
Result<std::string> Read(const std::string& path, size_t limit = std::numeric_limits<size_t>::max());

// Creates or empties path with mode (before the umask), writes data, flushes
// it to the disk (fsync) and closes. On failure the file may hold part of the
// data; callers write to a scratch name and rename (ReplaceDurably).
Status WriteSynced(const std::string& path, std::string_view data, mode_t mode);

// Flushes a directory's entries (after a rename), so the new name survives a
// power cut.
Status SyncDir(const std::string& dir);

// Writes data to path + ".new" (WriteSynced), renames it over path and syncs
// the directory. At every moment path holds its old or its new content; a
// ".new" that could not be written whole is removed.
Status ReplaceDurably(const std::string& path, std::string_view data, mode_t mode);

// "a/b" of "a/b/c"; "." when there is no slash.
std::string DirName(std::string_view path);
// "c" of "a/b/c" (the last path element; trailing slashes ignored).
std::string BaseName(std::string_view path);
// dir + "/" + name (no doubled slash).
std::string Join(std::string_view dir, std::string_view name);

}  // namespace quorlin::file
