// Internal to the draw module: the fallback faces, for the scripts the two
// built-in faces lack (Arabic, Hebrew, the Indic scripts, Thai, Chinese,
// Japanese, Korean, ...). They are font files in the "fonts" folder beside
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
};

// Every fallback face, in the order their indexes refer to.
std::span<const FallbackFace> fallbackFaces();

// The fallback face for the script of c, or -1 when c's script has none
// (or needs none: the built-in faces cover it).
int fallbackFor(char32_t c);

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
