// Everything the screens draw with: a screen-sized RGBA canvas with rectangle
// fills, outlines and anti-aliased text; the eight font faces built from the
// two TrueType faces built into the program, with fallback faces for the
// scripts those lack (Arabic, Hebrew, the Indic scripts, Thai, Lao, Khmer,
// Myanmar, Armenian, Georgian, Ethiopic, Chinese, Japanese, Korean), for
// symbols and for colour emoji; the fixed palette and its greys for grey
// panels; the layout table of pixel measures for the device profiles;
// and the two text utilities every screen uses, fit and money.
//
// Nothing here keeps state between frames except the faces, which are built
// once (loadFonts) and then shared read-only. None of the drawing operations
// can fail: all drawing is clipped to the image.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/draw/png.h"

namespace quorlin::draw {

// ---- Colours --------------------------------------------------------------

struct Color {
  uint8_t r, g, b, a;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color paper{255, 255, 255, 255};
inline constexpr Color ink{0, 0, 0, 255};
inline constexpr Color blue{0, 60, 200, 255};
inline constexpr Color red{212, 0, 26, 255};
inline constexpr Color green{0, 130, 45, 255};
inline constexpr Color ruleInk{0, 0, 0, 255};

// Given in turn to the rows of the overview's top categories: row i takes i % 8.
inline constexpr std::array<Color, 8> catColors{{
    {212, 0, 26, 255},
    {0, 60, 200, 255},
    {232, 122, 0, 255},
    {0, 130, 45, 255},
    {138, 31, 194, 255},
    {0, 143, 156, 255},
    {194, 24, 122, 255},
    {122, 74, 18, 255},
}};

// ---- Grey panels ------------------------------------------------------------

// The grey a colour is drawn as on a grey panel (a device profile with Grey
// set). The palette's colours land on levels of a 16-level panel at least two
// levels apart, dark enough to read as text: ink and ruleInk 0, red 34, green
// 68, blue 102, paper 255. Any other colour (a category colour, a colour
// glyph's pixel) becomes its luminance on the nearest of the 16 levels.
Color Shade(Color c);

// Fill styles that tell apart on a grey panel what colour tells apart on the
// others. Patterns are laid on the screen's own grid, so two fills of the same
// pattern side by side join up.
enum class Pattern {
  Solid,
  Hatch,     // diagonal lines inside a thin outline: the chart's expenses
  Cross,     // crossed diagonals
  Dots,      // a grid of small squares
  Checker,   // large squares
  VStripes,  // vertical stripes
  HStripes,  // horizontal stripes
  Outline,   // a frame with paper inside
};
struct Swatch {
  Color color;
  Pattern pattern;
  friend bool operator==(const Swatch&, const Swatch&) = default;
};
// How a category colour (catColors) is drawn: itself, solid, on a colour
// panel; on a grey one each of the eight its own grey and pattern, none of
// them like the chart's solid income or hatched expenses. Other colours are
// drawn solid.
Swatch SwatchOf(Color c, bool onGrey);

// ---- Faces ----------------------------------------------------------------

// One TrueType face at one pixel size, fully hinted at 72 dpi. Built once;
// copies share the same face, its caches of rasterised glyphs and of shaped
// strings, so a Face is cheap to copy, and it may be used from several
// threads. A default-constructed Face is empty: it measures every string as 0
// pixels wide and draws nothing.
//
// Every string is shaped as a whole (kerning, marks, joined and reordered
// letters of complex scripts) and laid out in visual order, right-to-left
// runs reversed; characters the face lacks are drawn from the fallback face
// of their script, or from the first of the symbols and emoji faces that has
// them, found in the "fonts" folder beside the executable and opened only
// when a string needs one. Emoji are drawn in colour from pictures scaled to
// the size, one picture per cluster (a flag, a family, a skin tone). A
// character no face covers draws one missing-glyph box per grapheme cluster,
// and so does one whose fallback face's file is cut short or damaged (it
// does not open, or a glyph of it does not load or render): a name never
// draws as an empty space. Width, text and fit all read the same shaping, so
// what is measured is what is drawn. What cannot show is not shaped (nor
// measured, nor drawn): a cluster keeps its first few dozen code points, a
// run of controls, joiners and lone marks a few dozen, a text its first few
// thousand letters; so one text costs a frame a bounded work whatever the
// phone sent.
class Face {
 public:
  Face() = default;

