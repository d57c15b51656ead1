// money: amounts as every screen writes them (fit is in fit.cpp).
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/draw/draw.h"

namespace quorlin::draw {

std::string money(double amount) {
  // Amounts that cannot be written as 64-bit cents (not a number, or beyond
  // about 92 quadrillion) print as 0 and the largest amount respectively
  // rather than as whatever the conversion happens to produce.
  double a = std::fabs(amount) * 100;
  int64_t cents = 0;
  if (std::isnan(a)) {
    cents = 0;
  } else if (a >= 9.2233720368547758e18) {
    cents = std::numeric_limits<int64_t>::max();
  } else {
    cents = std::llround(a);  // halves away from zero
  }

  std::string digits = std::to_string(cents / 100);
  std::string out = amount < 0 ? "-$" : "$";
  out.reserve(out.size() + digits.size() * 4 / 3 + 4);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  if (int rest = static_cast<int>(cents % 100); rest != 0) {
    out += '.';
    out += static_cast<char>('0' + rest / 10);
    out += static_cast<char>('0' + rest % 10);
  }
  return out;
}

}  // namespace quorlin::draw
