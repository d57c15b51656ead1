// Tap latency of the real program: the time from a tap sent by qtfb-sim to
// the last update message of the redraw it causes, timed by qtfb-sim's own
// clock (`ctl tap-time`), for each main tab and the period arrows, with a
// year of demo data (replayed from cache.zip at start-up), on both devices.
//
// Each case takes 50 measured taps; every measured tap is followed by an
// unmeasured one that leads away (another tab, the other arrow), so each
// measured tap changes the screen. The Time column is the mean; the counters give the
// median and the spread (10th and 90th percentiles, fastest, slowest) in
// milliseconds. Targets on a desktop: under 15 ms on the Paper Pro, under
// 8 ms on the Move.
//
// qtfb-sim pauses after refresh messages as the tablet's server does, so two
// more cases time what that pause could hold up: the first frame from the
// program's start (a year of demo data replayed first), and a tap made
// 150 ms after a tab switch. Target for both: under 100 ms.
//
// Needs the release build of quorlin and qtfb-sim, python3 for the demo data
// and the display socket /tmp/qtfb.sock free (no other qtfb-sim running).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/device.h"
#include "base/time.h"
#include "ledger/ledger.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorlin::Clock;

constexpr int kTaps = 50;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A child process, ended with SIGTERM (then SIGKILL) when the object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(10ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool Started() const { return pid_ > 0; }
  int Wait() {
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// The program on one device against its own qtfb-sim, with the tap targets
// of its main screen taken from an App drawn here with the same data.
class Session {
 public:
  explicit Session(const std::string& device) : device_(device) {
    dir_ = fs::temp_directory_path() / ("quorlin-latency-" + std::to_string(::getpid()) + "-" + device);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path zip = dir_ / "cache.zip";
    Child demo({"/usr/bin/python3", QUORLIN_SOURCE_DIR "/scripts/make-demo-folder", zip.string()});
    if (!demo.Started() || demo.Wait() != 0) {
      error_ = "make-demo-folder failed";
      return;
    }
    // A link is configured so that cache.zip is replayed at start-up; it
    // points at a closed local port, so the first sync fails at once and
    // nothing leaves the machine.
    std::ofstream(dir_ / "config.json")
        << R"({"dropbox_url": "https://127.0.0.1:9/s/demo/Demo?dl=0", "timezone": "UTC", "refresh_minutes": 600})";
    fs::copy_file(QUORLIN_BIN_DIR "/quorlin", dir_ / "quorlin");

    control_ = (dir_ / "sim.ctl").string();
    sim_ =
        std::make_unique<Child>(std::vector<std::string>{QUORLIN_BIN_DIR "/qtfb-sim", "serve", "--control", control_});
    if (!waitFor([&] { return fs::exists(control_); }, 10s)) {
      error_ = "qtfb-sim did not start (is another one running?)";
      return;
    }
    program_ = std::make_unique<Child>(std::vector<std::string>{(dir_ / "quorlin").string(), "-device", device},
                                       std::vector<std::string>{"QUORLIN_DNS=127.0.0.1:9"});
    const fs::path log = dir_ / "quorlin.log";
    if (!waitFor([&] { return readFile(log).find("sync") != std::string::npos; }, 60s)) {
      error_ = "the program did not start";
      return;
    }
    std::this_thread::sleep_for(500ms);  // the redraw after the sync result

    quorlin::SetDevice(device);
    app_ = quorlin::app::App::New(absl::UTCTimeZone());
    app_->Synced = true;
    app_->OnExit = [] {};
    app_->OnRefresh = [] {};
    auto placeholder = std::make_shared<quorlin::ledger::Ledger>();
    placeholder->Profiles.push_back({"Personal", true, 0});
    app_->SetBase(placeholder);
    auto l = quorlin::ledger::FromZip(readFile(zip), app_->Today());
    if (!l) {
      error_ = "the demo data do not replay";
      return;
    }
    app_->SetBase(std::make_shared<const quorlin::ledger::Ledger>(std::move(*l)));
    app_->Render();
  }

  // Ends the program and starts it again; the microseconds from the start
  // to the first update message qtfb-sim sees, or nullopt.
  std::optional<long> Restart() {
    program_.reset();
    std::string stats;
    if (!control("stats", &stats)) return std::nullopt;
    const size_t at = stats.find("\"updates\":");
    if (at == std::string::npos) return std::nullopt;
    const long before = std::strtol(stats.c_str() + at + 10, nullptr, 10);
    const auto start = std::chrono::steady_clock::now();
    program_ = std::make_unique<Child>(std::vector<std::string>{(dir_ / "quorlin").string(), "-device", device_},
                                       std::vector<std::string>{"QUORLIN_DNS=127.0.0.1:9"});
    if (!control(fmt::format("wait-update 10000 --after {}", before))) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  }

  // Taps without waiting for anything.
  bool TapNow(std::pair<int, int> at) { return control(fmt::format("tap {} {}", at.first, at.second)); }

  ~Session() {
    if (sim_) control("quit");
    program_.reset();
    sim_.reset();
    fs::remove_all(dir_);
  }

  const std::string& Device() const { return device_; }
  const std::string& Error() const { return error_; }

  // The centre of the main screen's target with that label.
  std::optional<std::pair<int, int>> Target(std::string_view label) const {
    for (const auto& h : app_->hits) {
      if (h.label == label) return std::pair{(h.x0 + h.x1) / 2, (h.y0 + h.y1) / 2};
    }
    return std::nullopt;
  }

  // Taps and returns the microseconds to the last update of the redraw, or
  // nullopt when nothing was redrawn within timeoutMs.
  std::optional<long> Tap(std::pair<int, int> at, int timeoutMs = 10000) {
    std::string out;
    if (!control(fmt::format("tap-time {} {} --quiet 60 --timeout {}", at.first, at.second, timeoutMs), &out)) {
      return std::nullopt;
    }
    long updates = 0, count = 0, micros = 0;
    std::istringstream(out) >> updates >> count >> micros;
    return micros;
  }

 private:
  template <class Pred>
  static bool waitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return pred();
  }

  // One command on qtfb-sim's control socket; true on an "ok" answer.
  bool control(const std::string& line, std::string* body = nullptr) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (control_.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, control_.c_str(), control_.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    std::string in;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      const std::string msg = line + "\n";
      if (::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size())) {
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(n));
      }
    }
    ::close(fd);
    const size_t nl = in.find('\n');
    if (nl == std::string::npos || !in.starts_with("ok ")) return false;
    if (body) *body = in.substr(nl + 1);
    return true;
  }

  std::string device_, error_, control_;
  fs::path dir_;
  std::unique_ptr<Child> sim_, program_;
  std::unique_ptr<quorlin::app::App> app_;
};

