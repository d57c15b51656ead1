// Runs qtfb-sim (and its ctl commands) from tests. The binary is the one of
// the build tree the tests were built in ($QUORLIN_BUILD/bin/qtfb-sim).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorlin::qtfb::harness {

inline std::string SimBinary() {
  const char* build = getenv("QUORLIN_BUILD");
  return std::string(build ? build : ".") + "/bin/qtfb-sim";
}

struct RunResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out;  // standard output
};

// Runs argv to completion, capturing its standard output.
inline RunResult Run(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipeFds[1]);
  RunResult r;
  if (rc != 0) {
    close(pipeFds[0]);
    return r;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int ws;
  waitpid(pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return r;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// `qtfb-sim serve --control DIR/ctl [extra...]`, ready once constructed
// (Ready() says whether it came up). The destructor stops it if still
// running.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> extra = {}) {
    char tmpl[] = "/tmp/qtfb-sim-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    control_ = dir_ + "/ctl";
    std::vector<std::string> argv = {SimBinary(), "serve", "--control", control_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    // The control socket appears only once serve is ready.
    for (int i = 0; i < 1000 && pid_ > 0 && !Exists(control_); ++i) {
      int ws;
      if (waitpid(pid_, &ws, WNOHANG) == pid_) {
        exit_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait();
    }
    unlink((dir_ + "/shot.png").c_str());
    rmdir(dir_.c_str());
  }

  bool Ready() const { return pid_ > 0 && Exists(control_); }
  const std::string& Control() const { return control_; }
  const std::string& Dir() const { return dir_; }
  pid_t Pid() const { return pid_; }
  // The exit status once it ended (-1 after a signal).
  int Wait() {
    if (pid_ > 0) {
      int ws;
      waitpid(pid_, &ws, 0);
      exit_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
      pid_ = -1;
    }
    return exit_;
  }

  RunResult Ctl(std::vector<std::string> args) const {
    args.insert(args.begin(), {SimBinary(), "ctl", control_});
    return Run(args);
  }

 private:
  std::string dir_;
  std::string control_;
  pid_t pid_ = -1;
  int exit_ = -1;
};

}  // namespace quorlin::qtfb::harness
