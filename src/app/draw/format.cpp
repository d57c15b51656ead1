// money: amounts as every screen writes them (fit is in fit.cpp).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include "app/draw/draw.h"

namespace quorlin::draw {

namespace {

// Dollars and cents of |amount| written with the digits of its shortest
// decimal form, the one entries.json holds. Used from 2^53 cents up, where
// neighbouring doubles lie more than a cent apart, so that form never has
// more than two decimals and nothing is left to round.
std::pair<std::string, int> ownDigits(double amount) {
  // The shortest scientific form, "d.ddde+XX", spelled out in full: the
  // exact binary value would show digits nobody typed.
  std::array<char, 32> buf;
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(amount), std::chars_format::scientific);
  const std::string_view s(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
  const size_t e = s.find('e');
  std::string mantissa;
  for (char c : s.substr(0, e)) {
    if (c != '.') mantissa += c;
  }
  int exp = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
  const size_t whole = static_cast<size_t>(exp) + 1;  // digits before the point; exp >= 13 here
  std::string frac = whole < mantissa.size() ? mantissa.substr(whole) : "";
  mantissa.resize(whole, '0');
  frac.resize(2, '0');
  return {mantissa, (frac[0] - '0') * 10 + (frac[1] - '0')};
}

}  // namespace

std::string money(double amount) {
  const double a = std::fabs(amount) * 100;
  std::string digits;
  int rest = 0;
  if (std::isnan(amount)) {
    digits = "0";
  } else if (std::isinf(amount)) {
    // No digits of its own: the largest 64-bit cents, as before.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    digits = std::to_string(kMax / 100);
    rest = static_cast<int>(kMax % 100);
  } else if (a < 0x1p53) {
    const int64_t cents = std::llround(a);  // halves away from zero
    digits = std::to_string(cents / 100);
    rest = static_cast<int>(cents % 100);
  } else {
    // From here on the product is itself rounded to steps of 2 cents or
    // more, and past 64 bits it no longer converts: it would invent cents,
    // or print the largest integer, instead of the amount.
    std::tie(digits, rest) = ownDigits(amount);
  }

  std::string out = amount < 0 ? "-$" : "$";
  out.reserve(out.size() + digits.size() * 4 / 3 + 4);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  if (rest != 0) {
    out += '.';
    out += static_cast<char>('0' + rest / 10);
    out += static_cast<char>('0' + rest % 10);
  }
  return out;
}

}  // namespace quorlin::draw
