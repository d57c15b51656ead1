#include "base/unicode.h"

#include <gtest/gtest.h>

namespace quorlin::text {
namespace {

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(Trim("  a b \t\n"), "a b");
  EXPECT_EQ(Trim("\u00a0\u3000x\u2009"), "x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xff "), "\xff");  // an invalid byte is not space
}

TEST(Unicode, EqualFoldUsesSimpleCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Groceries", "groceries", true}, {"ÄPFEL", "äpfel", true}, {"k", "\u212a", true},  // Kelvin sign
      {"σ", "Σ", true},  {"Food", "Food ", false}, {"straße", "STRASSE", false},  // no full folding
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Unicode, NFCComposesAndSameNameFoldsAfterIt) {
  EXPECT_EQ(NFC("Cafe\u0301"), "Caf\u00e9");
  EXPECT_EQ(NFC("\u1100\u1161"), "\uAC00");   // Hangul jamo
  EXPECT_EQ(NFC("a\xff\u0301"), "a\xff\u0301");  // invalid UTF-8 kept
  EXPECT_TRUE(SameName("CAFE\u0301", "caf\u00e9"));
  EXPECT_FALSE(SameName("Cafe", "Caf\u00e9"));
}

TEST(Unicode, LowerAndDropLastChar) {
  EXPECT_EQ(Lower("Car MAINTENANCE Ä"), "car maintenance ä");
  EXPECT_EQ(DropLastChar("abé"), "ab");
  EXPECT_EQ(DropLastChar("a€"), "a");
  EXPECT_EQ(DropLastChar(""), "");
}

TEST(Unicode, FoldForSearchIgnoresCaseAndAccents) {
  struct Case {
    const char* in;
    const char* folded;
  } cases[] = {
      {"Café", "cafe"},           {"CAFÉ", "cafe"},      {"cafe\u0301", "cafe"},  // combining acute
      {"Straße", "strasse"},      {"ÅNGSTRÖM", "angstrom"}, {"Weekly shop", "weekly shop"},
      {"Σίσυφος", "σισυφοσ"},     {"食料品", "食料品"},     {"", ""},
      {"a\xff" "b", "a\ufffdb"},  // an invalid byte reads as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(FoldForSearch(c.in), c.folded) << c.in;
}

TEST(Unicode, QuoteEscapesLikeTheLogShowsNames) {
  EXPECT_EQ(Quote("Mars/Base"), "\"Mars/Base\"");
  EXPECT_EQ(Quote("a\"b\\\n"), "\"a\\\"b\\\\\\n\"");
}

// A name from a flag or a file must never split or reorder a log line:
// separators, format and control characters are escaped, while letters of
// any script, marks, symbols and the replacement character stay as they are.
TEST(Unicode, QuoteKeepsEveryNameOnOneVisibleLine) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"a\u2028b", R"("a\u2028b")"},          // line separator
      {"a\u2029b", R"("a\u2029b")"},          // paragraph separator
      {"a\u0085b", R"("a\u0085b")"},          // next line
      {"\u00a0x", R"("\u00a0x")"},            // no-break space
      {"x\u200b", R"("x\u200b")"},            // zero width space
      {"\u202eevil", R"("\u202eevil")"},      // right-to-left override
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // a tag character, beyond 16 bits
      {"\x7f\xff", R"("\x7f\xff")"},         // DEL and an invalid byte
      {"Zürich Cafe\u0301 東京 ∞ \ufffd", "\"Zürich Cafe\u0301 東京 ∞ \ufffd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace quorlin::text
