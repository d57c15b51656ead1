/*
 * Implements the UTF-8 helpers on top of utf8proc, scanning one code point at a time through
 * DecodeAt. An invalid byte comes back as U+FFFD with size 1, and callers tell it from a real
 * U+FFFD, which is three bytes, by that size; they then keep, skip or escape the byte rather than
 * fold it. Names compare in NFC, folded code point by code point. Search keys are decomposed,
 * fully case-folded and stripped of marks.
 */
#include "base/unicode.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

namespace quorlin::text {

// Anything but a positive byte count is reported as one invalid byte, so every caller's loop still
// advances.
char32_t DecodeAt(std::string_view s, size_t i, size_t* size) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0 || cp < 0) {
    *size = 1;
    return 0xFFFD;
  }
  *size = static_cast<size_t>(n);
  return static_cast<char32_t>(cp);
}

void AppendUtf8(std::string& out, char32_t c) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// The switch lists the scattered White_Space code points, and the default covers the run U+2000 to
// U+200A. U+200B lies outside that run and is not space.
bool IsSpace(char32_t c) {
  switch (c) {
    case U' ': case U'\t': case U'\n': case U'\v': case U'\f': case U'\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// True when a valid, non-replacement-from-error code point of white space
// starts at i (invalid bytes are never space).
bool spaceAt(std::string_view s, size_t i, size_t* size) {
  char32_t c = DecodeAt(s, i, size);
  if (c == 0xFFFD && *size == 1) return false;
  return IsSpace(c);
}

char32_t fold(char32_t c) {
  // Simple case folding: upper then lower maps every member of a case orbit
  // (k, K, KELVIN SIGN; s, S, LONG S; σ, ς, Σ) to one representative.
  auto up = utf8proc_toupper(static_cast<utf8proc_int32_t>(c));
  return static_cast<char32_t>(utf8proc_tolower(up));
}

}  // namespace

std::string_view Trim(std::string_view s) {
  size_t start = 0, n = 0;
  while (start < s.size() && spaceAt(s, start, &n)) start += n;
  s.remove_prefix(start);
  // Walk back over whole code points from the end.
  size_t end = s.size();
  while (end > 0) {
    // This steps back over at most three continuation bytes to where the last sequence can start.
    // That sequence must end exactly at end, or the tail is broken and is not space. For "a"
    // followed by U+3000 (three bytes), end = 4 and begin moves 3, 2, 1. The decode at 1 has size
    // 3 and 1 + 3 = 4, so the result is "a".
    size_t begin = end - 1;
    while (begin > 0 && end - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
    size_t size = 0;
    if (!spaceAt(s, begin, &size) || begin + size != end) break;
    end = begin;
  }
  return s.substr(0, end);
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  // The two texts are walked in step, so they may differ in byte length (the Kelvin sign against
  // k), and both must be used up at the end. The folding is one-to-one, so ß never equals ss here,
  // unlike in FoldForSearch.
  while (i < a.size() && j < b.size()) {
    size_t na = 0, nb = 0;
    char32_t ca = DecodeAt(a, i, &na), cb = DecodeAt(b, j, &nb);
    bool badA = ca == 0xFFFD && na == 1, badB = cb == 0xFFFD && nb == 1;
    if (badA || badB) {
      if (!(badA && badB && a[i] == b[j])) return false;
    } else if (ca != cb && fold(ca) != fold(cb)) {
      return false;
    }
    i += na;
    j += nb;
  }
  return i == a.size() && j == b.size();
}

std::string NFC(std::string_view s) {
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(s);
  }
  utf8proc_uint8_t* out = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(s.size()), &out,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) return std::string(s);  // not valid UTF-8: kept as it is
  std::string composed(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  std::free(out);
  return composed;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Equal bytes skip normalising; otherwise "e" + U+0301 and "É" compose to "é" and "É", which
  // then fold equal.
  return EqualFold(NFC(a), NFC(b));
}

std::string Lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t c = DecodeAt(s, i, &n);
    // Invalid bytes are copied untouched. ASCII capitals gain 32 ('A' 65 becomes 'a' 97). Other
    // code points take utf8proc's one-to-one lower-case mapping.
    if (c == 0xFFFD && n == 1) {
      out.push_back(s[i]);
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    } else {
      AppendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
    i += n;
  }
  return out;
}

