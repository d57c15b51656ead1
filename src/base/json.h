// Reading JSON with the rules every file and record of the program shares:
//  - a document is one JSON value (an object where a record is expected);
//  - object keys match a field's name ignoring case, last occurrence wins;
//  - unknown keys are ignored; a missing key or null leaves the field as it was;
//  - integers are whole numbers within signed 64 bits (no fraction, no
//    exponent); numbers are any JSON number; texts and booleans must be of
//    their type. A value of the wrong type leaves its field as it was, the
//    other fields still apply, and the first such error is returned.
// Text that is not valid UTF-8 has its invalid bytes read as U+FFFD, and an
// escape of half a surrogate pair (\ud83d alone) reads as U+FFFD too.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorlin::json {

using Value = simdjson::dom::element;

// Parses documents; reuse one for many small documents (the values of the
// last Parse stay valid until the next call or the parser's end).
class Parser {
 public:
  Parser();
  ~Parser();
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;
  // Error: "invalid JSON: " + the parser's reason.
  Result<Value> Parse(std::string_view text);

 private:
  std::unique_ptr<simdjson::dom::parser> parser_;
  std::string scratch_;
};

// Field readers: OK and *out set for a value of the right type, OK and *out
// unchanged for null, an error naming `name` otherwise.
Status ReadText(Value v, std::string_view name, std::string* out);
Status ReadBool(Value v, std::string_view name, bool* out);
Status ReadInt(Value v, std::string_view name, int64_t* out);
Status ReadNumber(Value v, std::string_view name, double* out);
// An array of texts; null leaves *out unchanged and, when given, sets *wasNull.
Status ReadTextList(Value v, std::string_view name, std::vector<std::string>* out);

// True when a document key names the field `name` (ignoring case).
bool KeyMatches(std::string_view key, std::string_view name);

// Binds field names to destinations and applies an object to them.
class Fields {
 public:
  Fields& Text(std::string_view name, std::string* out);
  Fields& Bool(std::string_view name, bool* out);
  Fields& Int(std::string_view name, int64_t* out);
  Fields& Number(std::string_view name, double* out);
  Fields& TextList(std::string_view name, std::vector<std::string>* out);
  // decode gets the non-null value of the member.
  Fields& Custom(std::string_view name, std::function<Status(Value)> decode);

  // Applies every member of `object` in document order. Not an object:
  // an error and nothing changed. Otherwise the first field error, if any,
  // after all other members were applied.
  Status Decode(Value object) const;

 private:
  struct Binding {
    std::string name;
    std::function<Status(Value)> decode;
  };
  std::vector<Binding> bindings_;
};

}  // namespace quorlin::json
