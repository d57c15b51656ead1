// Drawing for grey panels: the greys the palette is drawn as, and the
// patterns that stand in for colour where colour carries meaning.
#include <algorithm>
#include <utility>

#include "app/draw/draw.h"

namespace quorlin::draw {

namespace {

// A 16-level panel shows multiples of 17; anything between is dithered or
// rounded by the display server, so the program picks the level itself.
constexpr uint8_t level(int v) { return static_cast<uint8_t>((std::clamp(v, 0, 255) + 8) / 17 * 17); }

constexpr Color grey(uint8_t v) { return Color{v, v, v, 255}; }

// Whether the pattern marks pixel (x, y) of the screen; (fx, fy, fw, fh)
// is the rectangle, for the patterns with a frame.
bool marks(Pattern p, long x, long y, long fx, long fy, long fw, long fh) {
  const auto mod = [](long v, long m) { return ((v % m) + m) % m; };
  const bool frame = x < fx + 2 || y < fy + 2 || x >= fx + fw - 2 || y >= fy + fh - 2;
  switch (p) {
    case Pattern::Solid:
      return true;
    case Pattern::Hatch:
      return frame || mod(x + y, 10) < 3;
    case Pattern::Cross:
      return mod(x + y, 10) < 3 || mod(x - y, 10) < 3;
    case Pattern::Dots:
      return mod(x, 8) < 4 && mod(y, 8) < 4;
    case Pattern::Checker:
      return (mod(x, 14) < 7) != (mod(y, 14) < 7);
    case Pattern::VStripes:
      return mod(x, 8) < 4;
    case Pattern::HStripes:
      return mod(y, 8) < 4;
    case Pattern::Outline:
      return x < fx + 3 || y < fy + 3 || x >= fx + fw - 3 || y >= fy + fh - 3;
  }
  return true;
}

}  // namespace

Color Shade(Color c) {
  if (c == paper) return paper;
  if (c == ink) return grey(0);
  if (c == red) return grey(34);
  if (c == green) return grey(68);
  if (c == blue) return grey(102);
  if (c.r == c.g && c.g == c.b) return grey(c.r);
  return grey(level((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000));
}

Swatch SwatchOf(Color c, bool onGrey) {
  if (!onGrey) return {c, Pattern::Solid};
  // Six patterns in ink and a light solid grey for the rows shown, none of
  // them like the chart's dark solid income bars or its hatched expenses.
  static constexpr Swatch kGrey[8] = {
      {grey(0), Pattern::Cross},    {grey(0), Pattern::Dots},     {grey(0), Pattern::VStripes},
      {grey(170), Pattern::Solid},  {grey(0), Pattern::HStripes}, {grey(0), Pattern::Checker},
      {grey(0), Pattern::Outline},  {grey(0), Pattern::Solid},
  };
  for (size_t i = 0; i < catColors.size(); ++i) {
    if (catColors[i] == c) return kGrey[i];
  }
  return {Shade(c), Pattern::Solid};
}

void Canvas::pattern(int x, int y, int w, int h, Color c, Pattern p) {
  if (p == Pattern::Solid) {
    fill(x, y, w, h, c);
    return;
  }
  if (rec_ != nullptr) rec_->push_back(DrawOp{DrawOp::Kind::Fill, x, y, w, h, c, {}, nullptr});
  if (grey_) c = Shade(c);
  long x0 = x, y0 = y, x1 = static_cast<long>(x) + w, y1 = static_cast<long>(y) + h;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  const long fx = x0, fy = y0, fw = x1 - x0, fh = y1 - y0;
  x0 = std::max(x0, 0L);
  y0 = std::max(y0, 0L);
  x1 = std::min(x1, static_cast<long>(w_));
  y1 = std::min(y1, static_cast<long>(h_));
  for (long row = y0; row < y1; ++row) {
    uint8_t* px = pix_.data() + (static_cast<size_t>(row) * static_cast<size_t>(w_) + static_cast<size_t>(x0)) * 4;
    for (long col = x0; col < x1; ++col, px += 4) {
      const Color v = marks(p, col, row, fx, fy, fw, fh) ? c : paper;
      px[0] = v.r;
      px[1] = v.g;
      px[2] = v.b;
      px[3] = v.a;
    }
  }
}

void Canvas::swatch(int x, int y, int w, int h, Color c) {
  // Recorded in the colour asked for, as fill records it, whatever the
  // panel draws instead.
  if (rec_ != nullptr) rec_->push_back(DrawOp{DrawOp::Kind::Fill, x, y, w, h, c, {}, nullptr});
  std::vector<DrawOp>* rec = std::exchange(rec_, nullptr);
  const Swatch s = SwatchOf(c, grey_);
  pattern(x, y, w, h, s.color, s.pattern);
  rec_ = rec;
}

}  // namespace quorlin::draw
