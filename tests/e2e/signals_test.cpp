// The launcher ends the program with SIGTERM (a terminal with SIGINT, a lost
// session with SIGHUP, a user with SIGQUIT), and it must end at once with
// status 0 wherever it is: waiting for a display
// server that never answers, replaying a large cached archive before its
// first frame, or drawing for a server that has stopped reading. And a
// refresh_minutes past what any timer holds must not end it at all.
//
// The display server is mostly a scripted one on the fixed socket (the
// end-to-end tests hold it for themselves), so the test decides what the
// server answers and reads.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "base/device.h"
#include "e2e/harness.h"
#include "ledger/archive_maker.h"
#include "qtfb/client.h"
#include "qtfb/fake_server.h"

namespace quorlin::e2e {
namespace {

using namespace std::chrono_literals;
using qtfb::harness::FakeServer;

constexpr int kPaperProW = 1620, kPaperProH = 2160;
constexpr size_t kPaperProBytes = size_t{kPaperProW} * kPaperProH * 2;
// A whole frame each, well past what the socket holds for a server that does
// not read (about 280 requests of this size).
constexpr int kTabSwitches = 320;

// Only a deadline for a program that does not end; it ends long before.
constexpr auto kEnds = 10s;

// A shared link the program never reaches: its name resolves nowhere but at
// the harness's silent local name server.
constexpr const char* kUnreachableLink = "https://share.quorlin.test/s/abc/Budget?dl=0";

// Answers the program's init request with a Paper Pro framebuffer; the
// number of its shared-memory file, or -1 when no init request came.
int acceptAndAnswer(FakeServer& server) {
  server.Accept();
  if (server.Recv().size() != qtfb::kRequestSize) return -1;
  const int shm = server.MakeShm(kPaperProBytes);
  server.Send(qtfb::InitReply(shm, static_cast<int64_t>(kPaperProBytes)));
  return shm;
}

// The framebuffer the fake server handed out, seen as the program draws it.
class SharedFramebuffer {
 public:
  explicit SharedFramebuffer(int shm) {
    int fd = ::open(fmt::format("/dev/shm/qtfb_{}", shm).c_str(), O_RDONLY | O_CLOEXEC);
    void* m = fd < 0 ? MAP_FAILED : ::mmap(nullptr, kPaperProBytes, PROT_READ, MAP_SHARED, fd, 0);
    if (fd >= 0) ::close(fd);
    if (m != MAP_FAILED) px_ = static_cast<const uint8_t*>(m);
    EXPECT_NE(px_, nullptr) << "cannot map the framebuffer";
  }
  ~SharedFramebuffer() {
    if (px_) ::munmap(const_cast<uint8_t*>(px_), kPaperProBytes);
  }
  // The pixel's red, in RGB565 stored low byte first, is under half.
  bool Dark(int x, int y) const {
    if (!px_) return false;
    const uint8_t* p = px_ + (static_cast<size_t>(y) * kPaperProW + x) * 2;
    return (p[1] >> 3) < 16;
  }

