/*
 * Runs a child with fork and execve, with standard input on /dev/null and standard output and
 * error on two close-on-exec pipes. Both pipes are drained through poll until each reaches end of
 * file, so a child that fills one pipe while the other is being read cannot stall. The child is
 * then reaped, and an end by signal is mapped to 128 plus the signal number. A failed pipe or fork
 * leaves status at -1.
 */
#include "tools/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "e2e/harness.h"

namespace quorlin::testing {

Ran RunCommand(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  const e2e::ExecArgs exec(argv, env);
  Ran r;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return r;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return r;
  }
  const pid_t pid = ::fork();
  // In the child the pipe ends are close-on-exec, so after dup2 only descriptors 0 to 2 reach the
  // new program; 127 reports a failed execve.
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(exec.argv()[0], exec.argv(), exec.envp());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, -1) >= 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      // Zero bytes (end of file) or a read error other than EINTR closes that pipe and lowers the
      // count of open ones.
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int st = 0;
  // For example, a child killed by SIGKILL (9) gives 137.
  if (pid > 0 && ::waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace quorlin::testing
