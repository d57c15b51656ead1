// A small fixed scene drawn with every primitive, compared by checksum with
// the image it drew when it was last reviewed. Any change in how fills,
// glyphs, blending, alignment or the built-in faces come out shows here.
//
// When the drawing changes on purpose: run the test with QUORLIN_GOLDEN_OUT
// set to a folder, look at golden_scene.png there, and if it is right, put
// the printed checksum below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/draw/draw.h"

namespace quorlin::draw {
namespace {

constexpr uint64_t kGoldenScene = 0xefa412a1cbd4846dull;

uint64_t fnv1a(std::span<const uint8_t> bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

void drawScene(Canvas& c) {
  Face title = face(BoldFontData(), 52);
  Face body = face(RegularFontData(), 40);
  Face bodyB = face(BoldFontData(), 40);
  Face small = face(RegularFontData(), 25);

  c.fill(0, 0, c.W(), 64, ink);
  c.textC(title, paper, c.W() / 2, (64 + title.CapHeight()) / 2, "Overview");
  c.fill(0, 70, c.W(), 4, ruleInk);
  c.box(10, 84, 170, 60, 3, ink);
  c.textC(bodyB, ink, 95, 84 + (60 + bodyB.CapHeight()) / 2, "MONTH");
  c.text(small, blue, 190, 110, "Synced 09:41 · 1,234 tx — ok");
  for (int i = 0; i < 8; ++i) c.fill(10 + i * 56, 160, 48, 20, catColors[i]);
  c.text(body, ink, 10, 230, fit(body, "Groceries and more stuff", 190));
  c.textR(body, red, c.W() - 10, 230, money(-1234567.891));
  c.textR(body, green, c.W() - 10, 280, money(999.999));
  c.text(small, ink, -12, 300, "Clipped at the left edge");
  c.textR(bodyB, blue, c.W() + 20, 330, "and the right");
  c.text(body, ink, 10, c.H() + 12, "Below the bottom");
}

TEST(Golden, SceneMatchesTheReviewedImage) {
  Canvas canvas(480, 340);
  drawScene(canvas);
  uint64_t got = fnv1a(canvas.Pixels());
  if (const char* dir = std::getenv("QUORLIN_GOLDEN_OUT")) {
    std::string path = std::string(dir) + "/golden_scene.png";
    ASSERT_TRUE(WritePNG(canvas, path).has_value()) << path;
  }
  EXPECT_EQ(got, kGoldenScene) << "checksum 0x" << std::hex << got
                               << "; set QUORLIN_GOLDEN_OUT to look at the image";

  // Drawing is deterministic: a second canvas, and a cleared one, come out the same.
  Canvas again(480, 340);
  drawScene(again);
  EXPECT_EQ(fnv1a(again.Pixels()), got);
  again.Clear();
  drawScene(again);
  EXPECT_EQ(fnv1a(again.Pixels()), got);
}

}  // namespace
}  // namespace quorlin::draw