 private:
  const uint8_t* px_ = nullptr;
};

// A sync folder of `count` added transactions, in record files of a thousand.
std::string largeArchive(int count) {
  using namespace ledger::fixture;
  std::vector<Member> members{{.name = "info.txt", .data = "android:34:Pixel 8"}};
  std::vector<std::pair<std::string, std::string>> records;
  records.emplace_back("20200101000000",
                       R"({"entity":"Profile","action":0,"name":"Personal","isDefault":true,"startingBalance":0})");
  for (int i = 0; i < count; ++i) {
    records.emplace_back(
        fmt::format("2020{:02}{:02}{:06}", 1 + i % 12, 1 + i % 28, i % 1000000),
        fmt::format(R"({{"entity":"Transaction","action":0,"type":"Expense","date":"2020-{:02}-{:02}",)"
                    R"("categoryName":"Groceries","amount":{},"note":"shop {}","profile":"Personal",)"
                    R"("recurring":false,"occurrenceNumber":0}})",
                    1 + i % 12, 1 + i % 28, 1 + i % 500, i));
    if (records.size() == 1000 || i + 1 == count) {
      members.push_back({.name = fmt::format("sync/{}", members.size()), .data = Gzip(RecordFile(records))});
      records.clear();
    }
  }
  return Zip(members);
}

// The button with this label on the first Paper Pro screen.
app::hit buttonOf(std::string_view label) {
  SetDevice("pp");
  auto app = app::App::New(absl::UTCTimeZone());
  app->SetBase(nullptr);  // the placeholder ledger, as the program starts
  (void)app->Render();
  for (const app::hit& h : app->hits) {
    if (h.label == label) return h;
  }
  ADD_FAILURE() << "no button " << label;
  return {};
}

// Waits until pred() holds, looking often: a frame takes a few hundredths of
// a second, and the tab switches come one after another.
template <class Pred>
bool soon(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + kEnds;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class Ending : public ::testing::TestWithParam<int> {};

TEST_P(Ending, WhileTheDisplayServerNeverAnswers) {
  FakeServer server(qtfb::kSocketPath);
  Program p(TestDir(), "pp");
  server.Accept();
  ASSERT_EQ(server.Recv().size(), qtfb::kRequestSize) << "no init request";
  // The program now waits for an answer that never comes.
  p.Signal(GetParam());
  EXPECT_EQ(p.Wait(kEnds), 0);
}

TEST_P(Ending, WhileReplayingALargeCacheBeforeTheFirstFrame) {
  const fs::path dir = TestDir();
  WriteFile(dir / "cache.zip", largeArchive(50000));
  WriteFile(dir / "config.json", fmt::format(R"({{"dropbox_url": "{}", "timezone": "UTC"}})", kUnreachableLink));
  const std::string entries = R"({"entries":[{"id":"20250101T100000.000000001","income":false,)"
                              R"("date":"2025-01-01","amount":5,"category":"Fuel","account":"Personal"}]})";
  WriteFile(dir / "entries.json", entries);

  FakeServer server(qtfb::kSocketPath);
  Program p(dir, "pp");
  ASSERT_GE(acceptAndAnswer(server), 0);
  // Right after the connection the entries are loaded and the cache
  // replayed, and only then is the first frame sent.
  p.Signal(GetParam());
  EXPECT_EQ(p.Wait(kEnds), 0);
  // It ended where it was: no frame was drawn after the signal.
  for (auto m = server.Recv(); !m.empty(); m = server.Recv()) {
    EXPECT_NE(m[0], qtfb::kUpdate) << "a frame was sent after the signal";
  }
  EXPECT_EQ(ReadFile(dir / "entries.json"), entries);
  EXPECT_FALSE(fs::exists(dir / "cache.zip.new"));
}

TEST(Display, AServerThatStopsReadingNeitherHoldsUpTheProgramNorKeepsItFromEnding) {
  const app::hit overview = buttonOf("OVERVIEW");
  const app::hit transactions = buttonOf("TRANSACTIONS");
  FakeServer server(qtfb::kSocketPath);
  Program p(TestDir(), "pp");
  const int shm = acceptAndAnswer(server);
  ASSERT_GE(shm, 0);
  SharedFramebuffer fb(shm);
  // A corner of a tab, dark while the tab is selected.
  auto selected = [&](const app::hit& tab) { return fb.Dark(tab.x0 + 4, tab.y1 - 4); };
  ASSERT_TRUE(Eventually([&] { return selected(overview); }, kEnds)) << "no first frame";
  // From here on the server reads nothing. Every tap switches the tab: a
  // whole frame and a panel refresh each time, far more requests than the
  // socket holds. The program goes on drawing all the same.
  for (int i = 0; i < kTabSwitches; ++i) {
    const app::hit& tab = i % 2 ? overview : transactions;
    const int x = (tab.x0 + tab.x1) / 2, y = (tab.y0 + tab.y1) / 2;
    server.Send(qtfb::InputMessage({16, 0, x, y, 0}));
    server.Send(qtfb::InputMessage({17, 0, x, y, 0}));
    if (!soon([&] { return selected(tab); })) {
      ADD_FAILURE() << "tab switch " << i << " was never drawn: the program is stuck";
      break;
    }
  }
  // The server reads again, and takes what waits. Without another tap the
  // program makes up for what the server never took: a full update, so the
  // panel shows the last frame and not one from hundreds of taps ago.
  while (!server.Recv(MSG_DONTWAIT).empty()) {
  }
  const qtfb::Request full = qtfb::FullUpdateRequest();
  bool caughtUp = false;
  for (auto m = server.Recv(); !m.empty() && !caughtUp; m = server.Recv()) {
    caughtUp = m == std::vector<uint8_t>(full.begin(), full.end());
  }
  EXPECT_TRUE(caughtUp) << "no full update once the server read again";
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(kEnds), 0);
}

TEST(Display, AFramebufferTheServerCutsShortEndsTheProgramQuietly) {
  const app::hit transactions = buttonOf("TRANSACTIONS");
  FakeServer server(qtfb::kSocketPath);
  Program p(TestDir(), "pp");
  const int shm = acceptAndAnswer(server);
  ASSERT_GE(shm, 0);
  ASSERT_FALSE(server.Recv().empty()) << "no first frame";
  ASSERT_EQ(::truncate(fmt::format("/dev/shm/qtfb_{}", shm).c_str(), 4096), 0);
  const int x = (transactions.x0 + transactions.x1) / 2, y = (transactions.y0 + transactions.y1) / 2;
  server.Send(qtfb::InputMessage({16, 0, x, y, 0}));
  server.Send(qtfb::InputMessage({17, 0, x, y, 0}));
  EXPECT_EQ(p.Wait(kEnds), 0);
  EXPECT_NE(p.Log().find("qtfb: the display server truncated the framebuffer; ending"), std::string::npos)
      << p.Log();
}

// SIGHUP and SIGQUIT ask for the same clean end as SIGTERM.
INSTANTIATE_TEST_SUITE_P(Signals, Ending, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& p) { return "SIG" + std::string(sigabbrev_np(p.param)); });

TEST(Timers, ARefreshPeriodPastAnyTimerIsCutAndTheProgramRuns) {
  const fs::path dir = TestDir();
  WriteFile(dir / "config.json", R"({"refresh_minutes": 200000000000000, "timezone": "UTC"})");
  Sim sim;
  Program p(dir, "pp");
  ASSERT_TRUE(sim.WaitUpdate(0));
  // The loop runs: a tap is answered with a redraw.
  const app::hit tab = buttonOf("TRANSACTIONS");
  EXPECT_TRUE(sim.TapAndWait((tab.x0 + tab.x1) / 2, (tab.y0 + tab.y1) / 2));
  EXPECT_FALSE(p.Wait(0ms)) << "the program ended on its own";
  EXPECT_EQ(p.Log().find("loop: "), std::string::npos) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(kEnds), 0);
}

}  // namespace
}  // namespace quorlin::e2e
