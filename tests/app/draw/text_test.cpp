// Text in every script the phone may send: kerning, marks, joined and
// reordered letters, right-to-left runs, fallback faces, missing glyphs, and
// fit cutting only between grapheme clusters. The shaping is looked at
// through the module's own internals (face_impl.h) where the contract's
// operations cannot show it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/draw/face_impl.h"
#include "app/draw/face_probe.h"
#include "app/draw/fallback.h"
#include "app/draw/golden.h"
#include "base/device.h"
#include "base/unicode.h"

namespace quorlin::draw {

namespace {

// The names of the golden table: each with what covers it.
struct Name {
  const char* what;
  const char* text;
};
const Name kNames[] = {
    {"kerned Latin", "AVATAR Tovarna"},
    {"accent", "Caf" "e\u0301"},
    {"Chinese", "午餐"},
    {"Japanese", "食料品"},
    {"Korean", "식료품"},
    {"Arabic", "مطعم"},
    {"Hebrew", "מסעדה"},
    {"Devanagari", "भोजन"},
    {"Thai", "อาหาร"},
    {"mixed", "Café · مطعم · 午餐 · भोजन $12"},
};

std::vector<Face> facesOf(const Fonts& f) { return {f.huge, f.head, f.body, f.bodyB, f.small, f.smallB}; }

int missing(const Shaped& sh) {
  return static_cast<int>(std::count_if(sh.glyphs.begin(), sh.glyphs.end(),
                                        [](const PlacedGlyph& g) { return g.index == 0; }));
}

// The columns of the canvas that hold ink between rows y0 and y1.
std::pair<int, int> inkColumns(const Canvas& c, int y0, int y1) {
  int lo = c.W(), hi = -1;
  for (int y = std::max(y0, 0); y < std::min(y1, c.H()); ++y) {
    for (int x = 0; x < c.W(); ++x) {
      const uint8_t* p = c.Pixels().data() + (static_cast<size_t>(y) * c.W() + x) * 4;
      if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
  }
  return {lo, hi};
}

class TextTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    SetDevice(GetParam());
    fonts = loadFonts();
  }
  void TearDown() override { SetDevice("pp"); }
  Fonts fonts;
};

TEST_P(TextTest, EveryNameIsCoveredMeasuredAsDrawnAndFittedBetweenClusters) {
  for (const Face& f : facesOf(fonts)) {
    for (const Name& n : kNames) {
      SCOPED_TRACE(std::string(n.what) + " at " + std::to_string(f.Size()));
      const std::shared_ptr<const Shaped> sh = FaceProbe::shape(f, n.text);
      EXPECT_EQ(missing(*sh), 0);
      const int w = f.Width(n.text);
      EXPECT_EQ(w, ceilPixels(sh->advance));

      // The ink lies within the measured advance (a pixel or two of
      // overhang at the ends aside), and spans most of it.
      const int x = 2 * static_cast<int>(f.Size());
      const int base = 2 * static_cast<int>(f.Size());
      Canvas c(w + 4 * static_cast<int>(f.Size()), 3 * static_cast<int>(f.Size()));
      c.text(f, ink, x, base, n.text);
      auto [lo, hi] = inkColumns(c, 0, c.H());
      EXPECT_GE(lo, x - 2);
      EXPECT_LE(hi, x + w + 2);
      EXPECT_GE(hi - lo, w - static_cast<int>(f.Size()) / 2);

      // fit keeps whole clusters, at every width.
      const std::vector<size_t> starts = clusterStarts(n.text);
      const std::string s = n.text;
      for (int max = 0; max <= w; max += std::max(1, w / 40)) {
        const std::string got = fit(f, s, max);
        if (got.empty() || got == s) continue;
        ASSERT_TRUE(got.ends_with("...")) << got;
        const size_t kept = got.size() - 3;
        EXPECT_EQ(s.compare(0, kept, got, 0, kept), 0) << got;
        EXPECT_TRUE(std::find(starts.begin(), starts.end(), kept) != starts.end() || kept == 0) << got;
        EXPECT_LE(f.Width(got), max) << got;
      }
    }
  }
}

TEST_P(TextTest, KerningPullsPairsTogether) {
  const std::string s = "AVATAR Tovarna";
  int unkerned = 0;
  for (char ch : s) unkerned += fonts.body.Width(std::string(1, ch));
  EXPECT_LT(fonts.body.Width(s), unkerned);
  EXPECT_LT(fonts.body.Width("AV"), fonts.body.Width("A") + fonts.body.Width("V"));
}

// A small table of names per profile, compared with the image it drew when
// it was last reviewed (golden.h).
TEST_P(TextTest, NameTableMatchesTheReviewedImage) {
  const std::string device = GetParam();
  const int rowH = fonts.body.CapHeight() * 2 + 8;
  Canvas c(device == "pp" ? 900 : 640, rowH * (static_cast<int>(std::size(kNames)) + 1) + 8);
  int y = rowH;
  for (const Name& n : kNames) {
    c.text(fonts.small, blue, 8, y, n.what);
    c.text(fonts.body, ink, c.W() / 3, y, n.text);
    y += rowH;
  }
  c.textR(fonts.bodyB, red, c.W() - 8, y, fit(fonts.bodyB, "مطعم · Café 午餐", c.W() / 3));
  c.text(fonts.bodyB, ink, 8, y, fit(fonts.bodyB, "식료품 and 食料品", c.W() / 3));
  EXPECT_TRUE(MatchesReviewedImage(c, "text_" + device));
}

INSTANTIATE_TEST_SUITE_P(Profiles, TextTest, ::testing::Values("pp", "move"));

Face body() { return face(RegularFontData(), 40); }

// A line mixing directions keeps its Latin parts left to right around an
// Arabic run laid out right to left.
TEST(Bidi, RightToLeftRunsAreReversedInPlace) {
  const Face f = body();
  const std::string s = joinFields({"Café", "مطعم", "$12"});
  const std::shared_ptr<const Shaped> sh = FaceProbe::shape(f, s);
  auto xOf = [&](std::string_view part) {
    const size_t at = s.find(part);
    for (const PlacedGlyph& g : sh->glyphs) {
      if (g.cluster == at) return g.x;
    }
    ADD_FAILURE() << "no glyph for " << part;
    return 0;
  };
  // Logical order C, م (first Arabic letter) ... م (last), $: visually the
  // Arabic word runs from its last letter on the left to its first.
  const size_t firstMeem = s.find("م");
  const size_t lastMeem = s.rfind("م");
  ASSERT_NE(firstMeem, lastMeem);
  int32_t xFirst = 0, xLast = 0;
  for (const PlacedGlyph& g : sh->glyphs) {
    if (g.cluster == firstMeem) xFirst = g.x;
    if (g.cluster == lastMeem) xLast = g.x;
  }
  EXPECT_LT(xOf("C"), xLast);
  EXPECT_LT(xLast, xFirst);
  EXPECT_LT(xFirst, xOf("$"));
  // The glyphs come left to right.
  for (size_t i = 1; i < sh->glyphs.size(); ++i) EXPECT_LE(sh->glyphs[i - 1].x, sh->glyphs[i].x) << i;

  // The fields of a line follow each other from the left, as the screens
  // join them, also when the first one is Arabic.
  const std::string note = joinFields({"مطعم الحي", "added here"});
  const std::shared_ptr<const Shaped> fields = FaceProbe::shape(f, note);
  int32_t added = -1;
  for (const PlacedGlyph& g : fields->glyphs) {
    if (g.cluster == note.find("added")) added = g.x;
  }
  ASSERT_GE(added, 0);
  for (const PlacedGlyph& g : fields->glyphs) {
    if (g.cluster < note.find(" ·")) {
      EXPECT_LT(g.x, added) << g.cluster;
    }
  }

  // A middle dot the user typed is part of the text: an Arabic note of two
  // words around one reads from the right as one field, its second word on
  // the left, also when a screen joins it after an account.
  for (const std::string& line : {std::string("قهوة · فطور"), joinFields({"Personal", "قهوة · فطور", "$4"})}) {
    const std::shared_ptr<const Shaped> sh2 = FaceProbe::shape(f, line);
    int32_t first = -1, second = -1, account = -1, amount = -1;
    for (const PlacedGlyph& g : sh2->glyphs) {
      if (g.cluster == line.find("ق")) first = g.x;
      if (g.cluster == line.find("ف")) second = g.x;
      if (g.cluster == line.find("P")) account = g.x;
      if (g.cluster == line.find("$")) amount = g.x;
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_LT(second, first) << line;
    if (line.find('P') != std::string::npos) {
      EXPECT_LT(account, second) << line;
      EXPECT_GT(amount, first) << line;
    }
  }

  // Isolate marks typed in a field neither close the field early nor leave
  // it open: the amount after it stays on its right.
  for (const char* typed : {"قهوة\u2069 ب", "\u2067قهوة ب", "\u2069\u2069قهوة\u2068 ب"}) {
    const std::string line = joinFields({typed, "$4"});
    const std::shared_ptr<const Shaped> sh3 = FaceProbe::shape(f, line);
    int32_t amount = -1, arabic = 0;
    for (const PlacedGlyph& g : sh3->glyphs) {
      if (g.cluster == line.find("$")) amount = g.x;
      if (g.cluster < line.find(" \u00b7")) arabic = std::max(arabic, g.x);
    }
    EXPECT_GT(amount, arabic) << typed;
  }

  // A right-to-left line on its own reads from the right as well: its first
  // letter is drawn last, rightmost.
  const std::shared_ptr<const Shaped> alone = FaceProbe::shape(f, "מסעדה");
  ASSERT_FALSE(alone->glyphs.empty());
  EXPECT_EQ(alone->glyphs.back().cluster, 0u);
}

// Arabic letters take their joined forms: neither meem of the word is drawn
// in its lone form.
TEST(Shaping, ArabicJoinsAndMarksSitOnTheirBase) {
  const Face f = body();
  const std::shared_ptr<const Shaped> word = FaceProbe::shape(f, "مطعم");
  const std::shared_ptr<const Shaped> lone = FaceProbe::shape(f, "م");
  ASSERT_EQ(lone->glyphs.size(), 1u);
  ASSERT_FALSE(word->glyphs.empty());
  for (const PlacedGlyph& g : word->glyphs) {
    EXPECT_NE(g.index, lone->glyphs[0].index) << "the lone form of meem at byte " << g.cluster;
    EXPECT_EQ(g.font, 1) << "the Arabic face";
  }

  // U+0301 is drawn over its letter, not after it: the accent adds no
  // advance, whether the face has the accented letter whole (é) or not (q́).
  EXPECT_EQ(f.Width("e\u0301"), f.Width("e"));
  EXPECT_EQ(f.Width("q\u0301"), f.Width("q"));
  const std::shared_ptr<const Shaped> accented = FaceProbe::shape(f, "q\u0301");
  ASSERT_EQ(accented->glyphs.size(), 2u);
  EXPECT_EQ(accented->glyphs[1].advance, 0);
  EXPECT_LT(accented->glyphs[1].x, accented->glyphs[0].advance);
  // Devanagari: the vowel sign ि is written before the consonant it follows.
  const std::shared_ptr<const Shaped> ki = FaceProbe::shape(f, "कि");
  ASSERT_EQ(ki->glyphs.size(), 2u);
  EXPECT_LT(ki->glyphs[0].x, ki->glyphs[1].x);
  EXPECT_NE(ki->glyphs[0].index, FaceProbe::shape(f, "क")->glyphs[0].index);
}

// What no face covers draws one box per grapheme cluster, whatever the
// cluster is made of; broken UTF-8 draws as replacement characters.
TEST(Shaping, UncoveredClustersDrawOneMissingGlyphBoxEach) {
  const Face f = body();
  struct Case {
    const char* what;
    std::string text;
    int boxes;
  } cases[] = {
      {"one hieroglyph", "\U00013000", 1},
      {"with marks", "\U00013000\u0301\u0308", 1},
      {"private use", "\uE000", 1},
      {"two between words", "Pizza \U00013000\U00013001 night", 2},
      {"in Arabic", "مطعم \U00013000", 1},
  };
  for (const Case& c : cases) {
    const std::shared_ptr<const Shaped> sh = FaceProbe::shape(f, c.text);
    EXPECT_EQ(missing(*sh), c.boxes) << c.what;
    Canvas canvas(400, 80);
    canvas.text(f, ink, 10, 60, c.text);  // and draws without fault
  }
  const std::string broken = "ab\xff\xfe" "c";
  EXPECT_GT(f.Width(broken), f.Width("abc"));
  Canvas canvas(400, 80);
  canvas.text(f, ink, 10, 60, broken);
}

// A tab or a line break pasted into a name is a space on its one line.
TEST(Shaping, TabsAndLineBreaksDrawAsSpaces) {
  const Face f = body();
  for (const char* s : {"Food\tand drink", "Food\nand drink", "Food\r\nand drink", "Food\u2028and drink"}) {
    EXPECT_EQ(missing(*FaceProbe::shape(f, s)), 0) << s;
  }
  EXPECT_EQ(f.Width("Food\tand drink"), f.Width("Food and drink"));
  EXPECT_EQ(f.Width("Food\nand drink"), f.Width("Food and drink"));
}

TEST(Fit, KeepsMarksAndAppendsDotsInThePrimaryFace) {
  const Face f = body();
  const std::string accents = "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301";
  for (int max = 0; max < f.Width(accents); ++max) {
    const std::string got = fit(f, accents, max);
    // Never an e cut off from its accent.
    EXPECT_FALSE(got.size() > 3 && got[got.size() - 4] == 'e') << max << ": " << got;
  }
  // The dots after a cut Arabic or Chinese name are the primary face's.
  for (const char* s : {"مطعم الحي الكبير", "午餐午餐午餐午餐午餐午餐"}) {
    const std::string got = fit(f, s, f.Width(s) / 2);
    ASSERT_TRUE(got.ends_with("...")) << got;
    const std::shared_ptr<const Shaped> sh = FaceProbe::shape(f, got);
    int dotsInPrimary = 0;
    for (const PlacedGlyph& g : sh->glyphs) {
      if (g.cluster >= got.size() - 3) dotsInPrimary += g.font == 0;
    }
    EXPECT_EQ(dotsInPrimary, 3) << got;
  }
}

// A redraw of an unchanged label reuses its shaping; the cache stays bounded.
TEST(ShapeCache, ReusesShapedStringsAndStaysBounded) {
  const Face f = body();
  const auto first = FaceProbe::shape(f, "Groceries");
  EXPECT_EQ(FaceProbe::shape(f, "Groceries").get(), first.get());
  for (int i = 0; i < 5000; ++i) f.Width("label " + std::to_string(i));
  const FaceProbe::Impl& im = FaceProbe::impl(f);
  EXPECT_LE(im.current.size() + im.previous.size(), 2 * FaceProbe::Impl::kCacheGeneration);
  // The most recent ones are still there.
  const auto recent = FaceProbe::shape(f, "label 4999");
  EXPECT_EQ(FaceProbe::shape(f, "label 4999").get(), recent.get());
}

// A text far longer than any box (a megabyte of note from the phone) is
// fitted by shaping only as much of it as the box can show, and comes out as
// the same text shortened from a few hundred bytes of it would; the cache
// keeps no huge shaping.
TEST(Fit, HugeTextsAreShapedOnlyAsFarAsTheBoxReaches) {
  struct Case {
    const char* what;
    std::string unit;
  } cases[] = {
      {"Latin words", "Groceries and household "},
      {"spaces and narrow letters", " i l . "},
      {"Chinese", "午餐食料品"},
      {"Arabic", "مطعم الحي "},
      {"accents", "e\u0301"},
  };
  constexpr size_t kHuge = 1 << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string huge;
    while (huge.size() < kHuge) huge += c.unit;
    for (const int max : {0, 40, 300, 1400}) {
      SCOPED_TRACE(max);
      const Face f = body();
      const FaceProbe::Impl& im = FaceProbe::impl(f);
      const std::string got = fit(f, huge, max);
      const std::string tail = fitEnd(f, huge, max);
      EXPECT_LT(im.shapedBytes, 64u * 1024);
      for (const auto* gen : {&im.current, &im.previous}) {
        for (const auto& [text, shaped] : *gen) EXPECT_LE(text.size(), FaceProbe::Impl::kCacheMaxBytes);
      }
      const Face fresh = body();
      EXPECT_EQ(got, fit(fresh, std::string_view(huge).substr(0, 5000), max));
      EXPECT_EQ(tail, fitEnd(fresh, std::string_view(huge).substr(huge.size() - 5000), max));
      EXPECT_LE(f.Width(got), max);
      EXPECT_LE(f.Width(tail), max);
    }
  }
}

std::string times(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Texts built to make shaping slow lose, before they are shaped, what cannot
// show: a cluster's code points past 32, a run of controls past 32, all but
// the first (fit) or last (fitEnd) 16 KiB of a text. They are fitted,
// measured and drawn as the text that is left, with a few glyphs' shaping.
TEST(Shaping, WhatCannotShowIsLeftOutBeforeShaping) {
  const std::string acute = "\u0301", shadda = "\u0651", zwsp = "\u200b", embed = "\u202b\u202c";
  struct Case {
    const char* what;
    std::string text, fitted, fittedEnd;
  } cases[] = {
      {"a letter with 5,000 accents", "x" + times(acute, 5000) + "yz", "x" + times(acute, 31) + "yz",
       "x" + times(acute, 31) + "yz"},
      {"a run of 4,000 direction controls", "a" + times(embed, 2000) + "b", "a" + times(embed, 16) + "b",
       "a" + times(embed, 16) + "b"},
      {"an Arabic letter with 100,000 marks", "ب" + times(shadda, 100'000) + " سوق",
       "ب" + times(shadda, 31) + "...", "...سوق"},
      {"a megabyte of zero-width spaces", "ab" + times(zwsp, 350'000) + "cd", "ab" + times(zwsp, 32) + "...",
       "..." + times(zwsp, 32) + "cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Face f = body();
    EXPECT_EQ(fit(f, c.text, 1400), c.fitted);
    EXPECT_EQ(fitEnd(f, c.text, 1400), c.fittedEnd);
    EXPECT_LE(FaceProbe::shape(f, c.text)->glyphs.size(), 70u);
    if (c.fitted.ends_with("...")) continue;
    EXPECT_EQ(f.Width(c.text), f.Width(c.fitted));
    Canvas hostile(1600, 100), shown(1600, 100);
    hostile.text(f, ink, 10, 70, c.text);
    shown.text(f, ink, 10, 70, c.fitted);
    EXPECT_TRUE(std::ranges::equal(hostile.Pixels(), shown.Pixels()));
  }
  // A tab or a line break draws a space: a run of them is kept whole, as a
  // run of spaces is, not cut as a run of controls.
  const Face f = body();
  EXPECT_EQ(f.Width("a" + times("\t\n", 40) + "b"), f.Width("a" + times("  ", 40) + "b"));
}

// A fallback face whose file was cut short (a copy interrupted at half or
// nine tenths) draws every name of its script, each cluster as a glyph it
// can render or as the missing-glyph box, never as an empty space.
TEST(Fallback, ATruncatedFaceDrawsMissingGlyphBoxesNotNothing) {
  for (const Name& n : kNames) {
    size_t at = 0;
    const int k = fallbackFor(nextCodePoint(n.text, &at));
    if (k < 0) continue;
    // The shipped face, found as the program finds it.
    const FontFile shipped = fallbackFile(static_cast<size_t>(k), false);
    ASSERT_TRUE(shipped.found()) << n.what;
    std::string bytes(shipped.size, '\0');
    ASSERT_EQ(::pread(shipped.fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    for (const int percent : {50, 90}) {
      SCOPED_TRACE(std::string(n.what) + " cut to " + std::to_string(percent) + "%");
      char tmpl[] = "/tmp/quorlin-font-XXXXXX";
      const int fd = ::mkstemp(tmpl);
      ASSERT_GE(fd, 0);
      ::unlink(tmpl);
      const size_t size = bytes.size() * static_cast<size_t>(percent) / 100;
      ASSERT_EQ(::write(fd, bytes.data(), size), static_cast<ssize_t>(size));
      // Kept open: a face holds its file for the life of the process.
      const Face f = body();
      FaceProbe::useFallback(f, static_cast<size_t>(k), FontFile{fd, size});
      const auto sh = FaceProbe::shape(f, n.text);
      const std::vector<size_t> clusters = clusterStarts(n.text);
      size_t shown = 0;
      for (size_t c = 0; c < clusters.size(); ++c) {
        const bool drawn = std::any_of(sh->glyphs.begin(), sh->glyphs.end(), [&](const PlacedGlyph& g) {
          return g.cluster == clusters[c] && FaceProbe::inks(f, g);
        });
        shown += drawn;
      }
      EXPECT_EQ(shown, clusters.size());
    }
  }
}

// Latin text never opens a fallback face; a Chinese name opens the CJK one only.
TEST(Fallback, FacesAreOpenedOnlyWhenAStringNeedsThem) {
  const Face f = body();
  Canvas c(600, 80);
  c.text(f, ink, 0, 60, "Groceries · Café — $12");
  const FaceProbe::Impl& im = FaceProbe::impl(f);
  EXPECT_EQ(std::count(im.fallbackTried.begin(), im.fallbackTried.end(), true), 0);
  c.text(f, ink, 0, 60, "午餐");
  for (size_t k = 0; k < im.fallbackTried.size(); ++k) {
    EXPECT_EQ(im.fallbackTried[k], static_cast<int>(k) == fallbackFor(U'\u5348')) << k;
  }
}

// Every size of a font file shares one FreeType face (its tables are loaded
// once), and each size still measures
// and draws as its own: a face used after another size was last active comes
// out as one that never saw the other size.
TEST(Fallback, SizesShareOneFaceOfTheirFileAndKeepTheirOwnMetrics) {
  const std::string s = "Hamburg Tovarna 午餐";
  auto draw = [&](const Face& f) {
    Canvas c(700, 80);
    c.text(f, ink, 4, 60, s);
    return std::make_pair(f.Width(s), std::vector<uint8_t>(c.Pixels().begin(), c.Pixels().end()));
  };
  const Face first = face(RegularFontData(), 24);
  const Face again = face(RegularFontData(), 24);
  const auto alone = draw(first);
  const Face big = face(RegularFontData(), 48);
  const Face bold = face(BoldFontData(), 24);
  const auto bigDrawn = draw(big);
  draw(bold);
  EXPECT_EQ(draw(again), alone);  // again shapes and rasterises only now
  EXPECT_GT(bigDrawn.first, alone.first * 3 / 2);

  const FaceProbe::Impl &a = FaceProbe::impl(first), &b = FaceProbe::impl(big), &c = FaceProbe::impl(bold);
  EXPECT_EQ(a.primary.ft, b.primary.ft);
  EXPECT_NE(a.primary.ft, c.primary.ft);
  EXPECT_NE(a.primary.size, b.primary.size);
  const size_t cjk = static_cast<size_t>(fallbackFor(U'\u5348'));
  ASSERT_TRUE(a.fallbacks[cjk] && b.fallbacks[cjk]);
  EXPECT_EQ(a.fallbacks[cjk]->ft, b.fallbacks[cjk]->ft);

  // The fallback files are read, never mapped: a mapping would bring in the
  // 64 KiB around each glyph read, megabytes for a screen of CJK names.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    EXPECT_EQ(line.find(fallbackFaces()[cjk].regular), std::string::npos) << line;
  }
}

// Every fallback face the table names is found and covers its script, in
// both weights; bold faces take the bold files, or embolden the regular one
// of a face that has no bold.
TEST(Fallback, EveryFaceIsFoundAndCoversItsScript) {
  for (bool bold : {false, true}) {
    const Face f = face(bold ? BoldFontData() : RegularFontData(), 32);
    for (size_t k = 0; k < fallbackFaces().size(); ++k) {
      const FallbackFace& fb = fallbackFaces()[k];
      SCOPED_TRACE(std::string(fb.regular) + (bold ? " in bold" : ""));
      EXPECT_TRUE(fallbackFile(k, bold).found());
      // A script face serves its script's blocks; the symbols and emoji
      // faces are found by what they have.
      const auto& byCoverage = coverageFaces();
      const bool covering = std::find(byCoverage.begin(), byCoverage.end(), static_cast<int>(k)) != byCoverage.end();
      EXPECT_EQ(fallbackFor(fb.sample), covering ? -1 : static_cast<int>(k));
      std::string s;
      text::AppendUtf8(s, fb.sample);
      const auto sh = FaceProbe::shape(f, s);
      ASSERT_EQ(sh->glyphs.size(), 1u);
      EXPECT_EQ(sh->glyphs[0].font, k + 1);
      EXPECT_NE(sh->glyphs[0].index, 0u);
      const Font& font = *FaceProbe::impl(f).fallbacks[k];
      EXPECT_EQ((font.ft->style_flags & FT_STYLE_FLAG_BOLD) != 0, bold && fb.bold != nullptr);
      EXPECT_EQ(font.embolden, bold && fb.bold == nullptr && !fb.color);
      EXPECT_EQ(font.color, fb.color);
    }
  }
}

// The CJK face has one weight: bold text draws it thicker, on the same
// advances, from the one FreeType face both weights share.
TEST(Fallback, AFaceWithoutABoldWeightIsEmboldenedOnItsOwnAdvances) {
  const std::string s = "午餐식료품";
  const Face regular = face(RegularFontData(), 32), bold = face(BoldFontData(), 32);
  auto inkOf = [&](const Face& f) {
    Canvas c(400, 80);
    c.text(f, ink, 10, 60, s);
    size_t n = 0;
    for (size_t i = 0; i < c.Pixels().size(); i += 4) n += 255 - c.Pixels()[i];
    return n;
  };
  EXPECT_GT(inkOf(bold), inkOf(regular) * 6 / 5);
  const size_t cjk = static_cast<size_t>(fallbackFor(U'\u5348'));
  const Font &r = *FaceProbe::impl(regular).fallbacks[cjk], &b = *FaceProbe::impl(bold).fallbacks[cjk];
  EXPECT_EQ(r.ft, b.ft);
  const auto rs = FaceProbe::shape(regular, s), bs = FaceProbe::shape(bold, s);
  EXPECT_EQ(rs->advance, bs->advance);
}

}  // namespace
}  // namespace quorlin::draw
