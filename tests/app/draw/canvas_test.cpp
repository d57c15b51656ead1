// Fills, outlines, text drawing, recording and PNG output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "app/draw/draw.h"

namespace quorlin::draw {
namespace {

// Reads the four RGBA bytes of pixel (x, y) from the row-major buffer; for example, (2, 1) on a
// 6-wide canvas starts at byte (1 * 6 + 2) * 4 = 32. There is no bounds check, so callers keep x
// and y inside W by H.
Color at(const Canvas& c, int x, int y) {
  const uint8_t* p = c.Pixels().data() + (static_cast<size_t>(y) * c.W() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Which pixels of the canvas are not paper, as rows of '#' and '.'.
std::string shape(const Canvas& c) {
  // One text line per row, '.' for paper and '#' for any other colour, so tests compare which
  // pixels are covered and not their colours.
  std::string out;
  for (int y = 0; y < c.H(); ++y) {
    for (int x = 0; x < c.W(); ++x) out += at(c, x, y) == paper ? '.' : '#';
    out += '\n';
  }
  return out;
}

// A negative extent spans back from the corner: x 4 with w -3 covers columns 1 to 3, the same as x
// 1 with w 3. The INT_MIN and INT_MAX cases check that clipping never adds coordinates in int.
// Plain 5 + INT_MAX would overflow, yet "huge extent" must leave exactly pixel (5, 3).
TEST(Fill, ReplacesTheRectangleClippedToTheImage) {
  struct Case {
    const char* name;
    int x, y, w, h;
    const char* want;  // 6 x 4 canvas
  } cases[] = {
      {"inside", 1, 1, 3, 2, "......\n.###..\n.###..\n......\n"},
      {"zero width", 1, 1, 0, 2, "......\n......\n......\n......\n"},
      {"zero height", 1, 1, 3, 0, "......\n......\n......\n......\n"},
      {"negative width spans left", 4, 1, -3, 2, "......\n.###..\n.###..\n......\n"},
      {"negative height spans up", 1, 3, 3, -2, "......\n.###..\n.###..\n......\n"},
      {"over the top left", -2, -2, 4, 3, "##....\n......\n......\n......\n"},
      {"over the bottom right", 4, 2, 10, 10, "......\n......\n....##\n....##\n"},
      {"whole image and more", -100, -100, 1000, 1000, "######\n######\n######\n######\n"},
      {"left of the image", -5, 0, 5, 4, "......\n......\n......\n......\n"},
      {"below the image", 0, 4, 6, 3, "......\n......\n......\n......\n"},
      {"far corners", INT_MIN, INT_MIN, INT_MAX, INT_MAX, "......\n......\n......\n......\n"},
      {"huge extent", 5, 3, INT_MAX, INT_MAX, "......\n......\n......\n.....#\n"},
      {"huge negative extent", 0, 0, INT_MIN, INT_MIN, "......\n......\n......\n......\n"},
  };
  // Each case gets a fresh 6 by 4 canvas, so no fill leaks into the next case.
  for (const Case& c : cases) {
    Canvas canvas(6, 4);
    canvas.fill(c.x, c.y, c.w, c.h, red);
    EXPECT_EQ(shape(canvas), c.want) << c.name;
  }
}

TEST(Fill, WritesTheColourAsRgbaBytes) {
  Canvas canvas(3, 2);
  canvas.fill(0, 0, 3, 2, catColors[4]);
  // Clipped to the one pixel (1, 1), since only column 1 and row 1 lie inside a 3 by 2 canvas from
  // that corner.
  canvas.fill(1, 1, 5, 5, ink);
  EXPECT_EQ(at(canvas, 2, 0), (Color{138, 31, 194, 255}));
  EXPECT_EQ(at(canvas, 1, 1), ink);
  const uint8_t* p = canvas.Pixels().data();
  EXPECT_EQ((std::vector<uint8_t>(p, p + 4)), (std::vector<uint8_t>{138, 31, 194, 255}));
  // Clear puts paper back on every pixel.
  canvas.Clear();
  EXPECT_EQ(shape(canvas), "...\n...\n");
}

TEST(Box, DrawsAnOutlineOfThicknessInside) {
  Canvas canvas(10, 10);
  // The outline grows inward from the rectangle's edges. Four-pixel bands on an 8-pixel square
  // meet in the middle, so it ends up solid.
  canvas.box(1, 1, 8, 8, 4, ink);  // thick enough to fill the square
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      bool inside = x >= 1 && x < 9 && y >= 1 && y < 9;
      ASSERT_EQ(at(canvas, x, y) == ink, inside) << x << "," << y;
    }
  }
  Canvas thin(6, 5);
  thin.box(1, 0, 4, 5, 1, blue);
  EXPECT_EQ(shape(thin), ".####.\n.#..#.\n.#..#.\n.#..#.\n.####.\n");
  Canvas clipped(4, 3);
  // The box reaches from -1 to 4 in both directions. The top and left bands show in row 0 and
  // column 0. The right band shows in column 3. The bottom band, rows 3 and 4, falls off the
  // 3-high canvas.
  clipped.box(-1, -1, 6, 6, 2, blue);
  EXPECT_EQ(shape(clipped), "####\n#..#\n#..#\n");
}

TEST(Record, ListsFillsAndTextsWithTheirAlignedPositions) {
  Face body = face(RegularFontData(), 40);
  const int w = body.Width("Rent");
  ASSERT_GT(w, 0);
  Canvas canvas(200, 100);
  std::vector<DrawOp> ops;
  canvas.fill(0, 0, 5, 5, red);  // before recording
  // Only calls made between Record(&ops) and Record(nullptr) are listed. That is why the fills
  // before and after are missing from ops.
  canvas.Record(&ops);
  canvas.box(10, 20, 30, 40, 2, ink);
  canvas.text(body, blue, 5, 50, "Rent");
  canvas.textR(body, blue, 150, 50, "Rent");
  canvas.textC(body, green, 100, 60, "Rent");
  canvas.Record(nullptr);
  canvas.fill(0, 0, 5, 5, red);  // after

  // The box is recorded as four fills (top, bottom, left, right) and is followed by three texts.
  // The bottom band starts at 20 + 40 - 2 = 58 and the right band at 10 + 30 - 2 = 38.
  ASSERT_EQ(ops.size(), 7u);
  const int want[4][4] = {{10, 20, 30, 2}, {10, 58, 30, 2}, {10, 20, 2, 40}, {38, 20, 2, 40}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ops[i].kind, DrawOp::Kind::Fill);
    EXPECT_EQ((std::array<int, 4>{ops[i].x, ops[i].y, ops[i].w, ops[i].h}),
              (std::array<int, 4>{want[i][0], want[i][1], want[i][2], want[i][3]}));
    EXPECT_EQ(ops[i].color, ink);
  }
  struct Want {
    int x, y;
    Color c;
  } texts[] = {{5, 50, blue}, {150 - w, 50, blue}, {100 - w / 2, 60, green}};
  for (int i = 0; i < 3; ++i) {
    const DrawOp& op = ops[4 + i];
    EXPECT_EQ(op.kind, DrawOp::Kind::Text);
    EXPECT_EQ(op.x, texts[i].x) << i;
    EXPECT_EQ(op.y, texts[i].y) << i;
    EXPECT_EQ(op.w, w);
    EXPECT_EQ(op.color, texts[i].c);
    EXPECT_EQ(op.text, "Rent");
    EXPECT_EQ(op.face, &body);
  }
}

TEST(Text, BlendsCoverageOverWhatIsThere) {
  Face body = face(RegularFontData(), 40);
  Canvas once(60, 60), twice(60, 60);
  once.text(body, ink, 10, 45, "o");
  twice.text(body, ink, 10, 45, "o");
  twice.text(body, ink, 10, 45, "o");
  int partial = 0, solid = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      Color a = at(once, x, y), b = at(twice, x, y);
      ASSERT_EQ(a.a, 255);
      ASSERT_TRUE(a.r == a.g && a.g == a.b) << "ink on paper stays grey";
      if (a == ink) ++solid;
      if (a != ink && a != paper) {
        ++partial;
        // Coverage blends over the pixel already there, so a second pass darkens grey edge pixels
        // further. Solid ink and untouched paper stay as they were.
        ASSERT_LT(b.r, a.r) << "a second pass darkens anti-aliased edges";
      } else {
        ASSERT_EQ(a, b);
      }
    }
  }
  EXPECT_GT(partial, 10);
  EXPECT_GT(solid, 10);

  // Coloured text over a coloured fill: each pixel is (cov * text + (255 - cov)
  // * under) / 255, rounded, with the same cov in every channel.
  Canvas mixed(60, 60);
  mixed.fill(0, 0, 60, 60, blue);
  mixed.text(body, red, 10, 45, "o");
  // The + 127 rounds to nearest. For example, cov 128 with fg 255 and bg 0 gives (32640 + 127) /
  // 255 = 128.
  auto mix = [](int cov, int fg, int bg) { return (cov * fg + (255 - cov) * bg + 127) / 255; };
  int blended = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) {
      Color p = at(mixed, x, y);
      bool found = false;
      // Tries every coverage value until one matches all three channels at once. Passing shows
      // that a pixel uses a single coverage value in every channel.
      for (int cov = 0; cov <= 255 && !found; ++cov) {
        found = p.r == mix(cov, red.r, blue.r) && p.g == mix(cov, red.g, blue.g) &&
                p.b == mix(cov, red.b, blue.b) && p.a == 255;
      }
      ASSERT_TRUE(found) << x << "," << y;
      if (p != red && p != blue) ++blended;
    }
  }
  EXPECT_GT(blended, 10);
}

