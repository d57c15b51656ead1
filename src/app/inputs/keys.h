// The fixed tables behind the on-screen keyboard and the category
// suggestions, and what one key tap does to the text being typed. Internal to
// the App: the keyboard draws from these tables, and the tests read them.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/app.h"

namespace quorlin::app {

// Typing stops growing a text at this many bytes; DEL and DONE still work.
inline constexpr size_t kMaxTypedBytes = 60;

// The key rows, top to bottom, each left to right.
inline constexpr std::string_view kKeyRow1[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
inline constexpr std::string_view kKeyRow2[] = {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"};
inline constexpr std::string_view kKeyRow3[] = {"a", "s", "d", "f", "g", "h", "j", "k", "l", "'"};
inline constexpr std::string_view kKeyRow4[] = {"SHIFT", "z", "x", "c", "v", "b", "n", "m", "DEL"};
inline constexpr std::string_view kKeyRow5[] = {"&", "-", ".", ",", "SPACE", "DONE"};
inline constexpr std::array<std::span<const std::string_view>, 5> kKeyRows{
    kKeyRow1, kKeyRow2, kKeyRow3, kKeyRow4, kKeyRow5};

// A key's share of its row's width in percent (10 for the letter keys).
int keyShare(std::string_view label);

// The built-in category names offered as suggestions for one kind: the
// default categories of that kind first, then the names only ever suggested.
std::span<const std::string> suggestionList(bool income);

// One tap on the key `label` against kb: DONE hands the trimmed text to
// onDone, SHIFT flips the shift, SPACE and the character keys append (up to
// kMaxTypedBytes; shift upper-cases one character and is used up), DEL drops
// the last whole UTF-8 character. onChange (may be empty) runs after every
// change of kb.text; onDone (may be empty) never changes kb itself.
void typeKey(kbState& kb, std::string_view label, const std::function<void()>& onChange,
             const std::function<void(const std::string&)>& onDone);

}  // namespace quorlin::app
