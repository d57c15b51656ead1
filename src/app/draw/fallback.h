// Internal to the draw module: the fallback faces, for the scripts the two
// built-in faces lack (Arabic, Hebrew, the Indic scripts, Thai, Chinese,
// Japanese, Korean, ...). They are font files in the "fonts" folder beside
// the executable, memory-mapped the first time a string needs one, so a
// screen of Latin text never opens any of them.
#pragma once

#include <cstdint>
#include <span>

namespace quorlin::draw {

struct FallbackFace {
  const char* regular;  // file names in the fonts folder
  const char* bold;
  long index;           // the face within the file (a collection)
  char32_t sample;      // one character it covers, for the tests
};

// Every fallback face, in the order their indexes refer to.
std::span<const FallbackFace> fallbackFaces();

// The fallback face for the script of c, or -1 when c's script has none
// (or needs none: the built-in faces cover it).
int fallbackFor(char32_t c);

// The bytes of fallback face k's file, regular or bold, mapped on first use
// and kept for the life of the process; empty when no fonts folder has the
// file. Thread-safe.
std::span<const uint8_t> fallbackData(size_t k, bool bold);

}  // namespace quorlin::draw
