// Small helpers shared by the App's tests: a private temporary folder, an
// App on a chosen device profile with a clock the test sets, frames recorded
// into draw ops, and taps on targets found by their label.
#pragma once

#include <absl/time/civil_time.h>
#include <absl/time/time.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/draw/draw.h"
#include "base/device.h"

namespace quorlin::app::testing {

// A fresh folder under the test temp dir, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::path(::testing::TempDir()) / "quorlin-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string sub(std::string_view name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  std::string path_;
};

// The instant of a wall-clock time in zone.
inline Clock::time_point At(const absl::CivilSecond& cs, const absl::TimeZone& zone = absl::UTCTimeZone()) {
  return absl::ToChronoTime(absl::FromCivil(cs, zone));
}

// An App on the device profile ("pp" or "move") whose clock reads *now, which
// the test may move between taps. It is as New would make it with that clock:
// the period shown is the month of *now in the zone.
inline std::unique_ptr<App> NewApp(std::string_view device, const Clock::time_point* now,
                                   absl::TimeZone zone = absl::UTCTimeZone()) {
  SetDevice(device);
  auto a = App::New(zone);
  a->Now = [now] { return *now; };
  a->Anchor = monthStart(a->Today());
  return a;
}

// Draws with draw(canvas) into a recording canvas after emptying hits, as
// Render does, and returns what was drawn.
template <class F>
std::vector<draw::DrawOp> Record(App& a, F draw) {
  std::vector<draw::DrawOp> ops;
  draw::Canvas c;
  c.Record(&ops);
  a.hits.clear();
  draw(c);
  return ops;
}

// The last-registered target with this label (the one a tap would reach), or
// nullptr.
inline const hit* FindHit(const App& a, std::string_view label) {
  for (auto it = a.hits.rbegin(); it != a.hits.rend(); ++it) {
    if (it->label == label) return &*it;
  }
  return nullptr;
}

// Taps the centre of the target with this label; false when there is none or
// the tap reached nothing.
inline bool Tap(App& a, std::string_view label) {
  const hit* h = FindHit(a, label);
  return h && a.Touch((h->x0 + h->x1) / 2, (h->y0 + h->y1) / 2);
}

// The labels of all targets, in drawing order.
inline std::vector<std::string> Labels(const App& a) {
  std::vector<std::string> out;
  for (const hit& h : a.hits) out.push_back(h.label);
  return out;
}

// The first text op whose text is s, or nullptr.
inline const draw::DrawOp* FindText(const std::vector<draw::DrawOp>& ops, std::string_view s) {
  for (const draw::DrawOp& op : ops) {
    if (op.kind == draw::DrawOp::Kind::Text && op.text == s) return &op;
  }
  return nullptr;
}

}  // namespace quorlin::app::testing
