// Writing JSON. The store files have a fixed byte layout (two-space indent,
// one member or element per line, "{}" and "[]" when empty, no final line
// break); tool output uses the compact form. Texts are escaped the standard
// way with <, > and & also as \u003c, \u003e, \u0026, U+2028 and U+2029 as
// \u2028 and \u2029, and invalid UTF-8 bytes as \ufffd. Numbers take the
// shortest form that reads back to the same double, in plain notation for
// magnitudes from 1e-6 up to 1e21 and with an exponent outside that range.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorlin::json {

// The quoted, escaped form of s.
std::string Quote(std::string_view s);
// The shortest text of x; an error for NaN and the infinities, which JSON
// cannot hold.
Result<std::string> FormatNumber(double x);

class Writer {
 public:
  explicit Writer(bool indent) : indent_(indent) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view s);
  void Number(double x);  // NaN or an infinity makes Finish fail
  void Int(int64_t x);
  void Bool(bool b);
  void Null();

  // The text written, or the first error (an unwritable number).
  Result<std::string> Finish();
  // The text written since the last Take, handed over and dropped from the
  // writer, which goes on where it stands (open containers stay open): a
  // long document can go out in pieces. The first error, as Finish.
  Result<std::string> Take();

 private:
  void beforeValue();
  void open(char c);
  void close(char c);

  bool indent_;
  std::string out_;
  std::vector<int> counts_;  // members written per open container
  bool afterKey_ = false;
  std::string error_;
};

}  // namespace quorlin::json
