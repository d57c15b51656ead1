// Internal to the draw module: what a Face is made of, shared by the face,
// canvas and text-utility sources. Not part of the module's contract.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "app/draw/draw.h"

namespace quorlin::draw {

// A glyph as drawn: its hinted advance and its coverage bitmap (one byte per
// pixel, rows of w bytes) placed at (pen + left, baseline - top).
struct Glyph {
  int32_t advance = 0;  // 1/64 pixel; whole pixels since the face is hinted
  int left = 0, top = 0, w = 0, h = 0;
  uint32_t offset = 0;  // into Face::Impl::bitmaps
};

// Glyphs are rasterised the first time they are used and kept for the life
// of the face. Every public entry point takes mu once for a whole string, so
// a face may be shared between threads; nothing under the lock calls out.
struct Face::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  FT_Library library = nullptr;
  FT_Face ftFace = nullptr;
  double size = 0;
  int capHeight = 0;  // whole pixels, rounded up
  bool hasKerning = false;

  mutable std::mutex mu;
  mutable std::array<uint32_t, 128> asciiIndex{};  // code point -> glyph index
  mutable std::vector<int32_t> slotOf;             // glyph index -> glyphs slot, -1 if not yet
  mutable std::vector<Glyph> glyphs;
  mutable std::vector<uint8_t> bitmaps;

  // All of these expect mu to be held.
  uint32_t indexOf(char32_t c) const;
  const Glyph& glyph(uint32_t index) const;
  int32_t kern(uint32_t left, uint32_t right) const;
  // The total advance of s in 1/64 pixel, kerning included.
  int32_t advance(std::string_view s) const;
};

// Decodes the next code point of s starting at *i and advances *i past it;
// invalid bytes decode as U+FFFD, one per byte.
char32_t nextCodePoint(std::string_view s, size_t* i);

}  // namespace quorlin::draw
