// fit and fitEnd: a text shortened with "..." to a pixel width, cut only
// between grapheme clusters, so a base letter keeps its marks and a joined
// pair of letters stays joined up to the cut. Each result is measured whole,
// as it is drawn.
#include <algorithm>

#include "app/draw/face_impl.h"

namespace quorlin::draw {

std::string fit(const Face& f, std::string_view s, int max) {
  if (f.Width(s) <= max) return std::string(s);
  const Face::Impl* im = f.impl_.get();
  if (im == nullptr) return std::string(s);  // an empty face measures everything as 0

  const std::vector<size_t> starts = clusterStarts(s);
  if (starts.size() < 2) return {};
  auto isSpace = [&](size_t k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
    return end - starts[k] == 1 && s[starts[k]] == ' ';
  };

  std::lock_guard lock(im->mu);
  // Shaping every candidate would cost a pass over the string per cluster.
  // Instead the clusters' advances in the whole string give an estimate of
  // each candidate's width, and only candidates whose estimate comes within
  // half an em of max are shaped and measured. The estimate misses only what
  // the cut changes next to it (kerning against the dots, the form of a
  // joined letter that becomes the last one), always far less than that.
  std::vector<int32_t> prefix(starts.size() + 1, 0);
  for (const PlacedGlyph& g : im->shape(s)->glyphs) {
    size_t k = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), g.cluster) - starts.begin()) - 1;
    prefix[k + 1] += g.advance;
  }
  for (size_t k = 1; k < prefix.size(); ++k) prefix[k] += prefix[k - 1];
  const int32_t dots = im->shape("...")->advance;
  const int64_t reach = static_cast<int64_t>(max) * 64 + im->scale / 2;

  for (size_t n = starts.size() - 1; n >= 1; --n) {
    size_t m = n;  // clusters kept once trailing spaces are stripped
    while (m > 0 && isSpace(m - 1)) --m;
    if (static_cast<int64_t>(prefix[m]) + dots > reach) continue;
    std::string candidate(s.substr(0, m > 0 ? starts[m] : 0));
    candidate += "...";
    // Kept in the cache like any string: the next frame tries the same ones.
    if (ceilPixels(im->shape(candidate)->advance) <= max) return candidate;
  }
  return {};
}

std::string fitEnd(const Face& f, std::string_view s, int max) {
  if (f.Width(s) <= max) return std::string(s);
  // Grown from the shortest tail, so only as much of a long text is measured
  // as can be shown; each candidate is measured whole, as drawn.
  const std::vector<size_t> starts = clusterStarts(s);
  std::string best;
  for (size_t k = starts.size(); k-- > 1;) {
    std::string_view tail = s.substr(starts[k]);
    while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
    std::string candidate = "..." + std::string(tail);
    if (f.Width(candidate) > max) break;
    best = std::move(candidate);
  }
  return best;
}

}  // namespace quorlin::draw
