// Frame presentation: puts each rendered RGBA frame on the e-ink panel. The
// presenter keeps a copy of the last frame shown, converts to RGB565 and
// announces only the bands of rows that changed, and falls back to one
// whole-screen update when most rows changed. A new screen is drawn whole
// and followed by a full panel refresh, which clears the ghosting of the
// previous screen.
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
  // with screenChanged set, is converted whole and sent as a full update
  // followed by a full refresh. Otherwise only the bands of changed rows are
  // converted: one partial update per band, or one full update (no refresh)
  // when the bands cover more than 55 % of the rows, and nothing at all for
  // an unchanged frame. Errors of the update requests are ignored: a failed
  // update is simply not shown. A frame shorter than width × height × 4
  // bytes is a caller's mistake and is ignored.
  void present(std::span<const uint8_t> frame, int width, int height, bool screenChanged);

 private:
  struct Band {
    int start;
    int end;
  };

  qtfb::Display& display_;
  std::vector<uint8_t> lastFrame_;  // allocated by the first frame, then reused
  std::vector<Band> bands_;         // scratch, kept to avoid an allocation per frame
};

}  // namespace quorlin::main
