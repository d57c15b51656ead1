// The two text utilities every screen uses: fit and money.
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/draw/face_impl.h"

namespace quorlin::draw {

std::string fit(const Face& f, std::string_view s, int max) {
  if (f.Width(s) <= max) return std::string(s);
  const Face::Impl* im = f.impl_.get();
  if (im == nullptr) return std::string(s);  // an empty face measures everything as 0

  // Measuring each candidate from scratch costs a pass over the string per
  // character; instead keep the advance of every prefix and add the dots.
  // The sums are the same ones Width makes, so the result is identical.
  struct Char {
    size_t end;        // byte offset just past this character
    uint32_t glyph;
    int32_t advance;   // of the prefix up to and including this character
    bool space;
  };
  std::vector<Char> chars;
  int32_t dots = 0;
  uint32_t dot = 0;
  {
    std::lock_guard lock(im->mu);
    int32_t total = 0;
    for (size_t i = 0; i < s.size();) {
      char32_t c = nextCodePoint(s, &i);
      uint32_t gi = im->indexOf(c);
      if (!chars.empty()) total += im->kern(chars.back().glyph, gi);
      total += im->glyph(gi).advance;
      chars.push_back({i, gi, total, c == U' '});
    }
    if (chars.size() < 2) return {};
    dot = im->indexOf(U'.');
    dots = im->advance("...");
    for (size_t n = chars.size() - 1; n >= 1; --n) {
      size_t m = n;  // characters kept once trailing spaces are stripped
      while (m > 0 && chars[m - 1].space) --m;
      int32_t w = dots;
      if (m > 0) w += chars[m - 1].advance + im->kern(chars[m - 1].glyph, dot);
      if (((w + 63) >> 6) <= max) {
        std::string out(s.substr(0, m > 0 ? chars[m - 1].end : 0));
        out += "...";
        return out;
      }
    }
  }
  return {};
}

std::string fitEnd(const Face& f, std::string_view s, int max) {
  if (f.Width(s) <= max) return std::string(s);
  // Where each character but the first begins: the tails, longest first.
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size();) {
    nextCodePoint(s, &i);
    if (i < s.size()) starts.push_back(i);
  }
  // Grown from the shortest tail, so only as much of a long text is measured
  // as can be shown; each candidate is measured whole, as drawn.
  std::string best;
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    std::string_view tail = s.substr(*it);
    while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
    std::string candidate = "..." + std::string(tail);
    if (f.Width(candidate) > max) break;
    best = std::move(candidate);
  }
  return best;
}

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
