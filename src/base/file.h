// File helpers. Every failure carries the errno of the system call, so
// "missing" (ENOENT) can be told from other failures, and a text of the form
// "open PATH: reason".
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorlin::file {

// The whole of the regular file at path, which may hold at most `limit`
// bytes. Whatever stands at the name, the call returns at once: anything but
// a regular file (a named pipe, a device such as /dev/zero behind a symlink,
// a directory) is refused without being read, and a file is read only up to
// limit + 1 bytes however large it claims to be or grows while it is read,
// with memory growing only with the bytes that actually came.
// Errors: "open PATH: ..." (ENOENT when missing); "read PATH: Is a directory"
// (EISDIR); "read PATH: not a regular file (a named pipe)" and the like;
// "read PATH: larger than LIMIT" (EFBIG); "read PATH: ..." of the read.
Result<std::string> Read(const std::string& path, size_t limit);

// Read into *out, reusing its storage (for callers that read many files).
// When info is given it receives the status of the file that was read (also
// on a read or size error, when the file could be opened). *out is
// unspecified after an error.
Status ReadInto(const std::string& path, size_t limit, std::string* out, struct stat* info = nullptr);

// Creates or empties path with mode (before the umask), writes data, flushes
// it to the disk (fsync) and closes. On failure the file may hold part of the
// data; callers write to a scratch name and rename (ReplaceDurably).
Status WriteSynced(const std::string& path, std::string_view data, mode_t mode);

// WriteSynced for a scratch name (a ".new" file that is renamed into place
// afterwards): whatever stands at path is removed first (a stale file, a
// named pipe, a symlink, an empty directory) and a new file is created there
// without following links, so no leftover can block the write or send it
// elsewhere. Errors: "remove PATH: ..." when what stands there cannot go (a
// directory with files in it), then those of WriteSynced.
Status WriteScratch(const std::string& path, std::string_view data, mode_t mode);

// Flushes a directory's entries (after a rename), so the new name survives a
// power cut.
Status SyncDir(const std::string& dir);

// Writes data to path + ".new" (WriteScratch), renames it over path and syncs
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
