#include "e2e/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/draw/draw.h"
#include "app/draw/png.h"
#include "base/device.h"

// The process environment, which ExecArgs copies so that children inherit it.
extern char** environ;

namespace quorlin::e2e {

using namespace std::chrono_literals;

// Without QUORLIN_BUILD the path is relative to the working directory, e.g.
// BuildPath("bin/quorlin") gives "build/bin/quorlin".
std::string BuildPath(const std::string& rel) {
  const char* b = std::getenv("QUORLIN_BUILD");
  return std::string(b ? b : "build") + "/" + rel;
}

// Without QUORLIN_SOURCE, SourcePath("scripts/fake-dropbox") gives "./scripts/fake-dropbox".
std::string SourcePath(const std::string& rel) {
  const char* s = std::getenv("QUORLIN_SOURCE");
  return std::string(s ? s : ".") + "/" + rel;
}

// The folder is TempDir/quorlin-e2e/<suite>.<name>, so each test gets its own, and leftovers from
// an earlier run of the same test are removed on the first call.
fs::path TestDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::path(::testing::TempDir()) / "quorlin-e2e" / (std::string(info->test_suite_name()) + "." + info->name());
  // Made afresh on the first call of each test; later calls share it.
  static std::string made;
  // Sim, Program and FakeDropbox each call TestDir, and only a change of test name clears the
  // folder, so later calls keep the files that earlier ones made.
  if (made != dir.string()) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    made = dir.string();
  }
  return dir;
}

// A missing file gives an empty string, so polling Log() before the program has written its log
// simply finds nothing.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary) << s;
}

// Each inherited NAME=value is kept unless env names it, and env's pairs are appended after, so
// env wins; e.g. an inherited QTFB_KEY=1 with env {QTFB_KEY: 4711} leaves only QTFB_KEY=4711.
ExecArgs::ExecArgs(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
    : args_(argv) {
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // An entry without '=' makes find return npos, so the whole entry is compared as a name.
    if (!env.contains(kv.substr(0, kv.find('=')))) envs_.push_back(std::move(kv));
  }
  for (const auto& [k, v] : env) envs_.push_back(k + "=" + v);
  // The pointer arrays are filled only after both string vectors are complete, because a
  // reallocation would move short strings' buffers and leave the pointers dangling.
  for (auto& a : args_) argp_.push_back(a.data());
  // execve needs both arrays null-terminated.
  argp_.push_back(nullptr);
  for (auto& e : envs_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

// ExecArgs is built before the fork so the child does no allocation. A failed chdir exits 126 and
// a failed execve exits 127, and Wait reports these as plain exit statuses.
Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& cwd) {
  const ExecArgs exec(argv, env);
  pid_ = ::fork();
  if (pid_ == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    // Children get default signal handling and an open mask.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Standard input comes from /dev/null so children never read the test runner's input, while
    // stdout and stderr are inherited.
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::execve(exec.argv()[0], exec.argv(), exec.envp());
    ::_exit(127);
  }
}

// Only a child whose status is still unknown is killed; waitpid then reaps it so no zombie
// remains.
Process::~Process() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
}

