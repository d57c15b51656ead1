// Symbols and emoji: drawn from the faces that have them, not as missing-glyph
// boxes; emoji as one colour picture per cluster, scaled to the text size,
// in colour on a colour panel and in grey on a grey one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/draw/face_probe.h"
#include "app/draw/fallback.h"
#include "app/draw/golden.h"
#include "base/device.h"

namespace quorlin::draw {
namespace {

// Pixels whose channels differ by more than a little: colour, not grey.
int colourPixels(const Canvas& c) {
  int n = 0;
  const auto px = c.Pixels();
  for (size_t i = 0; i < px.size(); i += 4) {
    const int lo = std::min({px[i], px[i + 1], px[i + 2]}), hi = std::max({px[i], px[i + 1], px[i + 2]});
    n += hi - lo > 24;
  }
  return n;
}

int inkPixels(const Canvas& c) {
  int n = 0;
  const auto px = c.Pixels();
  for (size_t i = 0; i < px.size(); i += 4) n += px[i] != 255 || px[i + 1] != 255 || px[i + 2] != 255;
  return n;
}

class Pictures : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SetDevice(GetParam());
    fonts = loadFonts();
  }
  void TearDown() override { SetDevice("pp"); }
  Fonts fonts;
};

TEST_P(Pictures, SymbolsAndEmojiAreDrawnNotBoxed) {
  const int emoji = emojiFace() + 1;
  struct Case {
    const char* text;
    int pictures;  // glyphs drawn from the emoji face
  } cases[] = {
      {"→ ← ↑ ↓ ✓ ★ ♥ ♪ ✈", 0},  // text symbols
      {"🍕 Food", 1},
      {"✈️ Travel", 1},             // a symbol asked as emoji
      {"☕", 1},                     // an emoji by default
      {"👍🏽 👨‍👩‍👧 🇨🇦 1️⃣", 4},     // skin tone, family, flag, keycap
      {"🏳️‍🌈 Pride", 1},
  };
  for (const Face& f : {fonts.body, fonts.bodyB, fonts.small, fonts.huge}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(f.Size()));
      const auto sh = FaceProbe::shape(f, c.text);
      int boxes = 0, pictures = 0;
      for (const PlacedGlyph& g : sh->glyphs) {
        boxes += g.index == 0;
        pictures += g.font == emoji;
      }
      EXPECT_EQ(boxes, 0);
      EXPECT_EQ(pictures, c.pictures);
      // Measured as drawn: the ink stays within the measured width.
      const int w = f.Width(c.text);
      Canvas canvas(w + 40, static_cast<int>(f.Size() * 2));
      canvas.text(f, ink, 20, static_cast<int>(f.Size() * 1.4), c.text);
      EXPECT_GT(inkPixels(canvas), 0);
      for (int y = 0; y < canvas.H(); ++y) {
        for (int x : {0, 1, canvas.W() - 2, canvas.W() - 1}) {
          const uint8_t* p = canvas.Pixels().data() + (static_cast<size_t>(y) * canvas.W() + x) * 4;
          EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255) << x << "," << y;
        }
      }
    }
  }
}

// An emoji is a picture as high as the text's capitals and more, in colour
// on a colour panel and in grey, still drawn, on a grey one.
TEST_P(Pictures, EmojiKeepTheirColourOnColourPanelsAndTurnGreyOnGreyOnes) {
  const Face& f = fonts.body;
  Canvas colour(200, 100), grey(200, 100);
  grey.SetGrey(true);
  colour.text(f, ink, 10, 70, "🍕🥗");
  grey.text(f, ink, 10, 70, "🍕🥗");
  EXPECT_GT(colourPixels(colour), static_cast<int>(f.Size() * f.Size() / 4));
  EXPECT_EQ(colourPixels(grey), 0);
  EXPECT_GT(inkPixels(grey), static_cast<int>(f.Size() * f.Size() / 4));
  // Scaled to the size: the picture's width is its advance, about 1.25 em.
  const int w = f.Width("🍕");
  EXPECT_GE(w, static_cast<int>(f.Size() * 1.1));
  EXPECT_LE(w, static_cast<int>(f.Size() * 1.4));
}

INSTANTIATE_TEST_SUITE_P(Profiles, Pictures, ::testing::Values("pp", "move"));

// Two categories that differ only by their emoji look different, and a text
// of symbols never opens the emoji face.
TEST(Emoji, PicturesTellNamesApartAndOpenOnlyWhenNeeded) {
  const Face f = face(RegularFontData(), 36);
  f.Width("→ ✓ ★ \U00013000");  // symbols, and a character no face has
  EXPECT_EQ(FaceProbe::impl(f).fallbacks[emojiFace()], nullptr);
  Canvas a(120, 60), b(120, 60);
  a.text(f, ink, 10, 45, "🍕");
  b.text(f, ink, 10, 45, "🍔");
  EXPECT_FALSE(std::ranges::equal(a.Pixels(), b.Pixels()));
  EXPECT_NE(FaceProbe::impl(f).fallbacks[emojiFace()], nullptr);
}

// A row of emoji names as a picker shows them, compared with the image it
// drew when it was last reviewed (golden.h).
TEST(Emoji, RowMatchesTheReviewedImage) {
  const Face body = face(RegularFontData(), 40), bold = face(BoldFontData(), 40);
  Canvas c(900, 70);
  c.text(body, ink, 8, 50, "🍕 Food · ✈️ Travel · 👨‍👩‍👧 · 🇨🇦 · 👍🏽");
  c.text(bold, blue, 700, 50, fit(bold, "☕ Café ★", 190));
  EXPECT_TRUE(MatchesReviewedImage(c, "emoji"));
}

}  // namespace
}  // namespace quorlin::draw
