/*
 * Compares a drawn canvas, channel by channel, with its reviewed PNG under the source tree named
 * by QUORLIN_SOURCE. When QUORLIN_GOLDEN_OUT is set, it first saves the drawn image there.
 */
#include "app/draw/golden.h"

#include <algorithm>
#include <cstdlib>

#include "app/draw/png.h"

namespace quorlin::draw {

::testing::AssertionResult MatchesReviewedImage(const Canvas& drawn, const std::string& name) {
  // The drawn image is saved before any comparison, so a failing image can still be looked at; a
  // failed write fails the match.
  if (const char* dir = std::getenv("QUORLIN_GOLDEN_OUT")) {
    const std::string out = std::string(dir) + "/" + name + ".png";
    if (Status s = WritePNG(drawn, out); !s) return ::testing::AssertionFailure() << s.error().Text();
  }
  const char* source = std::getenv("QUORLIN_SOURCE");
  if (source == nullptr) return ::testing::AssertionFailure() << "QUORLIN_SOURCE names no source tree";
  const std::string reviewedPath = std::string(source) + "/tests/app/draw/golden/" + name + ".png";
  const Result<Canvas> reviewed = ReadPNG(reviewedPath);
  if (!reviewed) return ::testing::AssertionFailure() << reviewed.error().Text();
  // Sizes must agree before the loop, which indexes the reviewed pixels by the drawn ones'
  // offsets.
  if (reviewed->W() != drawn.W() || reviewed->H() != drawn.H()) {
    return ::testing::AssertionFailure() << name << " is drawn " << drawn.W() << "x" << drawn.H() << ", reviewed "
                                         << reviewed->W() << "x" << reviewed->H();
  }
  const auto want = reviewed->Pixels(), got = drawn.Pixels();
  size_t differing = 0, first = 0;
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(int{got[i]} - int{want[i]});
    // Only the first channel past the tolerance records its pixel; each pixel spans four channels.
    if (d > kGoldenTolerance && differing++ == 0) first = i / 4;
    // Worst also counts channels within the tolerance.
    worst = std::max(worst, d);
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << ": " << differing << " channels differ from the reviewed image by up to "
                                       << worst << " levels, the first at " << first % drawn.W() << ","
                                       << first / drawn.W() << "; set QUORLIN_GOLDEN_OUT to a folder to look at it";
}

}  // namespace quorlin::draw
