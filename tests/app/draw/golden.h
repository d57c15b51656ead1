// Drawn images compared with the ones reviewed for them, which are kept as
// tests/app/draw/golden/NAME.png.
//
// Antialiased edges may come out a level or two apart on another processor
// (FreeType's fixed-point arithmetic has code of its own for some), so each
// channel may differ by kGoldenTolerance; a glyph moved, lost or swapped for
// a box differs by far more. When the drawing changes on purpose: run the
// test with QUORLIN_GOLDEN_OUT set to a folder, look at NAME.png there, and
// if it is right, copy it over the reviewed one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/draw/draw.h"

namespace quorlin::draw {

inline constexpr int kGoldenTolerance = 2;

::testing::AssertionResult MatchesReviewedImage(const Canvas& drawn, const std::string& name);

}  // namespace quorlin::draw
