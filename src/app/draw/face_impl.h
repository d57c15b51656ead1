// Internal to the draw module: what a Face is made of, shared by the face,
// shaping, canvas and text-utility sources. Not part of the module's contract.
//
// A Face is one size of one of the two built-in faces (its primary font) plus,
// made only when a string needs them, the same size of the fallback faces for
// the scripts the primary lacks (fallback.h). Every string is shaped with
// HarfBuzz into glyphs placed in visual order (shape.cpp); the width, the
// fitting and the drawing all read that one shaping, so what is measured is
// what is drawn.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H
#include FT_OUTLINE_H

#include <hb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/draw/draw.h"
#include "app/draw/fallback.h"

namespace quorlin::draw {

// A glyph as drawn: its hinted advance and its coverage bitmap (one byte per
// pixel, rows of w bytes) placed at (pen + left, baseline - top). A colour
// glyph (emoji) has instead its picture scaled to the text size, four bytes
// per pixel, red, green, blue and alpha, the colours premultiplied by alpha.
struct Glyph {
  int32_t advance = 0;  // 1/64 pixel; whole pixels since the face is hinted
  int left = 0, top = 0, w = 0, h = 0;
  uint32_t offset = 0;  // into Font::bitmaps
  bool color = false;
  // The face could not load or render it (a truncated or damaged file):
  // shaping draws the missing-glyph box in its place.
  bool failed = false;
};

// One TrueType face at the Face's size: the FreeType face, the size made on
// it, HarfBuzz's view of it at that size, and the glyphs rasterised so far,
// kept for the life of the Face. The FreeType face is the one of its font
// file (and index) for the whole process, shared by every size made on it,
// so a face's tables are loaded once however many sizes use it; each use
// activates the Font's own size first.
struct Font {
  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font() { release(); }
  // Gives the size and the HarfBuzz font back; expects drawLock() held
  // whenever the Font was made.
  void release();

  FT_Face ft = nullptr;  // shared: one reference held
  FT_Size size = nullptr;
  hb_font_t* hb = nullptr;
  // A bold size of a face that has no bold weight: its glyphs are drawn
  // thickened by a 24th of the size, on the regular advances.
  bool embolden = false;
  // A face of colour pictures at fixed sizes (emoji): its one strike is
  // selected and every picture scaled by bitmapScale to the text size.
  bool color = false;
  double bitmapScale = 1;
  // Glyph index -> glyphs slot, -1 if not yet; in pages of 256 made when a
  // glyph of theirs is first drawn, so a face of 50,000 glyphs (CJK) costs
  // only for the few a screen shows.
  static constexpr size_t kPage = 256;
  size_t numGlyphs = 0;
  std::vector<std::unique_ptr<std::array<int32_t, kPage>>> slotOf;
  std::vector<Glyph> glyphs;
  std::vector<uint8_t> bitmaps;

  bool covers(char32_t c) const { return FT_Get_Char_Index(ft, c) != 0; }
  // Makes this Font's size the one its shared face measures and loads with.
  void activate() const { FT_Activate_Size(size); }
  const Glyph& glyph(uint32_t index);
  // The colour picture of glyph index, scaled to the text size, into *gl
  // and bitmaps; *gl left empty when it does not load.
  void loadColorGlyph(uint32_t index, Glyph* gl);
};

// The one lock of every face: the faces share FreeType faces, so every use of
// any of them (shaping, measuring, drawing, making or dropping one) holds it.
std::mutex& drawLock();

// One glyph of a shaped string. Glyphs come in visual order, left to right.
struct PlacedGlyph {
  uint16_t font;     // 0 the primary font, k the fallback k - 1 (Face::Impl::fallbacks)
  uint32_t index;    // glyph index in that font; 0 is its missing-glyph box
  int32_t x;         // pen position from the string's start plus the glyph's offset, 1/64 pixel
  int32_t y;         // raised this far above the baseline (marks), 1/64 pixel
  int32_t advance;   // 1/64 pixel
  uint32_t cluster;  // byte offset in the string of the first character it draws
};

struct Shaped {
  std::vector<PlacedGlyph> glyphs;
  int32_t advance = 0;  // total, 1/64 pixel
};

// Every public entry point takes mu (drawLock()) once for a whole string, so
// a face may be shared between threads; nothing under the lock calls out of
// the module.
struct Face::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  double size = 0;
  FT_F26Dot6 scale = 0;  // 1/64 pixel
  bool bold = false;
  int capHeight = 0;  // whole pixels, rounded up

