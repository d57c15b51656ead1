// A canvas as a PNG file and back, for review shots and tests.
#pragma once

#include <string>

#include "base/error.h"

namespace quorlin::draw {

class Canvas;

// Writes the canvas as an 8-bit RGBA PNG to path (replacing a file there).
// On failure returns "png <path>: " and the cause; a partly written file may
// be left behind.
Status WritePNG(const Canvas& c, const std::string& path);

// Reads a PNG file of any colour type and depth into an RGBA canvas of its
// size. On failure returns "png <path>: " and the cause.
Result<Canvas> ReadPNG(const std::string& path);

}  // namespace quorlin::draw
