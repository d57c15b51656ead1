// A twin of the running program's App for the end-to-end tests of the
// screens: an App in the test's own process with the same device profile,
// ledger, store, zone and date, driven by the same taps. Its hits say where
// each button is (found by label, so the tests carry no pixel positions for
// either device), and its frame says what the display must show after each
// tap, so a whole screen is checked without any stored image.
//
// The twin keeps its own data folder (entries.json and backups/) and saves
// the way the program does (the store, then the day's automatic backup).
// Before every tap its backups folder is made a copy of the program's, and a
// manual backup that the program makes during a tap is made by the twin at
// the same clock second, so both list the same backups.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/draw/draw.h"
#include "app/draw/png.h"
#include "backup/backup.h"
#include "base/device.h"
#include "base/time.h"
#include "e2e/harness.h"
#include "ledger/ledger.h"
#include "store/store.h"

namespace quorlin::e2e {

// One command on qtfb-sim's control socket, spoken here rather than through
// `qtfb-sim ctl`: starting a sanitised binary for each of the many commands
// of a screen test costs more than the test itself. The answer's body, or
// nullopt on an error answer or none.
inline std::optional<std::string> Control(const Sim& sim, const std::string& line) {
  const std::string path = sim.ControlPath().string();
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return std::nullopt;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::string in;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string msg = line + "\n";
    if (::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size())) {
      char buf[65536];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) in.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  const size_t nl = in.find('\n');
  if (nl == std::string::npos || !in.starts_with("ok ")) return std::nullopt;
  return in.substr(nl + 1);
}

// A numeric field of `stats`; -1 when it is missing.
inline long Stat(const Sim& sim, const std::string& key) {
  const std::string s = Control(sim, "stats").value_or("");
  const auto at = s.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtol(s.c_str() + at + key.size() + 3, nullptr, 10);
}

// What `ctl tap-time` reports of one tap's redraw.
struct Redraw {
  long updates = 0;  // update messages seen after it
  long count = 0;    // messages of this redraw
  long micros = 0;   // from the tap to the last of them
};

class Twin {
 public:
  // device: "pp" or "move"; programDir: the program's data folder, with the
  // entries.json it starts from already in place; archive: the sync folder
  // it downloads (nullptr when no link is configured). The program must have
  // drawn the data of that archive before the first tap.
  Twin(Sim& sim, const std::string& device, const fs::path& programDir, const fs::path* archive = nullptr)
      : sim_(sim), programDir_(programDir), dir_(TestDir() / "twin") {
    SetDevice(device);
    fs::create_directories(dir_);
    app_ = app::App::New(absl::UTCTimeZone());
    app::App& a = *app_;
    a.Now = [this] { return pinned_ ? *pinned_ : Clock::now(); };
    a.Synced = archive != nullptr;
    auto loaded = store::LoadStore((programDir / "entries.json").string());
    if (loaded) a.Store = std::move(*loaded);
    a.BackupDir = (dir_ / "backups").string();
    a.BackupDirShown = (fs::weakly_canonical(programDir) / "backups").string();
    a.OnExit = [] {};
    a.OnRefresh = [] {};
    const std::string entries = (dir_ / "entries.json").string();
    a.OnSave = [this, entries](const store::Store& s) -> quorlin::Status {
      if (auto saved = s.Save(entries); !saved) return saved;
      (void)backup::AutoBackup(app_->BackupDir, s, CivilIn(app_->Now(), app_->Loc));
      return {};
    };
    // The program's start: the placeholder account, then the synced ledger.
    auto placeholder = std::make_shared<ledger::Ledger>();
    placeholder->Profiles.push_back({"Personal", true, 0});
    a.SetBase(placeholder);
    a.Status = a.LocalStatus();
    if (archive) {
      auto l = ledger::FromZip(ReadFile(*archive), a.Today());
      EXPECT_TRUE(l) << "the archive does not replay";
      if (l) a.SetBase(std::make_shared<const ledger::Ledger>(std::move(*l)));
    }
    render();
  }

  app::App& App() { return *app_; }

  // The n-th target (from 0, in drawing order) carrying the label.
  const app::hit* Find(std::string_view label, int nth = 0) const {
    for (const app::hit& h : app_->hits) {
      if (h.label == label && nth-- == 0) return &h;
    }
    return nullptr;
  }

  // Targets without a label below the period row (account rows, the rows of
  // tablet entries), top to bottom.
  std::vector<app::hit> Rows() const {
    std::vector<app::hit> rows;
    for (const app::hit& h : app_->hits) {
      if (h.label.empty() && h.y0 >= draw::g().contentY) rows.push_back(h);
    }
    return rows;
  }

  // Taps the centre of the target with the label on the display, waits for
  // the redraw, taps the twin the same way and checks that the display then
  // shows the twin's frame.
  ::testing::AssertionResult Tap(std::string_view label, int nth = 0, bool check = true) {
    const app::hit* h = Find(label, nth);
    if (h == nullptr) return ::testing::AssertionFailure() << "no target \"" << label << "\" on the screen";
    return TapHit(app::hit(*h), check);
  }

