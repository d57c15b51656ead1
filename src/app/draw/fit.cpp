// fit and fitEnd: a text shortened with "..." to a pixel width, cut only
// where the shaped text has a cluster boundary that is also a grapheme
// boundary: a base letter keeps its marks, an Indic syllable keeps its
// virama and the letter after it, a ligature (Arabic lam-alef) and an emoji
// sequence stay whole. Each result is measured whole, as it is drawn.
//
// A text may be far longer than any box (a note of a megabyte from the
// phone). Only as much of it is shaped as can matter: the start (fit) or the
// end (fitEnd) that is certainly wider than the box, grown until it is, so
// the work follows the box's width, not the text's length. Before that, a
// long text loses what cannot show (Shown, face_impl.h): a letter with
// thousands of accents keeps a few dozen, a megabyte of invisible controls
// a few dozen, so no window has to grow across them.
#include <algorithm>

#include "app/draw/face_impl.h"

namespace quorlin::draw {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes first looked at for a box of max pixels: 32 per em of the box,
// which is several times what the narrowest clusters of any script take
// (Latin letters and spaces are a quarter em of one byte, Han characters an
// em of three), plus a few ems for the dots.
size_t firstWindow(double size, int max) {
  const double ems = std::max(max, 0) / std::max(size, 1.0) + 4;
  return static_cast<size_t>(std::min(ems * 32, double{1 << 20}));
}

// Whether a part of the text of that width leaves room for every candidate
// a box of max pixels can take, with what the cut changes around it: the
// box, the dots and two more ems.
bool wideEnough(const Face& f, std::string_view part, int max) {
  return static_cast<double>(f.Width(part)) >= max + 3 * f.Size();
}

// The start of s whole clusters long that is wide enough for a box of max
// pixels, or s itself. Its clusters are those of s, the last one of a cut
// being left out as it may go on past the cut.
std::string_view headFor(const Face& f, std::string_view s, int max) {
  for (size_t bytes = firstWindow(f.Size(), max);; bytes *= 4) {
    if (bytes >= s.size()) return s;
    size_t cut = bytes;
    for (int k = 0; k < 3 && cut > 0 && continuation(s[cut]); ++k) --cut;
    const std::string_view head = s.substr(0, cut);
    const std::vector<size_t> starts = clusterStarts(head);
    if (starts.size() < 2) continue;
    if (const std::string_view whole = head.substr(0, starts.back()); wideEnough(f, whole, max)) return whole;
  }
}

// fit's mirror for fitEnd: the end of s, from a cluster start on, wide
// enough for the box, or s itself. The first cluster of a cut is left out.
std::string_view tailFor(const Face& f, std::string_view s, int max) {
  for (size_t bytes = firstWindow(f.Size(), max);; bytes *= 4) {
    if (bytes >= s.size()) return s;
    size_t from = s.size() - bytes;
    for (int k = 0; k < 3 && from < s.size() && continuation(s[from]); ++k) ++from;
    const std::string_view tail = s.substr(from);
    const std::vector<size_t> starts = clusterStarts(tail);
    if (starts.size() < 2) continue;
    if (const std::string_view whole = tail.substr(starts[1]); wideEnough(f, whole, max)) return whole;
  }
}

// The byte offsets where t may be cut, 0 first: the grapheme cluster starts
// at which the shaping of t also starts a cluster. Grapheme rules alone are
// not enough (older ones break after a virama, and a ligature spans two
// graphemes); the shaper's clusters alone are not either (a run of missing
// glyphs is one box per grapheme). shaped is t's shaping.
std::vector<size_t> cutsOf(const Shaped& shapedT, std::string_view t) {
  std::vector<size_t> starts = clusterStarts(t);
  if (starts.empty()) return starts;
  std::vector<uint32_t> shaped;
  for (const PlacedGlyph& g : shapedT.glyphs) shaped.push_back(g.cluster);
  std::sort(shaped.begin(), shaped.end());
  std::vector<size_t> cuts{0};
  for (size_t k = 1; k < starts.size(); ++k) {
    if (std::binary_search(shaped.begin(), shaped.end(), static_cast<uint32_t>(starts[k]))) {
      cuts.push_back(starts[k]);
    }
  }
  return cuts;
}

// s less what cannot show (shownText). A text short enough to be shaped
// whole and cached (at most cached bytes) is taken as it is: its shaping
// leaves the same out.
std::string_view shownFor(std::string_view s, size_t cached, bool toEnd, std::string* owned, bool* stopped) {
  if (s.size() <= cached) return s;
  return shownText(s, toEnd, owned, stopped);
}

}  // namespace