// One session at a time: the display socket is fixed, so a case on the
// other device ends the running one first.
Session& session(const std::string& device) {
  static std::unique_ptr<Session> s;
  if (!s || s->Device() != device) {
    s.reset();
    s = std::make_unique<Session>(device);
  }
  return *s;
}

double percentile(std::vector<long> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return static_cast<double>(v[i]) / 1000.0;
}

// Runs one(), which gives the microseconds of one measured round or none on
// a failure, once per iteration, and reports the median and the spread in
// milliseconds.
template <class Round>
void sample(benchmark::State& state, const char* failure, Round one) {
  std::vector<long> samples;
  for (auto _ : state) {
    const std::optional<long> t = one();
    if (!t) {
      state.SkipWithError(failure);
      break;
    }
    samples.push_back(*t);
    state.SetIterationTime(static_cast<double>(*t) / 1e6);
  }
  if (samples.empty()) return;
  state.counters["median_ms"] = percentile(samples, 0.5);
  state.counters["p10_ms"] = percentile(samples, 0.1);
  state.counters["p90_ms"] = percentile(samples, 0.9);
  state.counters["min_ms"] = percentile(samples, 0);
  state.counters["max_ms"] = percentile(samples, 1);
}

// Measured taps on `target`, each followed by an unmeasured tap on `away`.
void BM_Tap(benchmark::State& state, const char* device, const char* target, const char* away) {
  Session& s = session(device);
  if (!s.Error().empty()) {
    state.SkipWithError(s.Error().c_str());
    return;
  }
  auto to = s.Target(target), back = s.Target(away);
  if (!to || !back) {
    state.SkipWithError("no such target on the main screen");
    return;
  }
  // Away first; it draws nothing when the screen is there already.
  (void)s.Tap(*back, 1000);
  sample(state, "a tap was not redrawn", [&]() -> std::optional<long> {
    auto t = s.Tap(*to);
    if (!t || !s.Tap(*back)) return std::nullopt;
    return t;
  });
}


