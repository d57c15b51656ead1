/*
 * Turns text and numbers into JSON and builds documents value by value into one string. Writer
 * keeps a count of written members per open container, which decides where commas, line breaks and
 * indentation go; the first unwritable number is remembered and reported by Finish or Take.
 */
#include "base/json_writer.h"

#include <charconv>
#include <cmath>

#include "base/unicode.h"

namespace quorlin::json {

std::string Quote(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&':
          out += "\\u00";
          out.push_back(hex[b >> 4]);
          out.push_back(hex[b & 15]);
          break;
        default:
          if (b < 0x20) {
            out += "\\u00";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
          } else {
            out.push_back(static_cast<char>(b));
          }
      }
      ++i;
      continue;
    }
    size_t n = 0;
    char32_t c = text::DecodeAt(s, i, &n);
    // A U+FFFD of length one can only stand for an invalid byte, since U+FFFD itself takes three
    // bytes and is copied through unchanged.
    if (c == 0xFFFD && n == 1) {
      out += "\\ufffd";
    } else if (c == 0x2028) {
      out += "\\u2028";
    } else if (c == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

Result<std::string> FormatNumber(double x) {
  if (std::isnan(x) || std::isinf(x)) return Fail("json: unsupported value: " + std::string(std::isnan(x) ? "NaN" : "Inf"));
  char buf[64];
  double a = std::fabs(x);
  // Fixed and scientific to_chars without a precision give the shortest text that reads back to x;
  // for example, 1e21 becomes 1e+21.
  bool plain = a == 0 || (a >= 1e-6 && a < 1e21);
  auto res = std::to_chars(buf, buf + sizeof buf, x,
                           plain ? std::chars_format::fixed : std::chars_format::scientific);
  std::string out(buf, res.ptr);
  if (!plain) {
    // Exponents are written without a leading zero: 1e-07 becomes 1e-7.
    size_t e = out.find('e');
    // Only a one-digit exponent after a zero is trimmed: 1e-07 gives 1e-7, while 1e+21 and 1e-100
    // stay unchanged.
    if (e != std::string::npos && e + 2 < out.size() && out[e + 2] == '0' && out.size() - e == 4) {
      out.erase(e + 2, 1);
    }
  }
  return out;
}

void Writer::beforeValue() {
  // A value right after its key stays on the key's line with no comma, because the key already
  // counted as the member.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // Top-level values get no separator; inside a container every value after the first gets a
  // comma, and with indent a new line.
  if (counts_.empty()) return;
  if (counts_.back()++ > 0) out_.push_back(',');
  if (indent_) {
    out_.push_back('\n');
    out_.append(2 * counts_.size(), ' ');
  }
}

void Writer::open(char c) {
  beforeValue();
  out_.push_back(c);
  counts_.push_back(0);
}

void Writer::close(char c) {
  bool any = counts_.back() > 0;
  counts_.pop_back();
  // Only a container that got something has its closer on a new line, so empty ones come out as {}
  // and [].
  if (indent_ && any) {
    out_.push_back('\n');
    out_.append(2 * counts_.size(), ' ');
  }
  out_.push_back(c);
}

void Writer::BeginObject() { open('{'); }
void Writer::EndObject() { close('}'); }
void Writer::BeginArray() { open('['); }
void Writer::EndArray() { close(']'); }

void Writer::Key(std::string_view key) {
  beforeValue();
  out_ += Quote(key);
  out_ += indent_ ? ": " : ":";
  afterKey_ = true;
}

void Writer::String(std::string_view s) {
  beforeValue();
  out_ += Quote(s);
}

void Writer::Number(double x) {
  beforeValue();
  auto text = FormatNumber(x);
  if (!text) {
    // Writing null keeps the document well formed, and only the first error is kept.
    if (error_.empty()) error_ = text.error().Text();
    out_ += "null";
    return;
  }
  out_ += *text;
}

void Writer::Int(int64_t x) {
  beforeValue();
  out_ += std::to_string(x);
}

void Writer::Bool(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void Writer::Null() {
  beforeValue();
  out_ += "null";
}

Result<std::string> Writer::Finish() {
  if (!error_.empty()) return Fail(error_);
  return std::move(out_);
}

// Swapping hands over the text while counts_ and afterKey_ stay, so the next value still gets its
// comma and indent.
Result<std::string> Writer::Take() {
  if (!error_.empty()) return Fail(error_);
  std::string piece;
  piece.swap(out_);
  return piece;
}

}  // namespace quorlin::json
