// PNG pictures of the simulated framebuffer.
#pragma once

#include <string>

#include "base/error.h"
#include "state.h"

namespace quorlin::qtfbsim {

// The shot as an 8-bit RGB PNG file's bytes, each 5- or 6-bit channel widened
// by repeating its top bits (so white stays 255). Error only if libpng fails.
Result<std::string> EncodePng(const Shot& shot);

}  // namespace quorlin::qtfbsim