std::string fit(const Face& f, std::string_view whole, int max) {
  const Face::Impl* im = f.impl_.get();
  if (im == nullptr) return std::string(whole);  // an empty face measures everything as 0
  std::string owned;
  bool stopped = false;
  const std::string_view s = shownFor(whole, Face::Impl::kCacheMaxBytes, false, &owned, &stopped);
  // t is s, or a start of it wider than max: then s does not fit, and every
  // candidate that does lies within t.
  const std::string_view t = headFor(f, s, max);
  // When the text goes on past what was read, all of t is a candidate too.
  const bool more = stopped && t.size() == s.size();
  if (!more && t.size() == s.size() && f.Width(s) <= max) return std::string(s);

  std::lock_guard lock(im->mu);
  const std::shared_ptr<const Shaped> shapedT = im->shape(t);
  const std::vector<size_t> starts = cutsOf(*shapedT, t);
  const size_t most = more ? starts.size() : starts.size() - 1;  // clusters a candidate may keep
  if (starts.empty() || most < 1) return {};
  auto startOf = [&](size_t k) { return k < starts.size() ? starts[k] : t.size(); };
  auto isSpace = [&](size_t k) { return startOf(k + 1) - starts[k] == 1 && t[starts[k]] == ' '; };

  // Shaping every candidate would cost a pass over the string per cluster.
  // Instead the clusters' advances in the whole string give an estimate of
  // each candidate's width, and only candidates whose estimate comes within
  // half an em of max are shaped and measured. The estimate misses only what
  // the cut changes next to it (kerning against the dots, the form of a
  // joined letter that becomes the last one), always far less than that.
  std::vector<int32_t> prefix(starts.size() + 1, 0);
  for (const PlacedGlyph& g : shapedT->glyphs) {
    size_t k = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), g.cluster) - starts.begin()) - 1;
    prefix[k + 1] += g.advance;
  }
  for (size_t k = 1; k < prefix.size(); ++k) prefix[k] += prefix[k - 1];
  const int32_t dots = im->shape("...")->advance;
  const int64_t reach = static_cast<int64_t>(max) * 64 + im->scale / 2;

  for (size_t n = most; n >= 1; --n) {
    size_t m = n;  // clusters kept once trailing spaces are stripped
    while (m > 0 && isSpace(m - 1)) --m;
    if (static_cast<int64_t>(prefix[m]) + dots > reach) continue;
    std::string candidate(t.substr(0, startOf(m)));
    candidate += "...";
    // Kept in the cache like any string: the next frame tries the same ones.
    if (ceilPixels(im->shape(candidate)->advance) <= max) return candidate;
  }
  return {};
}

std::string fitEnd(const Face& f, std::string_view whole, int max) {
  const Face::Impl* im = f.impl_.get();
  if (im == nullptr) return std::string(whole);
  std::string owned;
  bool stopped = false;
  const std::string_view s = shownFor(whole, Face::Impl::kCacheMaxBytes, true, &owned, &stopped);
  const std::string_view t = tailFor(f, s, max);
  // When the text began before what was read, all of t is a candidate too.
  const bool more = stopped && t.size() == s.size();
  if (!more && t.size() == s.size() && f.Width(s) <= max) return std::string(s);
  // Grown from the shortest tail, so only as much of a long text is measured
  // as can be shown; each candidate is measured whole, as drawn.
  std::lock_guard lock(im->mu);
  const std::vector<size_t> starts = cutsOf(*im->shape(t), t);
  std::string best;
  for (size_t k = starts.size(); k-- > (more ? 0 : 1);) {
    std::string_view tail = t.substr(starts[k]);
    while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
    std::string candidate = "..." + std::string(tail);
    if (ceilPixels(im->shape(candidate)->advance) > max) break;
    best = std::move(candidate);
  }
  return best;
}

}  // namespace quorlin::draw
