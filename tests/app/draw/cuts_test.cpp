// Where fit and fitEnd cut a text: only where the shaped text has a cluster
// boundary, at every width, in both directions. A cut inside a cluster shows
// as a dangling virama, a lam without its alef or half an emoji sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/draw/face_probe.h"

namespace quorlin::draw {
namespace {

// The byte offsets at which the whole text, as shaped, may be cut: grapheme
// starts that also start a cluster of the shaping.
std::vector<size_t> boundaries(const Face& f, const std::string& s) {
  std::vector<size_t> cuts;
  const std::shared_ptr<const Shaped> sh = FaceProbe::shape(f, s);
  for (size_t at : clusterStarts(s)) {
    const bool shaped = std::any_of(sh->glyphs.begin(), sh->glyphs.end(),
                                    [&](const PlacedGlyph& g) { return g.cluster == at; });
    if (shaped) cuts.push_back(at);
  }
  cuts.push_back(s.size());
  return cuts;
}

TEST(Cuts, FallOnClusterBoundariesAtEveryWidthBothWays) {
  const char* texts[] = {
      "उपहार और पूजा सामग्री",          // Devanagari: virama conjuncts
      "कार्य क्षेत्र स्त्री",
      "কাজের লোক ও স্বাস্থ্য",           // Bengali
      "பழங்கள் மற்றும் காய்கறிகள்",  // Tamil: pulli
      "ម្ហូប និង ភេសជ្ជៈ",             // Khmer: coeng subscripts
      "ഭക്ഷണം ക്ഷേത്രം",              // Malayalam
      "لا إله الا السلام",           // Arabic: lam-alef ligatures
      "قهوة · فطور",
      "🍕 Food ✈️ Travel 👨‍👩‍👧 🇨🇦 👍🏽 1️⃣",  // emoji sequences
  };
  for (const Face& f : {face(RegularFontData(), 40), face(BoldFontData(), 25)}) {
    for (const std::string s : texts) {
      SCOPED_TRACE(s + " at " + std::to_string(f.Size()));
      const std::vector<size_t> cuts = boundaries(f, s);
      auto isCut = [&](size_t at) { return std::binary_search(cuts.begin(), cuts.end(), at); };
      const int w = f.Width(s);
      for (int max = 0; max <= w; ++max) {
        const std::string head = fit(f, s, max);
        if (!head.empty() && head != s) {
          ASSERT_TRUE(head.ends_with("...")) << head;
          const size_t kept = head.size() - 3;
          EXPECT_EQ(s.compare(0, kept, head, 0, kept), 0) << head;
          EXPECT_TRUE(isCut(kept)) << max << ": " << head;
          EXPECT_LE(f.Width(head), max) << head;
        }
        const std::string tail = fitEnd(f, s, max);
        if (!tail.empty() && tail != s) {
          ASSERT_TRUE(tail.starts_with("...")) << tail;
          const size_t from = s.size() - (tail.size() - 3);
          EXPECT_EQ(s.compare(from, std::string::npos, tail, 3), 0) << tail;
          EXPECT_TRUE(isCut(from)) << max << ": " << tail;
          EXPECT_LE(f.Width(tail), max) << tail;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorlin::draw