// Polls every 10 ms with WNOHANG. A status, once known, is cached, so repeat calls return it again
// without a waitpid. A death by signal becomes 128 plus the signal number, e.g. SIGKILL (9) gives
// 137. Wait(0ms) checks exactly once, which tests use to see whether the child is still running.
std::optional<int> Process::Wait(std::chrono::milliseconds limit) {
  if (status_) return status_;
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// Once the status is known the child has been reaped, so no signal is sent.
void Process::Signal(int sig) {
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

// Only stdout is captured; stderr is inherited. execv does no PATH search, so argv[0] must be a
// path.
Output Run(const std::vector<std::string>& argv) {
  int pipefd[2];
  EXPECT_EQ(::pipe(pipefd), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::close(pipefd[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  // The parent closed its write end above; otherwise read would never see end of file.
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A death by signal is reported as 128, without the signal number that Process::Wait adds.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128, out};
}

// extra follows the serve arguments, e.g. {"--pause-ms", "0"}. The appearance of the control file
// is the sign that qtfb-sim is serving.
Sim::Sim(std::vector<std::string> extra) {
  control_ = TestDir() / "sim.ctl";
  std::vector<std::string> argv = {BuildPath("bin/qtfb-sim"), "serve", "--control", control_.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  proc_.emplace(argv);
  EXPECT_TRUE(Eventually([&] { return fs::exists(control_); })) << "qtfb-sim did not start";
}

// If qtfb-sim has not ended 5 s after quit, it gets SIGKILL, and the Process destructor reaps it.
Sim::~Sim() {
  Ctl({"quit"});
  if (!proc_->Wait(5s)) proc_->Signal(SIGKILL);
}

Output Sim::Ctl(std::vector<std::string> args) {
  std::vector<std::string> argv = {BuildPath("bin/qtfb-sim"), "ctl", control_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

// Finds "key": in the stats text and parses the number after it: at points to the opening quote,
// and key.size()+3 skips both quotes and the colon; e.g. {"updates":12} gives 12. A missing key
// gives -1.
long Sim::Stat(const std::string& key) {
  std::string s = Ctl({"stats"}).out;
  auto at = s.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtol(s.c_str() + at + key.size() + 3, nullptr, 10);
}

// Succeeds when wait-update exits 0; WaitUpdate(0) waits for the first frame.
bool Sim::WaitUpdate(long after, int ms) {
  return Ctl({"wait-update", std::to_string(ms), "--after", std::to_string(after)}).status == 0;
}

bool Sim::TapAndWait(int x, int y, int ms) {
  return InjectAndWait({"tap", std::to_string(x), std::to_string(y)}, ms);
}

// The injecting command's output is read as the update count to wait past, so only a redraw after
// the input counts; non-numeric output gives 0.
bool Sim::InjectAndWait(std::vector<std::string> command, int ms) {
  auto r = Ctl(std::move(command));
  if (r.status != 0) return false;
  return WaitUpdate(std::strtol(r.out.c_str(), nullptr, 10), ms);
}

// Drops the alpha byte of each RGBA pixel. On failure *w and *h are left untouched, which is why
// callers start them at 0.
std::vector<uint8_t> ReadPNG(const fs::path& p, int* w, int* h) {
  const Result<draw::Canvas> img = draw::ReadPNG(p.string());
  if (!img) return {};
  const std::span<const uint8_t> rgba = img->Pixels();
  std::vector<uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  *w = img->W();
  *h = img->H();
  return rgb;
}

// Each shot overwrites shot.png next to the control socket.
std::vector<uint8_t> Sim::Shot(int* w, int* h) {
  fs::path file = control_.parent_path() / "shot.png";
  if (Ctl({"shot", file.string()}).status != 0) return {};
  return ReadPNG(file, w, h);
}

// Renders the expected frame in-process in UTC and compares only the rows from the buttons' bottom
// up to the rule, across the full width. want has 4 bytes a pixel and shot has 3. The size check
// comes first, so an empty shot (0x0) is never indexed; e.g. 0xF8 and 0xFF both shift to 31 and
// match.
bool StatusLineReads(Sim& sim, const std::string& device, const std::string& status, bool failed,
                     std::string* why) {
  SetDevice(device);
  auto app = app::App::New(absl::UTCTimeZone());
  app->Status = status;
  app->Failed = failed;
  const auto want = app->Render();
  int w = 0, h = 0;
  const auto shot = sim.Shot(&w, &h);
  if (w != Device().ScreenW || h != Device().ScreenH) {
    *why = "no " + device + " frame on the display (got " + std::to_string(w) + "x" + std::to_string(h) + ")";
    return false;
  }
  const draw::Layout g = draw::g();
  for (int y = g.btnY + g.btnH; y < g.ruleY; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = &want[(static_cast<size_t>(y) * w + x) * 4];
      const uint8_t* b = &shot[(static_cast<size_t>(y) * w + x) * 3];
      // The display keeps 5, 6 and 5 bits of red, green and blue.
      if ((a[0] >> 3) != (b[0] >> 3) || (a[1] >> 2) != (b[1] >> 2) || (a[2] >> 3) != (b[2] >> 3)) {
        *why = "status line differs from \"" + status + "\" at " + std::to_string(x) + "," + std::to_string(y);
        return false;
      }
    }
  }
  return true;
}

// The binary is copied into dir and run with dir as its working directory, so its log and data
// stay in the test's folder. A caller's QUORLIN_DNS (FakeDropbox::Env) is kept.
Program::Program(const fs::path& dir, const std::string& device, std::map<std::string, std::string> env)
    : dir_(dir) {
  fs::copy_file(BuildPath("bin/quorlin"), dir / "quorlin", fs::copy_options::overwrite_existing);
  // Never reach a public name server from a test.
  if (!env.count("QUORLIN_DNS")) env["QUORLIN_DNS"] = "127.0.0.1:9";
  proc_.emplace(std::vector<std::string>{(dir / "quorlin").string(), "-device", device}, env, dir.string());
}

// Re-reads the file on every call, so Eventually can poll it.
std::string Program::Log() const { return ReadFile(dir_ / "quorlin.log"); }

namespace {

// Binding port 0 makes the kernel choose an unused loopback port; the socket is closed so that
// dnsmasq can bind that number.
int freePort(int type) {
  int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

}  // namespace

FakeDropbox::FakeDropbox(const fs::path& zip, const std::string& mode) {
  dir_ = TestDir() / "dropbox";
  fs::create_directories(dir_);
  EXPECT_EQ(Run({"/bin/bash", SourcePath("scripts/make-test-ca"), dir_.string(), "dropbox.test"}).status, 0);
  https_.emplace(std::vector<std::string>{"/usr/bin/python3", SourcePath("scripts/fake-dropbox"), "--zip",
                                          zip.string(), "--cert", (dir_ / "server.pem").string(), "--key",
                                          (dir_ / "server.key").string(), "--port", "0", "--mode", mode, "--log",
                                          (dir_ / "requests.log").string(), "--port-file",
                                          (dir_ / "port").string()});
  EXPECT_TRUE(Eventually([&] { return fs::exists(dir_ / "port"); })) << "fake-dropbox did not start";
  port_ = std::atoi(ReadFile(dir_ / "port").c_str());
  dnsPort_ = freePort(SOCK_DGRAM);
  dns_.emplace(std::vector<std::string>{"/usr/sbin/dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null",
                                        "--no-resolv", "--no-hosts", "--bind-interfaces", "--listen-address=127.0.0.1",
                                        "--port=" + std::to_string(dnsPort_), "--address=/dropbox.test/127.0.0.1",
                                        "--pid-file="});
}

// Sends SIGTERM; since neither child is waited for, the Process destructors then SIGKILL and reap
// both.
FakeDropbox::~FakeDropbox() {
  https_->Signal(SIGTERM);
  dns_->Signal(SIGTERM);
}

std::string FakeDropbox::Link() const {
  return "https://dropbox.test:" + std::to_string(port_) + "/s/abc123/Budget?rlkey=k&dl=0";
}

std::map<std::string, std::string> FakeDropbox::Env() const {
  return {{"QUORLIN_DNS", "127.0.0.1:" + std::to_string(dnsPort_)}, {"SSL_CERT_FILE", (dir_ / "ca.pem").string()}};
}

std::vector<std::string> FakeDropbox::Requests() const {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(dir_ / "requests.log"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace quorlin::e2e
