#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace quorlin::file {

namespace {

// The first buffer of a read: enough for the file as it claims to be, but
// never much more than has been read, so a file that claims a lot and holds
// little costs little.
constexpr size_t kFirstChunk = size_t{1} << 20;
constexpr size_t kMinChunk = 4096;

std::string sizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
  return fmt::format("{} bytes", bytes);
}

// What a name refers to, for the refusal of anything but a regular file.
std::string kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of another kind";
}

Status refuseUnlessRegular(const std::string& path, mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return Fail(Error::Sys("read " + path, EISDIR));
  return Fail("read " + path + ": not a regular file (" + kindOf(mode) + ")");
}

Status tooLarge(const std::string& path, size_t limit) {
  return Fail("read " + path + ": larger than " + sizeText(limit), EFBIG);
}

// Writes all of data to fd, flushes and closes it; path names it in errors.
Status writeAllSynced(int fd, const std::string& path, std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Fail(Error::Sys("write " + path, err));
    }
    off += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(Error::Sys("sync " + path, err));
  }
  if (::close(fd) != 0) return Fail(Error::Sys("close " + path, errno));
  return {};
}

}  // namespace

Status ReadInto(const std::string& path, size_t limit, std::string* out, struct stat* info) {
  // Opening a device can itself do something (a watchdog, a tape), so the
  // name is looked at first; the opened descriptor is checked again below,
  // as the name may change in between.
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (auto bad = refuseUnlessRegular(path, st.st_mode); !bad) return bad;
  }
  // Without O_NONBLOCK a named pipe that slipped in would wait for a writer
  // for ever.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(Error::Sys("open " + path, errno));
  auto done = [fd](Status result) {
    ::close(fd);
    return result;
  };
  if (::fstat(fd, &st) != 0) return done(Fail(Error::Sys("stat " + path, errno)));
  if (info) *info = st;
  if (auto bad = refuseUnlessRegular(path, st.st_mode); !bad) return done(bad);
  if (static_cast<uint64_t>(st.st_size) > limit) return done(tooLarge(path, limit));

  // One byte past the limit tells a file that is too large (or grew) from
  // one that is exactly at it.
  const size_t cap = limit < std::numeric_limits<size_t>::max() ? limit + 1 : limit;
  size_t used = 0;
  out->resize(std::min({static_cast<size_t>(st.st_size) + 1, cap, kFirstChunk}));
  if (out->size() < std::min(cap, kMinChunk)) out->resize(std::min(cap, kMinChunk));
  for (;;) {
    if (used == out->size()) {
      if (used >= cap) return done(tooLarge(path, limit));
      out->resize(used > cap / 2 ? cap : used * 2);
    }
    ssize_t n = ::read(fd, out->data() + used, out->size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done(Fail(Error::Sys("read " + path, errno)));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used > limit) return done(tooLarge(path, limit));
  out->resize(used);
  return done({});
}

Result<std::string> Read(const std::string& path, size_t limit) {
  std::string out;
  if (auto st = ReadInto(path, limit, &out); !st) return Fail(st.error());
  return out;
}

Status WriteSynced(const std::string& path, std::string_view data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Fail(Error::Sys("open " + path, errno));
  return writeAllSynced(fd, path, data);
}

Status WriteScratch(const std::string& path, std::string_view data, mode_t mode) {
  // A leftover at the scratch name is never worth keeping: a named pipe
  // there would block the open for ever, a symlink would send the data
  // elsewhere.
  int removeErr = 0;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    removeErr = errno;
    // Only an empty directory goes; one with files in it is not ours.
    if (removeErr == EISDIR || removeErr == EPERM) {
      if (::rmdir(path.c_str()) == 0) {
        removeErr = 0;
      } else if (errno != ENOTDIR) {
        removeErr = errno;
      }
    }
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    int err = errno;
    // What could not be removed is the reason the name is still taken.
    if (err == EEXIST && removeErr != 0) return Fail(Error::Sys("remove " + path, removeErr));
    return Fail(Error::Sys("open " + path, err));
  }
  return writeAllSynced(fd, path, data);
}

Status SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(Error::Sys("open " + dir, errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return Fail(Error::Sys("sync " + dir, err));
  return {};
}

Status ReplaceDurably(const std::string& path, std::string_view data, mode_t mode) {
  std::string tmp = path + ".new";
  if (auto st = WriteScratch(tmp, data, mode); !st) {
    // Partial content is of no use, and on a full disk it would hold the
    // room that other saves need.
    (void)::unlink(tmp.c_str());
    return st;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    return Fail(Error::Sys("rename " + tmp + " " + path, errno));
  }
  (void)SyncDir(DirName(path));
  return {};
}

std::string DirName(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

std::string Join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace quorlin::file
