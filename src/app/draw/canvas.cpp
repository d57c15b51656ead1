// The canvas: rectangle fills and anti-aliased text into an RGBA image. Text
// is drawn glyph by glyph as its face shaped it (shape.cpp).
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "app/draw/face_impl.h"
#include "base/device.h"

namespace quorlin::draw {

namespace {

// Blends n pixels of glyph coverage in colour fg over dst:
// (cov * fg + (255 - cov) * dst) / 255 per channel, rounded to nearest. The
// division is done as (v + (v >> 8)) >> 8 on v = sum + 128, which is exact
// for every such sum and fits in 16 bits, so the compiler can vectorise the
// loop; pixels with no coverage come out unchanged and full coverage gives
// fg exactly, so no branch is needed. Alpha blends 255 over 255 and stays 255.
void blendRow(uint8_t* __restrict dst, const uint8_t* __restrict cov, int n,
              const std::array<uint8_t, 4>& colour) {
  // Local copies: dst may alias anything, which would otherwise force the
  // colour to be reloaded for every byte.
  const uint16_t f0 = colour[0], f1 = colour[1], f2 = colour[2], f3 = colour[3];
  for (int k = 0; k < n; ++k) {
    const uint16_t a = cov[k];
    const uint16_t inv = static_cast<uint16_t>(255 - a);
    uint8_t* p = dst + 4 * k;
    uint16_t v0 = static_cast<uint16_t>(a * f0 + inv * p[0] + 128);
    uint16_t v1 = static_cast<uint16_t>(a * f1 + inv * p[1] + 128);
    uint16_t v2 = static_cast<uint16_t>(a * f2 + inv * p[2] + 128);
    uint16_t v3 = static_cast<uint16_t>(a * f3 + inv * p[3] + 128);
    p[0] = static_cast<uint8_t>((v0 + (v0 >> 8)) >> 8);
    p[1] = static_cast<uint8_t>((v1 + (v1 >> 8)) >> 8);
    p[2] = static_cast<uint8_t>((v2 + (v2 >> 8)) >> 8);
    p[3] = static_cast<uint8_t>((v3 + (v3 >> 8)) >> 8);
  }
}

// Puts n pixels of a picture (premultiplied red, green, blue, alpha) over
// dst: picture + (255 - alpha) * dst / 255 per channel. On a grey panel the
// picture is first turned into its luma (BT.601 weights), so an emoji keeps
// its light and dark parts instead of being dithered from colours the panel
// cannot show.
void blendPicture(uint8_t* __restrict dst, const uint8_t* __restrict src, int n, bool grey) {
  for (int k = 0; k < n; ++k, dst += 4, src += 4) {
    const unsigned a = src[3];
    if (a == 0) continue;
    unsigned r = src[0], g = src[1], b = src[2];
    if (grey) r = g = b = (77 * r + 150 * g + 29 * b + 128) >> 8;
    const unsigned inv = 255 - a;
    dst[0] = static_cast<uint8_t>(std::min(255u, r + (inv * dst[0] + 127) / 255));
    dst[1] = static_cast<uint8_t>(std::min(255u, g + (inv * dst[1] + 127) / 255));
    dst[2] = static_cast<uint8_t>(std::min(255u, b + (inv * dst[2] + 127) / 255));
    dst[3] = 255;
  }
}

// x - d as an int, held at the ends of the range: a label aligned against
// a point far off the image stays far off it instead of wrapping around.
inline int shifted(int x, int d) {
  int64_t v = static_cast<int64_t>(x) - d;
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

Canvas::Canvas() : Canvas(Device().ScreenW, Device().ScreenH) { grey_ = Device().Grey; }

Canvas::Canvas(int w, int h)
    : w_(std::max(w, 0)), h_(std::max(h, 0)),
      pix_(static_cast<size_t>(w_) * static_cast<size_t>(h_) * 4, 255) {}

void Canvas::Clear() {
  static_assert(paper == Color{255, 255, 255, 255}, "Clear and the constructor assume white paper");
  std::memset(pix_.data(), 255, pix_.size());
}

void Canvas::fill(int x, int y, int w, int h, Color c) {
  if (rec_ != nullptr) rec_->push_back(DrawOp{DrawOp::Kind::Fill, x, y, w, h, c, {}, nullptr});
  if (grey_) c = Shade(c);
  // Order the corners, then clip; 64-bit arithmetic (a long has 32 bits on
  // the 32-bit tablets) so that no rectangle, however far outside, can
  // overflow.
  int64_t x0 = x, y0 = y, x1 = static_cast<int64_t>(x) + w, y1 = static_cast<int64_t>(y) + h;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  x0 = std::max(x0, int64_t{0});
  y0 = std::max(y0, int64_t{0});
  x1 = std::min(x1, static_cast<int64_t>(w_));
  y1 = std::min(y1, static_cast<int64_t>(h_));
  if (x0 >= x1 || y0 >= y1) return;

  const size_t stride = static_cast<size_t>(w_) * 4;
  const size_t span = static_cast<size_t>(x1 - x0) * 4;
  uint8_t* first = pix_.data() + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
  if (c.r == c.g && c.g == c.b && c.b == c.a) {
    for (int64_t row = y0; row < y1; ++row, first += stride) std::memset(first, c.r, span);
    return;
  }
  const uint8_t px[4] = {c.r, c.g, c.b, c.a};
  std::memcpy(first, px, 4);
  // Doubling copies fill the first row, which then stamps the others.
  for (size_t done = 4; done < span;) {
    size_t n = std::min(done, span - done);
    std::memcpy(first + done, first, n);
    done += n;
  }
  uint8_t* row = first;
  for (int64_t r = y0 + 1; r < y1; ++r) std::memcpy(row += stride, first, span);
}

void Canvas::box(int x, int y, int w, int h, int t, Color c) {
  fill(x, y, w, t, c);
  fill(x, y + h - t, w, t, c);
  fill(x, y, t, h, c);
  fill(x + w - t, y, t, h, c);
}

void Canvas::text(const Face& f, Color c, int x, int y, std::string_view s) {
  drawText(f, c, x, y, s, rec_ != nullptr ? f.Width(s) : 0);
}

void Canvas::textR(const Face& f, Color c, int x, int y, std::string_view s) {
  int w = f.Width(s);
  drawText(f, c, shifted(x, w), y, s, w);
}

void Canvas::textC(const Face& f, Color c, int x, int y, std::string_view s) {
  int w = f.Width(s);
  drawText(f, c, shifted(x, w / 2), y, s, w);
}

void Canvas::drawText(const Face& f, Color c, int x, int y, std::string_view s, int width) {
  if (rec_ != nullptr) {
    rec_->push_back(DrawOp{DrawOp::Kind::Text, x, y, width, f.CapHeight(), c, std::string(s), &f});
  }
  const Face::Impl* im = f.impl_.get();
  if (im == nullptr || s.empty()) return;

  const size_t stride = static_cast<size_t>(w_) * 4;
  const Color ink = grey_ ? Shade(c) : c;
  const std::array<uint8_t, 4> fg{ink.r, ink.g, ink.b, 255};
  std::lock_guard lock(im->mu);
  const std::shared_ptr<const Shaped> shaped = im->shape(s);
  for (const PlacedGlyph& pg : shaped->glyphs) {
    Font& font = im->font(pg.font);
    const Glyph& gl = font.glyph(pg.index);
    int64_t gx = static_cast<int64_t>(x) + ((pg.x + 32) >> 6) + gl.left;
    int64_t gy = static_cast<int64_t>(y) - ((pg.y + 32) >> 6) - gl.top;

    // The part of the bitmap inside the image.
    int64_t c0 = std::max(int64_t{0}, -gx), c1 = std::min<int64_t>(gl.w, w_ - gx);
    int64_t r0 = std::max(int64_t{0}, -gy), r1 = std::min<int64_t>(gl.h, h_ - gy);
    if (c0 >= c1 || r0 >= r1) continue;
    const uint8_t* cov = font.bitmaps.data() + gl.offset;
    if (gl.color) {
      for (int64_t r = r0; r < r1; ++r) {
        uint8_t* dst = pix_.data() + static_cast<size_t>(gy + r) * stride + static_cast<size_t>(gx + c0) * 4;
        blendPicture(dst, cov + (r * gl.w + c0) * 4, static_cast<int>(c1 - c0), grey_);
      }
      continue;
    }
    for (int64_t r = r0; r < r1; ++r) {
      uint8_t* dst = pix_.data() + static_cast<size_t>(gy + r) * stride + static_cast<size_t>(gx + c0) * 4;
      blendRow(dst, cov + r * gl.w + c0, static_cast<int>(c1 - c0), fg);
    }
  }
}

}  // namespace quorlin::draw
