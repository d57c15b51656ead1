// Frame presentation: puts each rendered RGBA frame on the e-ink panel. The
// presenter keeps a copy of the last frame shown, converts to RGB565 and
// announces only the bands of rows that changed, and falls back to one
// whole-screen update when most rows changed. A new screen is drawn whole at
// once; the full panel refresh that clears the ghosting of the previous
// screen waits until the user pauses (Settle). The tablet's display server
// reads nothing for a second after a refresh request, so a refresh sent at
// once would hold every tap that follows; one owed to a screen the user
// already left is never sent, as the next screen owes its own.
#pragma once

#include <cstddef>
#include <cstdint>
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

  // display must outlive the presenter.
  explicit Presenter(qtfb::Display& display) : display_(display) {}

  // Shows a frame of width × height pixels. The first frame, and any frame
  // with screenChanged set, is converted whole and sent as a full update,
  // and owes a full refresh (RefreshOwed). Otherwise only the bands of
  // changed rows are converted: one partial update per band, or one full
  // update (no refresh) when the bands cover more than 55 % of the rows; an
  // unchanged frame sends nothing unless the display is Behind, when it
  // catches up with one full update. Errors of the update requests are
  // ignored: a failed update is simply not shown. A frame shorter than
  // width × height × 4 bytes is a caller's mistake and is ignored.
  void present(std::span<const uint8_t> frame, int width, int height, bool screenChanged);

  // For when the user has paused: sends the full refresh owed, if any, and
  // catches the display up if it is Behind. True while it is still behind,
  // so the caller tries again after a while.
  bool Settle();
  bool RefreshOwed() const { return refreshOwed_; }

 private:
  struct Band {
    int start;
    int end;
  };

  qtfb::Display& display_;
  std::vector<uint8_t> lastFrame_;  // allocated by the first frame, then reused
  std::vector<Band> bands_;         // scratch, kept to avoid an allocation per frame
  bool refreshOwed_ = false;
};

}  // namespace quorlin::main
