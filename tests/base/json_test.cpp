/*
 * Tests reading JSON into a struct through Parser and the Fields decoder, and writing it through
 * Writer and FormatNumber. The decode helper parses the text, then binds three keys to Config
 * fields. A field whose value has the wrong type, or is null, keeps its default while the decode
 * as a whole reports failure. Writer is driven call by call in document order and checked against
 * the exact text Finish returns.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json_writer.h"

namespace quorlin::json {
namespace {

struct Config {
  std::string url;
  std::string zone = "America/Toronto";
  int64_t minutes = 30;
};

Status decode(std::string_view text, Config* c) {
  Parser p;
  auto v = p.Parse(text);
  if (!v) return Fail(v.error());
  // Keys are matched ignoring case, so DROPBOX_URL still fills url.
  return Fields().Text("dropbox_url", &c->url).Text("timezone", &c->zone).Int("refresh_minutes", &c->minutes).Decode(*v);
}

TEST(JsonRead, KeysMatchIgnoringCaseAndBadFieldsKeepTheirDefault) {
  Config c;
  auto st = decode(R"({"DROPBOX_URL":"u","refresh_minutes":"10","timezone":null,"x":1})", &c);
  EXPECT_FALSE(st);
  EXPECT_EQ(c.url, "u");
  EXPECT_EQ(c.minutes, 30);
  EXPECT_EQ(c.zone, "America/Toronto");
}

TEST(JsonRead, IntegersRejectFractionsExponentsAndOverflow) {
  // 9223372036854775808 is one past the largest int64_t, so it must fail rather than wrap; 1.0
  // fails too, though its value is whole.
  for (const char* text : {R"({"refresh_minutes":1.5})", R"({"refresh_minutes":1e2})",
                           R"({"refresh_minutes":1.0})", R"({"refresh_minutes":9223372036854775808})"}) {
    Config c;
    EXPECT_FALSE(decode(text, &c)) << text;
    EXPECT_EQ(c.minutes, 30) << text;
  }
  Config c;
  EXPECT_TRUE(decode(R"({"refresh_minutes":-7})", &c));
  EXPECT_EQ(c.minutes, -7);
}

TEST(JsonRead, NonObjectsAndSyntaxErrorsFail) {
  for (const char* text : {"123", "[]", "{", "", "{\"a\":1,}"}) {
    Config c;
    EXPECT_FALSE(decode(text, &c)) << text;
  }
}

TEST(JsonRead, InvalidUtf8ReadsAsReplacementCharacter) {
  Config c;
  ASSERT_TRUE(decode("{\"dropbox_url\":\"a\xff\"}", &c));
  EXPECT_EQ(c.url, "a\xEF\xBF\xBD");
}

// A half of a surrogate pair (a phone cutting a note inside an emoji) reads
// as U+FFFD and the record is kept; pairs and escaped backslashes are left
// as they are.
TEST(JsonRead, LoneSurrogateEscapesReadAsReplacementCharacter) {
  const struct {
    const char* json;  // the text of dropbox_url
    const char* want;
  } cases[] = {
      {R"(note \ud83d)", "note \xEF\xBF\xBD"},
      {R"(\ude00 end)", "\xEF\xBF\xBD end"},
      {R"(\ud83d\ud83d\ude00)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"(\ud83dx\u00e9)", "\xEF\xBF\xBDx\xC3\xA9"},
      {R"(\\ud83d \ud83d)", "\\ud83d \xEF\xBF\xBD"},
      {R"(\ud83d\u0041)", "\xEF\xBF\xBD" "A"},
  };
  for (const auto& c : cases) {
    Config got;
    const std::string doc = std::string(R"({"timezone":"Z","dropbox_url":")") + c.json + R"("})";
    ASSERT_TRUE(decode(doc, &got)) << c.json;
    EXPECT_EQ(got.url, c.want) << c.json;
    EXPECT_EQ(got.zone, "Z") << c.json;
  }
  Config bad;
  // A bad escape still fails the decode, unlike a lone surrogate half.
  EXPECT_FALSE(decode(R"({"dropbox_url":"\ud83d\q"})", &bad));
}

TEST(JsonWrite, IndentedLayoutAndEscapes) {
  Writer w(true);
  w.BeginObject();
  w.Key("entries");
  w.BeginArray();
  w.BeginObject();
  w.Key("note");
  w.String("<a> & \"b\"\n\u2028\x01");
  w.Key("amount");
  w.Number(12.5);
  w.EndObject();
  w.EndArray();
  w.Key("categories");
  w.BeginObject();
  w.EndObject();
  w.Key("none");
  w.Null();
  w.EndObject();
  EXPECT_EQ(*w.Finish(),
            "{\n  \"entries\": [\n    {\n      \"note\": \"\\u003ca\\u003e \\u0026 \\\"b\\\"\\n\\u2028\\u0001\",\n"
            "      \"amount\": 12.5\n    }\n  ],\n  \"categories\": {},\n  \"none\": null\n}");
}

TEST(JsonWrite, NumbersInShortestForm) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {{100, "100"},         {12.5, "12.5"},   {0.1, "0.1"},       {1e20, "100000000000000000000"},
               {1e21, "1e+21"},      {1e-7, "1e-7"},   {0.000001, "0.000001"}, {-0.0, "-0"},
               {1234.567, "1234.567"}, {1.5e-10, "1.5e-10"}};
  // Plain digits hold up to 1e20 and exponent form starts at 1e21; small numbers switch to
  // exponent form below 0.000001. NaN has no JSON form, so it yields no text.
  for (const auto& c : cases) EXPECT_EQ(*FormatNumber(c.x), c.text);
  EXPECT_FALSE(FormatNumber(std::nan("")));
}

}  // namespace
}  // namespace quorlin::json