  // width(s): the total advance of the UTF-8 string s as shaped (hinted
  // advances, kerning included), taken up to the next whole pixel. Invalid
  // UTF-8 bytes are measured as U+FFFD.
  int Width(std::string_view s) const;
  // The face's cap height taken up to the next whole pixel; a text centred in
  // a box of top y and height h has its baseline at y + (h + CapHeight()) / 2.
  int CapHeight() const;
  // The pixel size the face was made with.
  double Size() const;

 private:
  struct Impl;
  friend Face face(std::span<const uint8_t> data, double size);
  friend class Canvas;
  friend std::string fit(const Face& f, std::string_view s, int max);
  friend std::string fitEnd(const Face& f, std::string_view s, int max);
  friend struct FaceProbe;  // the module's tests look at the shaping
  std::shared_ptr<const Impl> impl_;
};

// Parses one TrueType face from data and makes a face of that pixel size (the
// scale is size × 64 rounded to nearest, in 1/64 pixel). The bytes must
// outlive every copy of the face. Data that does not parse stops the program
// with the parser's error; the built-in faces always parse.
Face face(std::span<const uint8_t> data, double size);

// The two TrueType faces built into the program (Noto Sans Regular and Bold).
std::span<const uint8_t> RegularFontData();
std::span<const uint8_t> BoldFontData();

struct Fonts {
  Face huge, big, title, head, body, bodyB, small, smallB;
};

// Builds the eight faces from the built-in faces with the sizes of the current
// device profile. Call it after the profile is chosen.
Fonts loadFonts();

// ---- Canvas ---------------------------------------------------------------

// One drawing call as seen by a test: a fill (also each of a box's four), or
// a text with its pen position after alignment and w = width(s).
struct DrawOp {
  enum class Kind { Fill, Text };
  Kind kind;
  int x, y, w, h;
  Color color;
  std::string text;            // Text only
  const Face* face = nullptr;  // Text only: the face passed to the call
  // For a text, h is the face's CapHeight().
};

// An RGBA image, 8 bits per channel, rows of W() * 4 bytes, origin top left.
// A text position is the left end of its baseline.
class Canvas {
 public:
  // newCanvas: ScreenW × ScreenH of the current device profile, all paper.
  Canvas();
  // A canvas of any size (w, h >= 0), all paper; for tests and tools.
  Canvas(int w, int h);

  int W() const { return w_; }
  int H() const { return h_; }

  // Sets every pixel back to paper, keeping the allocation for the next frame.
  void Clear();

  // Replaces every pixel of [x, x + w) × [y, y + h) with c. A negative w or h
  // spans the other way; parts outside the image are clipped; an empty
  // rectangle draws nothing.
  void fill(int x, int y, int w, int h, Color c);
  // An outline of thickness t inside the rectangle, as four fills: top,
  // bottom, left, right.
  void box(int x, int y, int w, int h, int t, Color c);
  // Draws s, shaped, with the pen starting at x on baseline y (the left end
  // of the visual line), blending each glyph's coverage over the pixels
  // already there.
  void text(const Face& f, Color c, int x, int y, std::string_view s);
  // text at x - width(s).
  void textR(const Face& f, Color c, int x, int y, std::string_view s);
  // text at x - width(s) / 2.
  void textC(const Face& f, Color c, int x, int y, std::string_view s);
  // fill with a pattern: the pattern's marks in c, the rest paper. A Solid
  // pattern is exactly fill. Recorded as one fill in c.
  void pattern(int x, int y, int w, int h, Color c, Pattern p);
  // The rectangle in the swatch of c (SwatchOf) for this canvas's panel.
  // Recorded as one fill in c.
  void swatch(int x, int y, int w, int h, Color c);