  std::mutex& mu = drawLock();
  // All below expect mu to be held.
  mutable Font primary;
  // Indexed like fallbackFaces(); null until a string needs that face, and
  // also when its file is missing (tried once).
  mutable std::vector<std::unique_ptr<Font>> fallbacks;
  mutable std::vector<bool> fallbackTried;
  mutable hb_buffer_t* buffer = nullptr;

  // Shaped strings by text, in two generations: a hit in the old one moves
  // to the current one, and when the current one is full it becomes the old
  // one. So a screen redrawn unchanged never reshapes, and the cache holds
  // at most 2 × kCacheGeneration strings. A string longer than
  // kCacheMaxBytes is shaped each time and never kept: no label is that
  // long, and a huge text would hold a huge shaping.
  static constexpr size_t kCacheGeneration = 512;
  static constexpr size_t kCacheMaxBytes = 4096;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Cache = std::unordered_map<std::string, std::shared_ptr<const Shaped>, Hash, std::equal_to<>>;
  mutable Cache current, previous;
  // The bytes of text shaped so far (cache misses), for the tests.
  mutable uint64_t shapedBytes = 0;

  // The font of PlacedGlyph::font f.
  Font& font(uint16_t f) const { return f == 0 ? primary : *fallbacks[f - 1]; }
  // Makes f a font of this size of face index of data (built-in bytes) or,
  // when found, of file; FreeType's error when it does not parse.
  FT_Error openFont(std::span<const uint8_t> data, FontFile file, long index, Font& f) const;
  // The fallback font k, made on first use; null when its file is missing.
  Font* fallback(size_t k) const;
  // s shaped, from the cache or shaped now and kept there.
  std::shared_ptr<const Shaped> shape(std::string_view s) const;
  // The uncached shaping (shape.cpp).
  Shaped shapeNow(std::string_view s) const;
};


// What of a text can show, and so is shaped. Shaping costs grow with the
// square of a grapheme cluster's length and of a run of controls, and a text
// may come from the phone as a letter with a hundred thousand accents, a
// megabyte of zero-width spaces or a note of 60 KB. No script needs more
// than a few code points in one cluster (the longest emoji sequences take
// about a dozen; Unicode's stream-safe form allows 30 marks), past a few
// dozen stacked marks or invisible controls nothing more can show, and no
// line of any screen shows a thousand letters. So:
//  - a text is read up to its first kMaxBytes (its last, where its end is
//    shown);
//  - a cluster keeps its first kMaxClusterCodePoints code points;
//  - after a cluster that draws something, the clusters that draw nothing of
//    their own (controls, joiners, direction marks, lone marks) keep
//    kMaxZeroWidthRun code points between them, and the rest are left out;
//  - the text ends after kMaxClusters clusters that draw something, or
//    kMaxCodePoints code points in all.
// Between them these bound the work: a text of ordinary words ends at
// kMaxClusters, one of huge clusters or control runs at kMaxBytes.
// What is left out is as if it were not there: the work one text costs a
// frame is bounded whatever its length, and a text of ordinary labels and
// names loses nothing.
struct Shown {
  static constexpr size_t kMaxClusterCodePoints = 32;
  static constexpr size_t kMaxZeroWidthRun = 32;
  static constexpr size_t kMaxClusters = 2048;
  static constexpr size_t kMaxCodePoints = 16384;
  static constexpr size_t kMaxBytes = 16384;

  std::vector<uint32_t> cps;      // the code points kept, decoded as nextCodePoint does
  std::vector<uint32_t> offsets;  // the byte offset in the text of each
  std::vector<bool> starts;       // whether each begins a grapheme cluster
  bool cut = false;               // something was left out
  bool stopped = false;           // the text ended early (kMaxClusters, kMaxCodePoints)

  static Shown Of(std::string_view s);
};

// The text of s that can show as UTF-8: s itself when nothing is left out,
// else a start of s or the kept code points, the same bytes where they were
// valid, in *owned. toEnd reads the text to its end, from its last
// kMaxBytes on, with no bound on its clusters that draw something: for a
// text whose end is shown.
// *stopped is set when the text ended early (with toEnd: began late).
std::string_view shownText(std::string_view s, bool toEnd, std::string* owned, bool* stopped);

// Decodes the next code point of s starting at *i and advances *i past it;
// invalid bytes decode as U+FFFD, one per byte.
char32_t nextCodePoint(std::string_view s, size_t* i);

// The byte offsets where the grapheme clusters of s begin (extended grapheme
// clusters, decoded as nextCodePoint does), the first one 0; empty for "".
std::vector<size_t> clusterStarts(std::string_view s);

// 26.6 fixed point to whole pixels, up to the next pixel.
inline int ceilPixels(int32_t v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace quorlin::draw
