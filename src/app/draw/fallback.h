// Internal to the draw module: the fallback faces, for the scripts the two
// built-in faces lack (Arabic, Hebrew, the Indic and South-East Asian
// scripts, Chinese, Japanese, Korean, ...), for symbols (arrows, check marks,
// stars, ...) and for emoji, drawn in colour. They are font files in the "fonts" folder beside
// the executable, opened the first time a string needs one, so a screen of
// Latin text never opens any of them. They are read, not mapped: a mapped
// file brings in the pages around every byte read (64 KiB a read), which for
// the few glyphs a screen draws out of a CJK face of megabytes came to megabytes.
// Read, a face costs what its tables and the glyphs drawn take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorlin::draw {

struct FallbackFace {
  const char* regular;  // file names in the fonts folder
  const char* bold;     // null when the face has no bold weight: bold text
                        // draws the regular one, emboldened
  long index;           // the face within the file (a collection)
  char32_t sample;      // one character it covers, for the tests
  bool color = false;   // colour bitmaps at a fixed size (emoji), scaled to the text
};

// Every fallback face, in the order their indexes refer to.
std::span<const FallbackFace> fallbackFaces();

// The fallback face for the script of c, or -1 when c's script has none
// (or needs none: the built-in faces cover it).
int fallbackFor(char32_t c);

// The faces tried, in this order, for a character that neither the built-in
// face nor its script's face has: the first that has it draws it.
std::span<const int> coverageFaces();

// The colour emoji face.
int emojiFace();

// Whether the grapheme cluster cps[0, n) asks for an emoji picture rather
// than a text symbol: an emoji presentation selector (U+FE0F), a keycap, a
// skin tone, a flag, a tag sequence, or a base character that is shown as
// an emoji by default (U+1F355 pizza, U+2615 hot beverage); never one with
// the text presentation selector (U+FE0E).
bool emojiCluster(const uint32_t* cps, size_t n);

// A font file open for reading (for the life of the process), or none.
struct FontFile {
  int fd = -1;
  size_t size = 0;
  bool found() const { return fd >= 0; }
};

// Fallback face k's file, regular or bold, opened on first use and kept open;
// none when no fonts folder has the file. A face without a bold file answers
// its regular one for both. Thread-safe.
FontFile fallbackFile(size_t k, bool bold);

}  // namespace quorlin::draw