  ::testing::AssertionResult TapHit(const app::hit& h, bool check = true) {
    const int x = (h.x0 + h.x1) / 2, y = (h.y0 + h.y1) / 2;
    // The centre must belong to the target itself, not to one drawn over it.
    for (auto it = app_->hits.rbegin(); it != app_->hits.rend(); ++it) {
      if (x >= it->x0 && x < it->x1 && y >= it->y0 && y < it->y1) {
        if (it->x0 != h.x0 || it->y0 != h.y0 || it->x1 != h.x1 || it->y1 != h.y1 || it->label != h.label) {
          return ::testing::AssertionFailure() << "\"" << h.label << "\" is covered at its centre";
        }
        break;
      }
    }
    mirrorBackups();
    const std::set<std::string> before = manualBackups(programDir_ / "backups");
    auto r = Control(sim_, "tap-time " + std::to_string(x) + " " + std::to_string(y) + " --quiet 60");
    if (!r) {
      return ::testing::AssertionFailure() << "no redraw after the tap on \"" << h.label << "\" at " << x << "," << y;
    }
    std::istringstream(*r) >> last_.updates >> last_.count >> last_.micros;
    // A manual backup made by the program in this tap: the twin makes its own
    // at the same second, so the two lists match.
    for (const std::string& name : manualBackups(programDir_ / "backups")) {
      if (!before.contains(name)) pinned_ = timeOf(name);
    }
    const bool took = app_->Touch(x, y);
    pinned_.reset();
    if (!took) return ::testing::AssertionFailure() << "the twin has no target at " << x << "," << y;
    render();
    return check ? Shows() : ::testing::AssertionSuccess();
  }

  // Types on the on-screen keyboard: each character is the key of that
  // label (lower case for letters), a space is SPACE. The screen is compared
  // once, after the last key.
  ::testing::AssertionResult Type(std::string_view keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string label = keys[i] == ' ' ? std::string("SPACE") : std::string(1, keys[i]);
      auto r = Tap(label, 0, i + 1 == keys.size());
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }

  // The display shows the twin's frame (within a few seconds). The status
  // line of a synced main screen names the sync's time, so it is left out.
  ::testing::AssertionResult Shows() {
    std::string why;
    bool same = Eventually(
        [&] {
          int w = 0, h = 0;
          auto shot = Shot(&w, &h);
          why = compare(shot, w, h);
          return why.empty();
        },
        std::chrono::seconds(10));
    if (same) return ::testing::AssertionSuccess();
    (void)draw::WritePNG(canvas_, (TestDir() / "twin.png").string());
    WriteFile(TestDir() / "shot.png", Control(sim_, "shot").value_or(""));
    return ::testing::AssertionFailure() << why << " (twin.png and shot.png in " << TestDir().string() << ")";
  }

  // The last tap's redraw, as qtfb-sim timed it.
  const Redraw& Last() const { return last_; }

 private:
  // The picture on the display as RGB rows.
  std::vector<uint8_t> Shot(int* w, int* h) const {
    const std::string png = Control(sim_, "shot").value_or("");
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&img, png.data(), png.size())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return {};
    *w = static_cast<int>(img.width);
    *h = static_cast<int>(img.height);
    return px;
  }

  void render() {
    if (!canvas_ready_) {
      canvas_ = draw::Canvas();
      canvas_ready_ = true;
    } else {
      canvas_.Clear();
    }
    app_->RenderInto(canvas_);
  }

  std::string compare(const std::vector<uint8_t>& shot, int w, int h) const {
    if (w != canvas_.W() || h != canvas_.H() || shot.empty()) return "no frame of the device's size on the display";
    const draw::Layout g = draw::g();
    const bool skipStatus = app_->Synced && app_->ScreenKey() <= 2;
    const uint8_t* want = canvas_.Pixels().data();
    long differ = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < h; ++y) {
      if (skipStatus && y >= g.btnY + g.btnH && y < g.ruleY) continue;
      for (int x = 0; x < w; ++x) {
        const uint8_t* a = want + (static_cast<size_t>(y) * w + x) * 4;
        const uint8_t* b = shot.data() + (static_cast<size_t>(y) * w + x) * 3;
        // The panel keeps 5, 6 and 5 bits of red, green and blue.
        if ((a[0] >> 3) != (b[0] >> 3) || (a[1] >> 2) != (b[1] >> 2) || (a[2] >> 3) != (b[2] >> 3)) {
          if (differ++ == 0) fx = x, fy = y;
        }
      }
    }
    if (differ == 0) return {};
    return std::to_string(differ) + " pixels differ from the twin's frame, the first at " + std::to_string(fx) + "," +
           std::to_string(fy);
  }

  // The program's backups folder copied over the twin's.
  void mirrorBackups() {
    const fs::path from = programDir_ / "backups", to = fs::path(app_->BackupDir);
    fs::remove_all(to);
    if (!fs::exists(from)) return;
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
      if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename());
    }
  }

  static std::set<std::string> manualBackups(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string n = e.path().filename().string();
      if (n.starts_with("manual-") && n.ends_with(".json")) names.insert(n);
    }
    return names;
  }

  // manual-YYYYMMDD-hhmmss.json: the clock second in the name (the zone is UTC).
  static Clock::time_point timeOf(const std::string& name) {
    auto num = [&](size_t at, size_t n) { return std::atoi(name.substr(at, n).c_str()); };
    const Day d = MakeDay(num(7, 4), num(11, 2), num(13, 2));
    return Clock::time_point(d.time_since_epoch()) + std::chrono::hours(num(16, 2)) + std::chrono::minutes(num(18, 2)) +
           std::chrono::seconds(num(20, 2));
  }

  Sim& sim_;
  fs::path programDir_, dir_;
  std::unique_ptr<app::App> app_;
  draw::Canvas canvas_{0, 0};
  bool canvas_ready_ = false;
  std::optional<Clock::time_point> pinned_;
  Redraw last_;
};

// Names the cases of a test run on both devices after the device.
inline std::string DeviceName(const ::testing::TestParamInfo<std::string>& device) { return device.param; }

// The entries of a store file with their IDs, as loaded.
inline store::Store LoadFile(const fs::path& p) {
  auto s = store::LoadStore(p.string());
  EXPECT_TRUE(s) << p.string() << " does not load";
  return s ? std::move(*s) : store::Store{};
}

}  // namespace quorlin::e2e
