/*
 * Parses JSON text with simdjson and applies objects to program fields. Parse rewrites invalid
 * UTF-8 before parsing, and when a document fails on a string it retries once with lone surrogate
 * escapes mended; both rewrites live in scratch_. The Read functions convert one element and leave
 * the destination alone on null. Fields::Decode sends each object member to the first binding
 * whose name matches its key.
 */
#include "base/json.h"

#include "base/unicode.h"

namespace quorlin::json {

namespace sj = simdjson;
using sj::dom::element_type;

Parser::Parser() : parser_(std::make_unique<sj::dom::parser>()) {}
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape at s[i] (s[i] is the backslash), or -1.
int escapedUnit(std::string_view s, size_t i) {
  // Needs a backslash, u and four hex digits; anything shorter or different gives -1, which the
  // caller treats as no surrogate.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int d = hexDigit(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// text with every \uD800-\uDFFF escape that is not half of a pair (a high
// one followed at once by a low one) replaced by \uFFFD, as the JSON rules
// the phone's own reader follows decode it; false when there is none. A
// phone that cuts a note inside an emoji writes such a half, and the whole
// record would otherwise be lost.
bool replaceLoneSurrogates(std::string_view text, std::string* out) {
  bool changed = false;
  // Indices agree between text and *out because each replacement swaps six characters for six;
  // *out is copied from text only at the first change.
  for (size_t i = text.find('\\'); i != std::string_view::npos && i < text.size(); i = text.find('\\', i)) {
    const int unit = escapedUnit(text, i);
    // Stepping over the whole two-character escape means an escaped backslash followed by u and
    // four digits is never mistaken for a surrogate escape.
    if (unit < 0xD800 || unit > 0xDFFF) {
      i += 2;  // any other escape, \\ included, is two characters and maybe more
      continue;
    }
    // A high unit directly followed by a low escape is a valid pair, so both are skipped; a lone
    // low unit, or a high one followed by anything else, is replaced.
    if (unit <= 0xDBFF) {
      const int low = escapedUnit(text, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 12;
        continue;
      }
    }
    if (!changed) *out = std::string(text);
    changed = true;
    out->replace(i, 6, "\\uFFFD");
    i += 6;
  }
  return changed;
}

}  // namespace

Result<Value> Parser::Parse(std::string_view text) {
  // Invalid UTF-8 is rewritten into scratch_ and text then points there; the retry below copies it
  // into mended before scratch_ is overwritten.
  if (!sj::validate_utf8(text.data(), text.size())) {
    scratch_ = text::ToValidUtf8(text);
    text = scratch_;
  }
  Value root;
  auto err = parser_->parse(text.data(), text.size()).get(root);
  // Only a document that fails is searched for lone surrogates: the others
  // pay nothing.
  if (err == sj::STRING_ERROR) {
    std::string mended;
    // When nothing was replaced, the string error has another cause and the first error stands.
    if (replaceLoneSurrogates(text, &mended)) {
      scratch_ = std::move(mended);
      err = parser_->parse(scratch_.data(), scratch_.size()).get(root);
    }
  }
  if (err) return Fail(std::string("invalid JSON: ") + sj::error_message(err));
  return root;
}

namespace {

const char* typeName(Value v) {
  switch (v.type()) {
    case element_type::ARRAY: return "an array";
    case element_type::OBJECT: return "an object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return "a number";
    case element_type::STRING: return "a text";
    case element_type::BOOL: return "a boolean";
    case element_type::NULL_VALUE: return "null";
  }
  return "a value";
}

std::unexpected<Error> wrongType(Value v, std::string_view name, const char* want) {
  return Fail(std::string(name) + ": cannot read " + typeName(v) + " as " + want);
}

}  // namespace

Status ReadText(Value v, std::string_view name, std::string* out) {
  if (v.is_null()) return {};
  if (v.type() != element_type::STRING) return wrongType(v, name, "a text");
  *out = std::string(std::string_view(v));
  return {};
}

Status ReadBool(Value v, std::string_view name, bool* out) {
  if (v.is_null()) return {};
  if (v.type() != element_type::BOOL) return wrongType(v, name, "a boolean");
  *out = bool(v);
  return {};
}

// Only INT64 elements are accepted: 3.0 and 1e2 are doubles and are refused as the wrong type,
// while a UINT64, a whole number above the int64 range, gets a range error.
Status ReadInt(Value v, std::string_view name, int64_t* out) {
  if (v.is_null()) return {};
  if (v.type() == element_type::INT64) {
    *out = int64_t(v);
    return {};
  }
  if (v.type() == element_type::UINT64) return Fail(std::string(name) + ": number out of range");
  return wrongType(v, name, "an integer");
}

Status ReadNumber(Value v, std::string_view name, double* out) {
  if (v.is_null()) return {};
  switch (v.type()) {
    case element_type::INT64: *out = double(int64_t(v)); return {};
    case element_type::UINT64: *out = double(uint64_t(v)); return {};
    case element_type::DOUBLE: *out = double(v); return {};
    default: return wrongType(v, name, "a number");
  }
}

// Items go into a separate list so *out stays untouched when one has the wrong type; a null item
// becomes an empty text.
Status ReadTextList(Value v, std::string_view name, std::vector<std::string>* out) {
  if (v.is_null()) return {};
  if (v.type() != element_type::ARRAY) return wrongType(v, name, "a list of texts");
  std::vector<std::string> list;
  for (Value item : sj::dom::array(v)) {
    if (item.is_null()) {
      list.emplace_back();
      continue;
    }
    if (item.type() != element_type::STRING) return wrongType(item, name, "a text");
    list.emplace_back(std::string_view(item));
  }
  *out = std::move(list);
  return {};
}

bool KeyMatches(std::string_view key, std::string_view name) {
  return key == name || text::EqualFold(key, name);
}

// Each lambda owns a copy of the name for its error texts; out is a raw pointer that must stay
// valid until Decode runs.
Fields& Fields::Text(std::string_view name, std::string* out) {
  return Custom(name, [n = std::string(name), out](Value v) { return ReadText(v, n, out); });
}
Fields& Fields::Bool(std::string_view name, bool* out) {
  return Custom(name, [n = std::string(name), out](Value v) { return ReadBool(v, n, out); });
}
Fields& Fields::Int(std::string_view name, int64_t* out) {
  return Custom(name, [n = std::string(name), out](Value v) { return ReadInt(v, n, out); });
}
Fields& Fields::Number(std::string_view name, double* out) {
  return Custom(name, [n = std::string(name), out](Value v) { return ReadNumber(v, n, out); });
}
Fields& Fields::TextList(std::string_view name, std::vector<std::string>* out) {
  return Custom(name, [n = std::string(name), out](Value v) { return ReadTextList(v, n, out); });
}
Fields& Fields::Custom(std::string_view name, std::function<Status(Value)> decode) {
  bindings_.push_back({std::string(name), std::move(decode)});
  return *this;
}

Status Fields::Decode(Value object) const {
  if (object.type() != element_type::OBJECT) {
    return Fail(std::string("cannot read ") + typeName(object) + " as an object");
  }
  // first starts as success and keeps only the earliest error, while later members are still
  // applied.
  Status first;
  for (auto field : sj::dom::object(object)) {
    if (field.value.is_null()) continue;
    for (const auto& b : bindings_) {
      // A repeated key is applied each time in document order, so the last occurrence stays; a key
      // matching no binding is ignored, and only the first matching binding is tried.
      if (!KeyMatches(field.key, b.name)) continue;
      auto st = b.decode(field.value);
      if (!st && first) first = st;
      break;
    }
  }
  return first;
}

}  // namespace quorlin::json
