// Text helpers with the meanings the program's rules use everywhere:
//  - "trimmed": white space (Unicode White_Space: ASCII space, \t \n \v \f \r,
//    U+0085, U+00A0 and the Unicode space separators) removed at both ends;
//  - "ignoring case": equal under Unicode simple case folding (A ~ a, Ä ~ ä);
//  - "lower-cased": each code point mapped by Unicode lower-casing.
// Texts are UTF-8. Bytes that are not valid UTF-8 are never white space, fold
// only to themselves and are kept as they are by Lower.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::text {

std::string_view Trim(std::string_view s);
bool IsSpace(char32_t c);

// Equal ignoring case (simple case folding, code point by code point).
bool EqualFold(std::string_view a, std::string_view b);

// s in canonical composition (NFC): "e" + U+0301 becomes "é". Text that is
// not valid UTF-8 comes back as it is.
std::string NFC(std::string_view s);
// The tablet's own lists compare names this way: equal ignoring case once
// both are in NFC, so a name typed with a combining accent and one typed
// precomposed are the same name.
bool SameName(std::string_view a, std::string_view b);

// Unicode lower-casing of every code point.
std::string Lower(std::string_view s);
// Unicode upper-casing of one code point (for the keyboard's shift).
char32_t Upper(char32_t c);

// The form in which texts are compared when searching: full Unicode case
// folding, canonical decomposition, and the combining marks dropped, so
// "CAFÉ", "Café" and "cafe\u0301" all become "cafe" (and "Straße"
// "strasse"). Invalid bytes are read as U+FFFD first.
std::string FoldForSearch(std::string_view s);

// Decodes the code point at s[i]; sets *size to its byte length (1 for an
// invalid byte, which decodes as U+FFFD).
char32_t DecodeAt(std::string_view s, size_t i, size_t* size);
void AppendUtf8(std::string& out, char32_t c);
// The code points of s (invalid bytes as U+FFFD, one per byte).
std::vector<char32_t> CodePoints(std::string_view s);
// s without its last character (a whole UTF-8 sequence; one byte when the
// tail is not valid UTF-8). Empty stays empty.
std::string_view DropLastChar(std::string_view s);
// True when s is valid UTF-8.
bool ValidUtf8(std::string_view s);
// s with every invalid byte replaced by U+FFFD.
std::string ToValidUtf8(std::string_view s);

}  // namespace quorlin::text

namespace quorlin::text {
// s in double quotes with Go-style escapes (\" \\ \n \t, \xNN for other
// control and invalid bytes, \uNNNN or \UNNNNNNNN for every other character
// that is not a letter, mark, number, punctuation, symbol or the ASCII space,
// such as U+0085, U+00A0, U+200B, U+2028 and U+2029): how log lines show a
// name (%q), always on one line.
std::string Quote(std::string_view s);
}  // namespace quorlin::text
