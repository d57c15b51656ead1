// Drives the real program end to end: qtfb-sim serving the display, the
// program copied into a temporary data directory, and (for syncs) a local
// HTTPS stand-in for the shared link with a local name server. Everything
// runs on loopback; the name server is reached through QUORLIN_DNS.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorlin::e2e {

namespace fs = std::filesystem;

// What execve takes: argv, and this process's environment with env added (a
// name in env replaces the inherited one). Built before fork, so the child
// only calls execve.
class ExecArgs {
 public:
  ExecArgs(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;
  char* const* argv() const { return argp_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> args_, envs_;
  std::vector<char*> argp_, envp_;
};

// A child process; killed when the object goes.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
          const std::string& cwd = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // The exit status, or nullopt when it is still running after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  void Signal(int sig);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a command to its end; its standard output and exit status.
struct Output {
  int status;
  std::string out;
};
Output Run(const std::vector<std::string>& argv);

// The current test's folder, made fresh on its first use.
fs::path TestDir();
std::string BuildPath(const std::string& rel);   // under the build tree
std::string SourcePath(const std::string& rel);  // under the source tree

// qtfb-sim serve with a control socket.
class Sim {
 public:
  explicit Sim(std::vector<std::string> extra = {});
  ~Sim();
  Output Ctl(std::vector<std::string> args);
  // A numeric field of `ctl stats`.
  long Stat(const std::string& key);
  // Waits for the update after the count `after`; false on time-out.
  bool WaitUpdate(long after, int ms = 10000);
  // Taps and waits for the redraw the tap causes; false when none came.
  bool TapAndWait(int x, int y, int ms = 10000);
  // Any ctl command that sends input (tap, pen, event, drag, ...), then the
  // wait for the redraw it causes; false when the command failed or no
  // redraw came within ms.
  bool InjectAndWait(std::vector<std::string> command, int ms = 10000);
  // The framebuffer as RGB rows (3 bytes a pixel), from a shot.
  std::vector<uint8_t> Shot(int* w, int* h);
  // The control socket, for callers that speak to it themselves.
  const fs::path& ControlPath() const { return control_; }

 private:
  fs::path control_;
  std::optional<Process> proc_;
};

// The program in a data directory of its own.
class Program {
 public:
  // dir: the data directory (config.json, entries.json, ... prepared by the
  // test); device: the -device flag.
  Program(const fs::path& dir, const std::string& device, std::map<std::string, std::string> env = {});
  std::optional<int> Wait(std::chrono::milliseconds limit) { return proc_->Wait(limit); }
  void Signal(int sig) { proc_->Signal(sig); }
  std::string Log() const;

 private:
  fs::path dir_;
  std::optional<Process> proc_;
};

// The stand-in for the shared link and the name server answering for it.
class FakeDropbox {
 public:
  // mode: ok, 404, html or stall (scripts/fake-dropbox).
  FakeDropbox(const fs::path& zip, const std::string& mode);
  ~FakeDropbox();
  std::string Link() const;                              // the shared link to configure
  std::map<std::string, std::string> Env() const;         // QUORLIN_DNS, SSL_CERT_FILE
  std::vector<std::string> Requests() const;             // one line per request
 private:
  fs::path dir_;
  int port_ = 0;
  int dnsPort_ = 0;
  std::optional<Process> https_;
  std::optional<Process> dns_;
};

// True when the status line of the frame on the display (the band between
// the header buttons and the rule under them) is the one this machine renders
// for `status` on `device`, in red when `failed`: the program's fonts, layout
// and pixel conversion agree with a frame drawn here. When it is false, *why
// says where they part. Sets the device profile to `device`.
bool StatusLineReads(Sim& sim, const std::string& device, const std::string& status, bool failed,
                     std::string* why);

std::string ReadFile(const fs::path& p);
// An RGB(A) PNG file as RGB rows (3 bytes a pixel); empty when it does not
// read.
std::vector<uint8_t> ReadPNG(const fs::path& p, int* w, int* h);
void WriteFile(const fs::path& p, const std::string& s);

// Waits until pred() holds or the limit passes.
template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

}  // namespace quorlin::e2e