std::string FoldForSearch(std::string_view s) {
  // Plain ASCII needs only its capitals lowered, and most texts are ASCII.
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return Lower(s);
  // utf8proc_map rejects invalid UTF-8 as a whole, so each bad byte becomes U+FFFD first and
  // cannot leave the text unfolded.
  const std::string valid = ToValidUtf8(s);
  utf8proc_uint8_t* out = nullptr;
  const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                              static_cast<utf8proc_ssize_t>(valid.size()), &out,
                              static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD |
                                                             UTF8PROC_STRIPMARK));
  if (n < 0) {
    // Only running out of memory is left once the text is valid; lowering
    // still finds what differs by case alone.
    std::free(out);
    return Lower(valid);
  }
  std::string folded(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  std::free(out);
  return folded;
}

char32_t Upper(char32_t c) {
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

std::vector<char32_t> CodePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    out.push_back(DecodeAt(s, i, &n));
    i += n;
  }
  return out;
}

std::string_view DropLastChar(std::string_view s) {
  if (s.empty()) return s;
  size_t begin = s.size() - 1;
  while (begin > 0 && s.size() - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
  size_t n = 0;
  char32_t c = DecodeAt(s, begin, &n);
  // If the last sequence is invalid or stops short of the end, only one byte goes. For "a"
  // followed by the first two bytes of U+3000, the decode at 1 is one invalid byte, and 1 + 1 is
  // not 3, so one byte is dropped.
  if (begin + n != s.size() || (c == 0xFFFD && n == 1)) return s.substr(0, s.size() - 1);
  return s.substr(0, begin);
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // ASCII bytes are valid alone and skip the decoder. A real three-byte U+FFFD is valid; only a
    // one-byte replacement is not.
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    char32_t c = DecodeAt(s, i, &n);
    if (c == 0xFFFD && n == 1) return false;
    i += n;
  }
  return true;
}

std::string ToValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t c = DecodeAt(s, i, &n);
    // The three bytes are U+FFFD in UTF-8. Each invalid byte gets its own, so two bad bytes give
    // two replacement characters.
    if (c == 0xFFFD && n == 1) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace quorlin::text

namespace quorlin::text {
namespace {

// Letters, marks, numbers, punctuation, symbols and the ASCII space: what a
// log line may show as it is. Separators such as U+2028, U+2029 and U+0085
// would break the line in some readers; format and control characters would
// hide or reorder what follows.
bool printable(char32_t c) {
  if (c == U' ') return true;
  const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  // utf8proc numbers its categories so that letters, marks, numbers, punctuation and symbols run
  // from Lu to So. Separators, controls, format, surrogate, private-use and unassigned code points
  // fall outside that run.
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO;
}

}  // namespace

std::string Quote(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    char32_t c = DecodeAt(s, i, &n);
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (n > 1 && !printable(c)) {
      const auto code = static_cast<uint32_t>(c);
      out += c > 0xFFFF ? fmt::format("\\U{:08x}", code) : fmt::format("\\u{:04x}", code);
      i += n;
      continue;
    }
    // Here only single bytes remain to escape: an invalid byte, an ASCII control or DEL. Each is
    // escaped by name when it has one, otherwise as \x plus two lower-case hex digits, so a stray
    // 0xFF shows as \xff.
    if ((c == 0xFFFD && n == 1) || b < 0x20 || b == 0x7F) {
      switch (b) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          out += "\\x";
          out.push_back(hex[b >> 4]);
          out.push_back(hex[b & 15]);
      }
      i += 1;
      continue;
    }
    if (c == '"' || c == '\\') out.push_back('\\');
    out.append(s.substr(i, n));
    i += n;
  }
  out.push_back('"');
  return out;
}
}  // namespace quorlin::text