// From the program's start to its first frame on the display.
void BM_FirstFrame(benchmark::State& state, const char* device) {
  Session& s = session(device);
  if (!s.Error().empty()) {
    state.SkipWithError(s.Error().c_str());
    return;
  }
  sample(state, "no first frame", [&] { return s.Restart(); });
}

// A tap on "<" or ">" 150 ms after a tab switch, each round from a display
// server that has long finished whatever the previous round asked.
void BM_TapAfterTabSwitch(benchmark::State& state, const char* device) {
  Session& s = session(device);
  if (!s.Error().empty()) {
    state.SkipWithError(s.Error().c_str());
    return;
  }
  auto tabs = std::array{s.Target("TRANSACTIONS"), s.Target("OVERVIEW")};
  auto arrows = std::array{s.Target("<"), s.Target(">")};
  if (!tabs[0] || !tabs[1] || !arrows[0] || !arrows[1]) {
    state.SkipWithError("no such target on the main screen");
    return;
  }
  size_t round = 0;
  sample(state, "a tab switch or the tap after it was not redrawn", [&]() -> std::optional<long> {
    std::this_thread::sleep_for(2s);
    const size_t i = round++ % 2;
    if (!s.TapNow(*tabs[i])) return std::nullopt;
    std::this_thread::sleep_for(150ms);
    return s.Tap(*arrows[i]);
  });
}

#define TAP_CASE(name, device, target, away)            \
  BENCHMARK_CAPTURE(BM_Tap, name, device, target, away) \
      ->UseManualTime()                                 \
      ->Iterations(kTaps)                               \
      ->Unit(benchmark::kMillisecond)

TAP_CASE(pp_overview, "pp", "OVERVIEW", "TRANSACTIONS");
TAP_CASE(pp_transactions, "pp", "TRANSACTIONS", "OVERVIEW");
TAP_CASE(pp_accounts, "pp", "ACCOUNTS", "OVERVIEW");
TAP_CASE(pp_setup, "pp", "SET UP", "OVERVIEW");
TAP_CASE(pp_previous_month, "pp", "<", ">");
TAP_CASE(pp_next_month, "pp", ">", "<");
TAP_CASE(move_overview, "move", "OVERVIEW", "TRANSACTIONS");
TAP_CASE(move_transactions, "move", "TRANSACTIONS", "OVERVIEW");
TAP_CASE(move_accounts, "move", "ACCOUNTS", "OVERVIEW");
TAP_CASE(move_setup, "move", "SET UP", "OVERVIEW");
TAP_CASE(move_previous_month, "move", "<", ">");
TAP_CASE(move_next_month, "move", ">", "<");

BENCHMARK_CAPTURE(BM_FirstFrame, pp, "pp")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TapAfterTabSwitch, pp, "pp")->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, move, "move")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TapAfterTabSwitch, move, "move")->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
