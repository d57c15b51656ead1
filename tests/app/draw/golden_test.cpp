// A small fixed scene drawn with every primitive, compared with the image it
// drew when it was last reviewed (golden.h). Any change in how fills, glyphs,
// blending, alignment or the built-in faces come out shows here.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/draw/draw.h"
#include "app/draw/golden.h"

namespace quorlin::draw {
namespace {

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
  EXPECT_TRUE(MatchesReviewedImage(canvas, "scene"));

  // Drawing is deterministic: a second canvas, and a cleared one, come out the same.
  Canvas again(480, 340);
  drawScene(again);
  EXPECT_TRUE(std::ranges::equal(again.Pixels(), canvas.Pixels()));
  again.Clear();
  drawScene(again);
  EXPECT_TRUE(std::ranges::equal(again.Pixels(), canvas.Pixels()));
}

}  // namespace
}  // namespace quorlin::draw