TEST(Text, InkStaysNearTheMeasuredRunAndIsClipped) {
  Face big = face(BoldFontData(), 60);
  const std::string s = "Net -$1,234 · May — 2024";
  const int w = big.Width(s);
  Canvas canvas(w + 40, 100);
  canvas.text(big, ink, 20, 70, s);
  int minX = INT_MAX, maxX = -1, minY = INT_MAX, maxY = -1;
  for (int y = 0; y < canvas.H(); ++y) {
    for (int x = 0; x < canvas.W(); ++x) {
      if (at(canvas, x, y) == paper) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  // Ink starts at or right of the pen and ends within the measured width, less than 10 pixels
  // short of it, so Width and drawing agree.
  EXPECT_GE(minX, 20);
  EXPECT_LE(maxX, 20 + w);
  EXPECT_GT(maxX, 20 + w - 10);
  // The baseline is y 70, so the height above it is bounded by the cap height plus a small margin.
  EXPECT_LE(70 - minY, big.CapHeight() + 8);  // "$" rises a little above the capitals
  EXPECT_GT(maxY, 70);                          // ","and "$" descend

  // Text wholly or partly off the image draws what falls inside and nothing else.
  const int edge[][2] = {{-w / 2, 70}, {canvas.W() - 5, 70}, {20, 10}, {20, 120}, {INT_MIN, 50},
                         {INT_MAX - 100, 50}, {20, INT_MIN}, {20, INT_MAX}};
  // These positions carry no expectations. The test only requires all three drawing calls to
  // return when the run is partly or wholly off the canvas, including at the int extremes.
  for (const auto& p : edge) {
    Canvas small(w + 40, 100);
    small.text(big, ink, p[0], p[1], s);
    small.textR(big, ink, p[0], p[1], s);
    small.textC(big, ink, p[0], p[1], s);
  }
}

TEST(Face, MeasuresWholeHintedAdvances) {
  Face body = face(RegularFontData(), 40);
  EXPECT_EQ(body.Width(""), 0);
  // 714 / 1000 of 40 px is 28.56, which rounds up to 29. At 32 px it is 22.848, which rounds up to
  // 23.
  EXPECT_EQ(body.CapHeight(), 29);  // 714/1000 em at 40 px, rounded up
  EXPECT_EQ(face(RegularFontData(), 32).CapHeight(), 23);
  EXPECT_EQ(body.Width("..."), 3 * body.Width("."));
  // Widths add up across runs; measuring "Rent Rent" gives exactly the sum of its parts.
  EXPECT_EQ(body.Width("Rent Rent"), 2 * body.Width("Rent") + body.Width(" "));
  EXPECT_GT(body.Width("·"), 0);
  EXPECT_GT(body.Width("—"), body.Width("-"));
  // A copy shares the face; an empty face measures nothing and draws nothing.
  Face copy = body;
  EXPECT_EQ(copy.Width("Groceries"), body.Width("Groceries"));
  Face none;
  EXPECT_EQ(none.Width("Groceries"), 0);
  // A default Face measures every string as 0, so the text fits even in zero width and fit returns
  // it unchanged.
  EXPECT_EQ(fit(none, "Groceries", 0), "Groceries");
  Canvas canvas(20, 20);
  canvas.text(none, ink, 2, 15, "x");
  EXPECT_EQ(at(canvas, 5, 10), paper);
}

TEST(FaceDeathTest, DataThatDoesNotParseStopsTheProgram) {
  const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  // Font data that fails to parse ends the process, with a message containing "font: ".
  EXPECT_DEATH(face(junk, 20), "font: ");
}

TEST(PNG, RoundTripsThePixels) {
  Canvas canvas(7, 5);
  canvas.fill(1, 1, 3, 2, red);
  canvas.fill(5, 0, 2, 5, catColors[2]);
  // The process id in the name keeps concurrent runs from sharing one file.
  const std::string path = ::testing::TempDir() + "draw_png_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(WritePNG(canvas, path).has_value());

  const Result<Canvas> back = ReadPNG(path);
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  EXPECT_EQ(back->W(), 7);
  EXPECT_EQ(back->H(), 5);
  // The round trip must reproduce every RGBA byte exactly.
  EXPECT_TRUE(std::ranges::equal(back->Pixels(), canvas.Pixels()));

  auto bad = WritePNG(canvas, "/nonexistent-dir/x.png");
  ASSERT_FALSE(bad.has_value());
  // The error text is "png ", the path, ": " and the system's reason.
  EXPECT_EQ(bad.error().Text(), "png /nonexistent-dir/x.png: No such file or directory");
  // A file cut short, one that is not a PNG and one that is not there are
  // errors naming the file.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 20);
  for (const std::string& p : {path, std::string("/etc/passwd"), std::string("/nonexistent-dir/x.png")}) {
    const Result<Canvas> r = ReadPNG(p);
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_TRUE(r.error().Text().starts_with("png " + p + ": ")) << r.error().Text();
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quorlin::draw
