// money, fit and the layout table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/draw/draw.h"
#include "base/device.h"
#include "base/unicode.h"

namespace quorlin::draw {
namespace {

TEST(Money, FormatsDollarsWithSeparatorsAndCentsOnlyWhenNeeded) {
  struct Case {
    double amount;
    const char* want;
  } cases[] = {
      {0, "$0"},
      {0.5, "$0.50"},
      {1000, "$1,000"},
      {999.999, "$1,000"},
      {-1234567.891, "-$1,234,567.89"},
      {12.3, "$12.30"},
      {1234.5, "$1,234.50"},
      {100, "$100"},
      {999, "$999"},
      {123456, "$123,456"},
      {1000000, "$1,000,000"},
      {0.07, "$0.07"},
      {0.125, "$0.13"},        // halves away from zero
      {-0.125, "-$0.13"},
      {-5, "-$5"},
      {-0.004, "-$0"},         // the sign comes from the amount, not the cents
      {-0.0, "$0"},
      {std::numeric_limits<double>::quiet_NaN(), "$0"},
      {std::numeric_limits<double>::infinity(), "$92,233,720,368,547,758.07"},
      {-std::numeric_limits<double>::infinity(), "-$92,233,720,368,547,758.07"},
  };
  for (const Case& c : cases) EXPECT_EQ(money(c.amount), c.want) << c.amount;
}

// Amounts whose cents a double product cannot hold exactly print their own
// digits: no invented cents from 2^53 cents up, no largest 64-bit number
// beyond that.
TEST(Money, AmountsBeyondExactCentsPrintTheirOwnDigits) {
  struct Case {
    double amount;
    const char* want;
  } cases[] = {
      {1e20, "$100,000,000,000,000,000,000"},
      {-1e20, "-$100,000,000,000,000,000,000"},
      {1.5e25, "$15,000,000,000,000,000,000,000,000"},
      {92233720368547758.07, "$92,233,720,368,547,760"},  // the nearest double has no cents
      {900719925474099, "$900,719,925,474,099"},
      {90071992547409.99, "$90,071,992,547,409.98"},  // the shortest form of the nearest double
      {-123456789012345.5, "-$123,456,789,012,345.50"},
      {9007199254740.99, "$9,007,199,254,740.99"},  // just below: cents as always
  };
  for (const Case& c : cases) EXPECT_EQ(money(c.amount), c.want) << c.want;
  // The longest amount of all keeps every one of its 309 digits.
  const std::string most = money(std::numeric_limits<double>::max());
  EXPECT_TRUE(most.starts_with("$179,769,313,486,231,570,000,")) << most;
  EXPECT_EQ(most.size(), 1 + 309 + 102u);
}

class FitTest : public ::testing::Test {
 protected:
  FitTest() : body(face(RegularFontData(), 40)) {}
  Face body;
};

TEST_F(FitTest, ShortensWithDotsToTheLongestPrefixThatFits) {
  const int whole = body.Width("Groceries and more");
  const int nine = body.Width("Groceries...");
  const int ten = body.Width("Groceries a...");
  ASSERT_LT(nine, ten);
  const int dotsOnly = body.Width("...");
  struct Case {
    const char* s;
    int max;
    const char* want;
  } cases[] = {
      {"Groceries and more", whole, "Groceries and more"},
      {"Groceries and more", whole + 50, "Groceries and more"},
      {"Groceries and more", ten - 1, "Groceries..."},  // "Groceries " loses its space
      {"Groceries and more", nine, "Groceries..."},
      {"Groceries and more", ten, "Groceries a..."},
      {"Rent  ", body.Width("Rent  "), "Rent  "},       // fits: trailing spaces stay
      {"Groceries", body.Width("G...") - 1, ""},        // not even one character and the dots
      {"W", body.Width("W") - 1, ""},                   // one character that does not fit
      {"", 0, ""},
      {"", -1, ""},
      {"AB", 0, ""},
      {"   x", body.Width("   x") - 1, "..."},           // only spaces before the cut
  };
  for (const Case& c : cases) EXPECT_EQ(fit(body, c.s, c.max), c.want) << c.s << " max " << c.max;
  EXPECT_LE(dotsOnly, body.Width("   x") - 1);
}

// The candidates are measured incrementally; every result must be exactly what
// measuring each candidate whole, in order, would choose.
std::string fitByDefinition(const Face& f, std::string_view s, int max) {
  if (f.Width(s) <= max) return std::string(s);
  std::vector<size_t> ends;  // byte offset after each character
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    text::DecodeAt(s, i, &n);
    i += n;
    ends.push_back(i);
  }
  for (size_t n = ends.size() - 1; n >= 1 && ends.size() > 1; --n) {
    std::string cand(s.substr(0, ends[n - 1]));
    while (!cand.empty() && cand.back() == ' ') cand.pop_back();
    cand += "...";
    if (f.Width(cand) <= max) return cand;
  }
  return {};
}

TEST_F(FitTest, AgreesWithMeasuringEveryCandidateWhole) {
  Face bold = face(BoldFontData(), 25);
  const char* samples[] = {
      "Transfer to savings account", "Café · crème brûlée — 2 pax", "AVAVAVA To Ty Wa",
      "a  b   c    d", "\xff\xfe broken bytes", "ÄÖÜ ÅÆØ ĀĒĪ", "x",
  };
  for (const Face* f : {&body, &bold}) {
    for (const char* s : samples) {
      for (int max = -1; max <= f->Width(s) + 1; ++max) {
        std::string got = fit(*f, s, max);
        ASSERT_EQ(got, fitByDefinition(*f, s, max)) << s << " max " << max;
        if (!got.empty()) {
          ASSERT_LE(f->Width(got), max);
        }
        ASSERT_TRUE(text::ValidUtf8(got) || !text::ValidUtf8(s)) << "split a character: " << got;
      }
    }
  }
}

TEST_F(FitTest, FitEndKeepsTheLongestTailBehindTheDots) {
  const int whole = body.Width("Groceries and more");
  const int more = body.Width("...more");
  const int andMore = body.Width("...and more");
  ASSERT_LT(more, andMore);
  struct Case {
    const char* s;
    int max;
    const char* want;
  } cases[] = {
      {"Groceries and more", whole, "Groceries and more"},
      {"Groceries and more", andMore, "...and more"},
      {"Groceries and more", andMore - 1, "...nd more"},
      {"Groceries and more", more, "...more"},         // " more" loses its space
      {"  Rent", body.Width("  Rent"), "  Rent"},      // fits: leading spaces stay
      {"Groceries", body.Width("...s") - 1, ""},       // not even the dots and one character
      {"W", body.Width("W") - 1, ""},
      {"", -1, ""},
      {"x   ", body.Width("x   ") - 1, "..."},         // only spaces after the cut
      {"caf\u00e9 cr\u00e8me", body.Width("...cr\u00e8me"), "...cr\u00e8me"},  // whole characters
  };
  for (const Case& c : cases) EXPECT_EQ(fitEnd(body, c.s, c.max), c.want) << c.s << " max " << c.max;

  // Every result is the dots and a tail of the text that fits, and the tail
  // one more character (besides spaces) long would not.
  const std::string typed = "Lunch with the team at the harbour caf\u00e9_";
  for (int max = body.Width("...\u00e9_"); max < body.Width(typed); max += 7) {
    const std::string got = fitEnd(body, typed, max);
    ASSERT_LE(body.Width(got), max);
    ASSERT_TRUE(got.starts_with("...")) << got;
    const std::string tail = got.substr(3);
    ASSERT_TRUE(typed.ends_with(tail)) << got;
    std::string_view before = std::string_view(typed).substr(0, typed.size() - tail.size());
    while (before.ends_with(' ')) before.remove_suffix(1);
    const std::string next = "..." + typed.substr(text::DropLastChar(before).size());
    ASSERT_GT(body.Width(next), max) << got;
  }
}

class DeviceTest : public ::testing::Test {
 protected:
  ~DeviceTest() override { SetDevice("pp"); }
};

std::array<int, 26> fields(const Layout& l) {
  static_assert(sizeof(Layout) == 26 * sizeof(int));
  std::array<int, 26> a;
  std::memcpy(a.data(), &l, sizeof l);
  return a;
}

TEST_F(DeviceTest, LayoutTableFollowsTheProfile) {
  SetDevice("pp");
  Layout n = g();
  EXPECT_EQ(n.acctY, 0);
  EXPECT_EQ(n.acctH, 0);
  EXPECT_EQ(fields(n), (std::array<int, 26>{104, 44, 84, 250, 166, 190, 222, 96, 96, 170, 150, 0, 0,
                                            344, 372, 130, 190, 68, 6, 330, 74, 130, 300, 84, 100,
                                            200}));
  SetDevice("move");
  Layout c = g();
  EXPECT_EQ(c.acctY, 262);
  EXPECT_EQ(c.acctH, 64);
  EXPECT_EQ(c.catRows, 5);
  EXPECT_EQ(fields(c), (std::array<int, 26>{76, 24, 70, 180, 132, 150, 170, 76, 76, 130, 104, 262,
                                            64, 346, 366, 104, 140, 54, 5, 250, 92, 108, 190, 70,
                                            70, 150}));
}

TEST_F(DeviceTest, FontsAndCanvasFollowTheProfile) {
  struct Case {
    const char* device;
    int w, h;
    double sizes[8];
    bool bold[8];
  } cases[] = {
      {"pp", 1620, 2160, {76, 60, 52, 38, 40, 40, 32, 32}, {1, 1, 1, 1, 0, 1, 0, 1}},
      {"move", 954, 1696, {48, 40, 42, 29, 32, 32, 25, 25}, {1, 1, 1, 1, 0, 1, 0, 1}},
  };
  const std::string sample = "Groceries 1,234.50 WMmw";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    SetDevice(c.device);
    Canvas canvas;
    EXPECT_EQ(canvas.W(), c.w);
    EXPECT_EQ(canvas.H(), c.h);
    EXPECT_EQ(canvas.Pixels().size(), size_t(c.w) * c.h * 4);
    Fonts fonts = loadFonts();
    const Face* all[8] = {&fonts.huge, &fonts.big,  &fonts.title, &fonts.head,
                          &fonts.body, &fonts.bodyB, &fonts.small, &fonts.smallB};
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(all[i]->Size(), c.sizes[i]) << i;
      Face want = face(c.bold[i] ? BoldFontData() : RegularFontData(), c.sizes[i]);
      EXPECT_EQ(all[i]->Width(sample), want.Width(sample)) << i;
    }
    // Bold is wider than regular at the same size, so the check above tells them apart.
    EXPECT_GT(fonts.bodyB.Width(sample), fonts.body.Width(sample));
  }
}

}  // namespace
}  // namespace quorlin::draw