  // Whether the canvas draws for a grey panel: every colour given to fill,
  // box, pattern and text is drawn as its Shade, and colour pictures (emoji)
  // as their luma, so no pixel of colour is ever written. A canvas made for
  // the screen follows the device profile; one of a given size draws colour
  // until told otherwise.
  bool Grey() const { return grey_; }
  void SetGrey(bool grey) { grey_ = grey; }

  std::span<const uint8_t> Pixels() const { return pix_; }
  uint8_t* Data() { return pix_.data(); }

  // From now on every fill (box's included) and every text call is appended
  // to *ops as well as drawn; nullptr stops recording. ops must outlive the
  // recording.
  void Record(std::vector<DrawOp>* ops) { rec_ = ops; }

 private:
  void drawText(const Face& f, Color c, int x, int y, std::string_view s, int width);

  int w_ = 0, h_ = 0;
  bool grey_ = false;
  std::vector<uint8_t> pix_;
  std::vector<DrawOp>* rec_ = nullptr;
};

// ---- Text utilities ---------------------------------------------------------

// s itself when width(s) <= max; else the longest prefix of whole clusters
// (cut only where the shaped s has a cluster boundary that is also a grapheme
// boundary: never a base letter without its marks, a syllable after its
// virama, half a ligature or half an emoji), trailing spaces removed,
// followed by "..." that fits; else "". What of s cannot show is left out
// first, as drawing leaves it out: the marks of a cluster past its first few
// dozen code points, the controls and joiners of a run past a few dozen, the
// text past a few thousand letters; s loses nothing else.
std::string fit(const Face& f, std::string_view s, int max);
// fit's sibling for a text being typed, which keeps the end in view: s itself
// when width(s) <= max; else "..." followed by the longest tail of whole
// clusters (cut as fit cuts), leading spaces removed, that fits (grown from
// the end one cluster at a time); else "". What cannot show is left out as
// fit does, except that the text is followed to its end.
std::string fitEnd(const Face& f, std::string_view s, int max);

// The fields of one line joined with " · " (empty ones left out), each laid
// out on its own in its place: a right-to-left field (an Arabic note) reads
// from the right where it stands, and what follows it never joins it. The
// fields are kept apart by invisible isolate marks around each field that
// needs them, so a middle dot typed inside a field stays part of it.
std::string joinFields(const std::vector<std::string_view>& fields);

// The amount in dollars: "$1,234.50", "-$12", "$0"; cents rounded half away
// from zero, decimals only when the cents are not zero.
std::string money(double amount);

// ---- Layout table -----------------------------------------------------------

// Pixel measures of the screens (catRows is a count). acctY and acctH are 0 in
// the normal layout, where the account selector has no row of its own.
struct Layout {
  int titleY, btnY, btnH, btnW, statusY, ruleY, rowY, rowH, arrowW, monthW,
      yearW, acctY, acctH, rule2Y, contentY, tabH, figH, catRowH, catRows,
      chartH, txRowH, acctRowMax, pagerW, pagerH, pctW, amtW;
};

inline constexpr Layout kNormalLayout{104, 44, 84, 250, 166, 190, 222, 96, 96,
                                      170, 150, 0, 0, 344, 372, 130, 190, 68,
                                      6, 330, 74, 130, 300, 84, 100, 200};
inline constexpr Layout kCompactLayout{76, 24, 70, 180, 132, 150, 170, 76, 76,
                                       130, 104, 262, 64, 346, 366, 104, 140,
                                       54, 5, 250, 92, 108, 190, 70, 70, 150};
// The Paper Pure and the reMarkable 1 and 2: the normal layout's rules on
// 1404 × 1872, its measures at about 0.87 of the Paper Pro's to follow the
// screen, a little more where the text (0.9 of the Paper Pro's) needs it.
inline constexpr Layout kPureLayout{92, 38, 76, 220, 146, 168, 194, 86, 84,
                                    150, 130, 0, 0, 302, 326, 116, 168, 60,
                                    6, 290, 66, 116, 264, 76, 90, 180};

// A copy of the compact table when the device profile is compact, of the
// Paper Pure's on its 1404 × 1872 profile, else of the normal table.
Layout g();

}  // namespace quorlin::draw
