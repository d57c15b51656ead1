// Frame presentation: puts each rendered RGBA frame on the e-ink panel. The
// presenter keeps a copy of the last frame shown, converts to RGB565 and
// announces only the bands of rows that changed, and falls back to one
// whole-screen update when most rows changed. A new screen is drawn whole at
// once; the full panel refresh that clears the ghosting of the previous
// screen waits until the user has left the screen alone for a while (Settle).
//
// Why the wait: the tablet's display server reads nothing for a second after
// a refresh-mode or full-refresh message, so a refresh sent at once would
// hold every tap that follows. One owed to a screen the user already left is
// never sent, as the next screen owes its own; and the quiet spell counts
// from when the server can have shown the screen, not from the tap, so a
// screen that came late (behind an earlier pause) is not cut short by
// another pause just as it appears.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qtfb/display.h"

namespace quorlin::main {

// Writes rows [first, end) of an RGBA frame (4 bytes a pixel, red first,
// alpha ignored, rows of width pixels without gaps) into fb as RGB565 pixels
// stored low byte first, at the same row and column. Each channel is cut to
// its top bits, with no rounding or dithering. Rows that the frame or fb do
// not hold whole are left out.
void convert(std::span<const uint8_t> frame, int width, int first, int end,
             std::span<uint8_t> fb);

class Presenter {
 public:
  // Rows changed in two bands less than this far apart are sent as one band.
  static constexpr int kMergeGap = 16;

  using Steady = std::chrono::steady_clock;
  // How long the tablet's server reads nothing after a refresh-mode or
  // full-refresh message.
  static constexpr std::chrono::milliseconds kServerPause{1000};

  // display must outlive the presenter. quiet: how long a new screen must
  // have been on the panel, untouched, before its full refresh is asked for.
  // now: the clock (tests give their own).
  explicit Presenter(qtfb::Display& display, std::chrono::milliseconds quiet = std::chrono::milliseconds(500),
                     std::function<Steady::time_point()> now = Steady::now)
      : display_(display), quiet_(quiet), now_(std::move(now)) {}

  // Shows a frame of width × height pixels. The first frame, and any frame
  // with screenChanged set, is converted whole and sent as a full update,
  // and owes a full refresh (RefreshOwed); after the first frame's update
  // comes refresh mode 3, once. Otherwise only the bands of
  // changed rows are converted: one partial update per band, or one full
  // update (no refresh) when the bands cover more than 55 % of the rows; an
  // unchanged frame sends nothing unless the display is Behind, when it
  // catches up with one full update. Errors of the update requests are
  // ignored: a failed update is simply not shown. A frame shorter than
  // width × height × 4 bytes is a caller's mistake and is ignored.
  void present(std::span<const uint8_t> frame, int width, int height, bool screenChanged);

  // For when the user has paused. Sends the full refresh owed, if any, once
  // the screen has been shown for quiet (else it waits: the time to call
  // again), and catches the display up if it is Behind (while it stays
  // behind: quiet from now). Nothing left to do: none.
  std::optional<Steady::time_point> Settle();
  bool RefreshOwed() const { return refreshOwed_; }

  // A full refresh now (the periodic one that clears accumulated ghosting).
  void Refresh();
  // When the display is Behind: one full update, so the panel shows the
  // last frame presented.
  void CatchUp();

 private:
  struct Band {
    int start;
    int end;
  };

  qtfb::Display& display_;
  std::vector<uint8_t> lastFrame_;  // allocated by the first frame, then reused
  // An update has just been sent: when the server can have shown it.
  void updated();
  // A message that pauses the server has just been sent.
  void paused();

  std::vector<Band> bands_;         // scratch, kept to avoid an allocation per frame
  std::chrono::milliseconds quiet_;
  std::function<Steady::time_point()> now_;
  bool refreshOwed_ = false;
  bool modeSent_ = false;
  Steady::time_point blindUntil_{};  // the server reads nothing before then
  Steady::time_point shownAt_{};     // the last update is on the panel from then
};

}  // namespace quorlin::main
