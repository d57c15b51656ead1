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

TEST(Unicode, LowerAndDropLastChar) {
  EXPECT_EQ(Lower("Car MAINTENANCE Ä"), "car maintenance ä");
  EXPECT_EQ(DropLastChar("abé"), "ab");
  EXPECT_EQ(DropLastChar("a€"), "a");
  EXPECT_EQ(DropLastChar(""), "");
}

TEST(Unicode, QuoteEscapesLikeTheLogShowsNames) {
  EXPECT_EQ(Quote("Mars/Base"), "\"Mars/Base\"");
  EXPECT_EQ(Quote("a\"b\\\n"), "\"a\\\"b\\\\\\n\"");
}

}  // namespace
}  // namespace quorlin::text
