#include "main/present.h"

#include <algorithm>
#include <cstring>

namespace quorlin::main {
namespace {

constexpr int kCompareBlock = 32;

// One row. Written as a plain loop over 32-bit loads and 16-bit stores so the
// compiler vectorises it (SSE2 on the desktop, NEON on the tablet).
void convertRow(const uint8_t* __restrict src, uint8_t* __restrict dst, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t p;
    std::memcpy(&p, src + 4 * i, 4);
    uint32_t r = p & 0xff;
    uint32_t g = (p >> 8) & 0xff;
    uint32_t b = (p >> 16) & 0xff;
    auto v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    dst[2 * i] = static_cast<uint8_t>(v);
    dst[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

}  // namespace

void convert(std::span<const uint8_t> frame, int width, int first, int end,
             std::span<uint8_t> fb) {
  if (width <= 0) return;
  const size_t w = static_cast<size_t>(width);
  const size_t maxRows = std::min(frame.size() / (w * 4), fb.size() / (w * 2));
  const size_t from = static_cast<size_t>(std::max(first, 0));
  const size_t to = std::min(static_cast<size_t>(std::max(end, 0)), maxRows);
  if (from >= to) return;
  // Rows follow each other without gaps in both buffers, so a band is one run.
  convertRow(frame.data() + from * w * 4, fb.data() + from * w * 2, (to - from) * w);
}

void Presenter::present(std::span<const uint8_t> frame, int width, int height,
                        bool screenChanged) {
  if (width <= 0 || height <= 0) return;
  const size_t stride = static_cast<size_t>(width) * 4;
  const size_t bytes = stride * static_cast<size_t>(height);
  if (frame.size() < bytes) return;
  frame = frame.first(bytes);

  if (lastFrame_.empty() || screenChanged || lastFrame_.size() != bytes) {
    lastFrame_.assign(frame.begin(), frame.end());  // keeps its storage when large enough
    convert(frame, width, 0, height, display_.Framebuffer());
    (void)display_.FullUpdate();
    updated();
    refreshOwed_ = true;
    if (!modeSent_) {
      modeSent_ = true;
      // Only after the first frame: the panel would stay white meanwhile.
      (void)display_.SetRefreshMode(3);
      paused();
    }
    return;
  }

  bands_.clear();
  const uint8_t* now = frame.data();
  uint8_t* last = lastFrame_.data();
  // Rows are compared a block at a time first: most of a frame is usually
  // unchanged, and one long comparison costs less than many short ones.
  for (int block = 0; block < height; block += kCompareBlock) {
    const int blockEnd = std::min(block + kCompareBlock, height);
    const size_t off = static_cast<size_t>(block) * stride;
    if (std::memcmp(now + off, last + off, static_cast<size_t>(blockEnd - block) * stride) == 0) {
      continue;
    }
    for (int i = block; i < blockEnd; ++i) {
      const size_t rowOff = static_cast<size_t>(i) * stride;
      if (std::memcmp(now + rowOff, last + rowOff, stride) == 0) continue;
      if (!bands_.empty() && i - bands_.back().end < kMergeGap) {
        bands_.back().end = i + 1;
      } else {
        bands_.push_back({i, i + 1});
      }
    }
  }
  if (bands_.empty()) {
    CatchUp();
    return;
  }

  int total = 0;
  for (const Band& b : bands_) {
    convert(frame, width, b.start, b.end, display_.Framebuffer());
    size_t off = static_cast<size_t>(b.start) * stride;
    std::memcpy(last + off, now + off, static_cast<size_t>(b.end - b.start) * stride);
    total += b.end - b.start;
  }

  updated();
  if (total > height * 55 / 100) {
    (void)display_.FullUpdate();
    return;
  }
  for (const Band& b : bands_) {
    (void)display_.PartialUpdate(0, b.start, width, b.end - b.start);
  }
}

void Presenter::updated() { shownAt_ = std::max(now_(), blindUntil_); }

void Presenter::paused() { blindUntil_ = std::max(now_(), blindUntil_) + kServerPause; }

std::optional<Presenter::Steady::time_point> Presenter::Settle() {
  const Steady::time_point now = now_();
  if (refreshOwed_) {
    if (now < shownAt_ + quiet_) return shownAt_ + quiet_;
    if (display_.RequestFullRefresh()) {
      refreshOwed_ = false;
      paused();
    }
  }
  CatchUp();
  if (display_.Behind()) return now + quiet_;
  return std::nullopt;
}

void Presenter::CatchUp() {
  if (!display_.Behind()) return;
  (void)display_.CatchUp();
  updated();
}

void Presenter::Refresh() {
  if (display_.RequestFullRefresh()) {
    refreshOwed_ = false;
    paused();
  }
}

}  // namespace quorlin::main
