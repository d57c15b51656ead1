// The presenter against a recording display: which rows are converted, which
// messages go out, and what lastFrame remembers.
#include "main/present.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlin::main {
namespace {

// Records every request as text, e.g. "full", "refresh", "part 0 10 8 17".
class RecordingDisplay : public qtfb::Display {
 public:
  RecordingDisplay(int w, int h) : fb(static_cast<size_t>(w) * h * 2, 0xEE) {}
  std::span<uint8_t> Framebuffer() override { return fb; }
  Status FullUpdate() override { return record("full"); }
  Status PartialUpdate(int x, int y, int w, int h) override {
    return record("part " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(w) + " " + std::to_string(h));
  }
  Status RequestFullRefresh() override { return record("refresh"); }
  Status SetRefreshMode(int32_t mode) override { return record("mode " + std::to_string(mode)); }
  // A server that stopped reading: what is sent is recorded but dropped,
  // and the display stays behind until a send gets through.
  bool Behind() const override { return behind; }
  Status CatchUp() override { return behind ? record("full") : Status{}; }

  std::vector<uint8_t> fb;
  std::vector<std::string> sent;
  bool failing = false;
  bool behind = false;

 private:
  Status record(std::string m) {
    sent.push_back(std::move(m));
    if (failing) return Fail("send: Broken pipe");
    if (behind) return Fail("send: Resource temporarily unavailable");
    return {};
  }
};

using Msgs = std::vector<std::string>;

// A w × h frame of one colour.
std::vector<uint8_t> frame(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < f.size(); i += 4) {
    f[i] = r, f[i + 1] = g, f[i + 2] = b, f[i + 3] = 255;
  }
  return f;
}

void setPixel(std::vector<uint8_t>& f, int w, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  size_t o = (static_cast<size_t>(y) * w + x) * 4;
  f[o] = r, f[o + 1] = g, f[o + 2] = b;
}

// The framebuffer's 16-bit pixel at (x, y).
int fbPixel(const RecordingDisplay& d, int w, int x, int y) {
  size_t o = (static_cast<size_t>(y) * w + x) * 2;
  return d.fb[o] | d.fb[o + 1] << 8;
}

TEST(ConvertTest, ChannelsAreTruncatedAndStoredLowByteFirst) {
  struct Case {
    uint8_t r, g, b;
    uint8_t lo, hi;
  };
  const Case cases[] = {
      {255, 255, 255, 255, 255},  // white
      {255, 0, 0, 0, 248},        // red
      {128, 128, 128, 16, 132},   // mid grey
      {0, 0, 0, 0, 0},
      {0, 255, 0, 0xE0, 0x07},    // green: 6 bits in the middle
      {0, 0, 255, 0x1F, 0x00},    // blue: the low 5 bits
      {7, 3, 7, 0, 0},            // below one step of each channel
      {8, 4, 8, 0x21, 0x08},      // exactly one step of each
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px = {c.r, c.g, c.b, 0};  // alpha plays no part
    std::vector<uint8_t> fb(2, 0xAA);
    convert(px, 1, 0, 1, fb);
    EXPECT_EQ(fb, (std::vector<uint8_t>{c.lo, c.hi}))
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(ConvertTest, OnlyTheRowsInTheRangeAreWritten) {
  const int w = 37;  // odd, so vector loops have a tail
  auto f = frame(w, 6, 255, 255, 255);
  std::vector<uint8_t> fb(static_cast<size_t>(w) * 6 * 2, 0x11);
  convert(f, w, 2, 4, fb);
  for (int y = 0; y < 6; ++y) {
    uint8_t want = (y == 2 || y == 3) ? 0xFF : 0x11;
    for (int x = 0; x < w * 2; ++x) ASSERT_EQ(fb[y * w * 2 + x], want) << x << "," << y;
  }
}

TEST(ConvertTest, RowsBeyondEitherBufferAreLeftOut) {
  const int w = 4;
  auto f = frame(w, 3, 255, 255, 255);
  std::vector<uint8_t> fb(w * 2 * 2, 0);  // two rows only
  convert(f, w, 0, 10, fb);               // must not write past fb or read past f
  EXPECT_EQ(fb, std::vector<uint8_t>(fb.size(), 0xFF));
  std::vector<uint8_t> big(w * 5 * 2, 0);
  convert(f, w, 2, 5, big);
  EXPECT_EQ(big[2 * w * 2], 0xFF);
  EXPECT_EQ(big[3 * w * 2], 0);
}

using namespace std::chrono_literals;
using Steady = Presenter::Steady;

class PresentTest : public testing::Test {
 protected:
  static constexpr int W = 8;
  static constexpr int H = 100;
  RecordingDisplay d{W, H};
  Steady::time_point t{};  // the presenter's clock
  Presenter p{d, 500ms, [this] { return t; }};
  std::vector<uint8_t> base = frame(W, H, 255, 255, 255);

  // Presents base with `rows` painted red.
  Msgs presentRows(std::initializer_list<int> rows, bool changed = false) {
    auto f = base;
    for (int y : rows) setPixel(f, W, 3, y, 255, 0, 0);
    d.sent.clear();
    p.present(f, W, H, changed);
    return d.sent;
  }
};

TEST_F(PresentTest, TheFirstFrameIsDrawnWholeThenTheRefreshModeIsSetOnce) {
  for (bool flag : {false, true}) {
    RecordingDisplay fresh(W, H);
    Presenter q(fresh);
    q.present(base, W, H, flag);
    EXPECT_EQ(fresh.sent, (Msgs{"full", "mode 3"})) << flag;
    EXPECT_EQ(fresh.fb, std::vector<uint8_t>(fresh.fb.size(), 0xFF)) << flag;
    EXPECT_TRUE(q.RefreshOwed());
    q.present(base, W, H, true);
    EXPECT_EQ(fresh.sent, (Msgs{"full", "mode 3", "full"})) << flag;
  }
}

TEST_F(PresentTest, ANewScreensRefreshWaitsUntilItHasBeenShownQuietly) {
  p.present(base, W, H, false);  // t = 0: shown at once; the mode message pauses the server until 1 s
  d.sent.clear();
  EXPECT_EQ(p.Settle(), Steady::time_point{} + 500ms) << "not yet: call again then";
  EXPECT_EQ(d.sent, Msgs{});
  t += 500ms;
  EXPECT_EQ(p.Settle(), std::nullopt);
  EXPECT_EQ(d.sent, Msgs{"refresh"});
  EXPECT_FALSE(p.RefreshOwed());
  // The server reads that at 1 s and reads nothing more until 2 s: a tab
  // tapped at 0.6 s shows at 2 s, and its refresh waits until 2.5 s, not
  // until 0.6 s + quiet (which would hold the next tap for another second).
  t = Steady::time_point{} + 600ms;
  EXPECT_EQ(presentRows({}, true), Msgs{"full"});
  t += 500ms;
  EXPECT_EQ(p.Settle(), Steady::time_point{} + 2500ms);
  t = Steady::time_point{} + 2500ms;
  d.sent.clear();
  EXPECT_EQ(p.Settle(), std::nullopt);
  EXPECT_EQ(d.sent, Msgs{"refresh"});
}

TEST_F(PresentTest, OnlyTheScreenShownGetsItsRefresh) {
  p.present(base, W, H, false);
  EXPECT_EQ(presentRows({4}), Msgs{"part 0 4 8 1"}) << "a tap before the pause is not held";
  EXPECT_EQ(presentRows({}, true), Msgs{"full"}) << "another screen: still no refresh";
  EXPECT_EQ(presentRows({}, true), Msgs{"full"}) << "and another";
  d.sent.clear();
  t += 10s;
  p.Settle();
  p.Settle();
  EXPECT_EQ(d.sent, Msgs{"refresh"}) << "one refresh, for the screen shown";
  p.Refresh();
  EXPECT_EQ(d.sent, (Msgs{"refresh", "refresh"})) << "the periodic one always goes";
}

TEST_F(PresentTest, AStalePanelCatchesUpAtTheNextFrameOrPause) {
  p.present(base, W, H, false);
  t += 10s;
  p.Settle();
  d.behind = true;  // the server stopped reading: this band is dropped
  presentRows({4});
  EXPECT_EQ(p.Settle(), t + 500ms) << "still behind: try again later";
  EXPECT_EQ(presentRows({4}), Msgs{"full"}) << "an unchanged frame tries to catch up";
  d.behind = false;  // it reads again
  EXPECT_EQ(p.Settle(), std::nullopt);
  EXPECT_EQ(presentRows({4}), Msgs{}) << "caught up: an unchanged frame sends nothing";
}

TEST_F(PresentTest, AnUnchangedFrameSendsNothing) {
  p.present(base, W, H, false);
  d.fb.assign(d.fb.size(), 0x00);  // would show if anything were converted
  EXPECT_EQ(presentRows({}), Msgs{});
  EXPECT_EQ(d.fb, std::vector<uint8_t>(d.fb.size(), 0x00));
}

TEST_F(PresentTest, ANewScreenIsDrawnWholeEvenWhenUnchanged) {
  p.present(base, W, H, false);
  d.fb.assign(d.fb.size(), 0x00);
  EXPECT_EQ(presentRows({}, true), (Msgs{"full"}));
  EXPECT_EQ(d.fb, std::vector<uint8_t>(d.fb.size(), 0xFF));
  EXPECT_TRUE(p.RefreshOwed());
}

TEST_F(PresentTest, ChangedRowsFewerThan16ApartMerge) {
  struct Case {
    std::initializer_list<int> rows;
    Msgs want;
  };
  const Case cases[] = {
      {{10, 26}, {"part 0 10 8 17"}},
      {{10, 27}, {"part 0 10 8 1", "part 0 27 8 1"}},
      {{0}, {"part 0 0 8 1"}},
      {{99}, {"part 0 99 8 1"}},
      {{31, 32}, {"part 0 31 8 2"}},
      {{63, 79, 94}, {"part 0 63 8 32"}},
      {{5, 6, 7, 40, 55, 72}, {"part 0 5 8 3", "part 0 40 8 16", "part 0 72 8 1"}},
      {{40, 55, 71}, {"part 0 40 8 32"}},  // each gap is measured from the grown band
  };
  for (const Case& c : cases) {
    RecordingDisplay fresh(W, H);
    Presenter q(fresh);
    q.present(base, W, H, false);
    auto f = base;
    for (int y : c.rows) setPixel(f, W, 0, y, 0, 0, 0);
    fresh.sent.clear();
    q.present(f, W, H, false);
    EXPECT_EQ(fresh.sent, c.want) << testing::PrintToString(std::vector<int>(c.rows));
  }
}

TEST_F(PresentTest, OnlyBandRowsAreConvertedIntoTheFramebuffer) {
  p.present(base, W, H, false);
  d.fb.assign(d.fb.size(), 0x00);
  auto f = base;
  setPixel(f, W, 2, 10, 255, 0, 0);
  setPixel(f, W, 2, 26, 255, 0, 0);
  p.present(f, W, H, false);
  EXPECT_EQ(fbPixel(d, W, 2, 10), 0xF800);
  EXPECT_EQ(fbPixel(d, W, 0, 18), 0xFFFF) << "unchanged row inside the band";
  EXPECT_EQ(fbPixel(d, W, 2, 26), 0xF800);
  EXPECT_EQ(fbPixel(d, W, 0, 9), 0) << "outside every band: untouched";
  EXPECT_EQ(fbPixel(d, W, 0, 27), 0);
}

TEST_F(PresentTest, LastFrameFollowsEveryPresentedFrame) {
  p.present(base, W, H, false);
  EXPECT_EQ(presentRows({30}), Msgs{"part 0 30 8 1"});
  EXPECT_EQ(presentRows({30}), Msgs{}) << "the same frame again";
  EXPECT_EQ(presentRows({}), Msgs{"part 0 30 8 1"}) << "row 30 back to white";
  // After a full path the new frame is remembered whole.
  EXPECT_EQ(presentRows({1, 2, 3}, true), Msgs{"full"});
  EXPECT_EQ(presentRows({1, 2, 3}), Msgs{});
}

TEST(PresentLimitTest, MoreThan55PercentOfTheRowsIsOneFullUpdate) {
  // The Paper Pro's limit is 2160 × 55 / 100 = 1188 rows.
  const int w = 2, h = 2160;
  struct Case {
    int bandRows;  // one band from row 0
    Msgs want;
  };
  const Case cases[] = {
      {1188, {"part 0 0 2 1188"}},
      {1189, {"full"}},
      {2160, {"full"}},
  };
  for (const Case& c : cases) {
    RecordingDisplay d(w, h);
    Presenter p(d);
    auto white = frame(w, h, 255, 255, 255);
    p.present(white, w, h, false);
    auto f = white;
    for (int y = 0; y < c.bandRows; ++y) setPixel(f, w, 0, y, 0, 0, 0);
    d.sent.clear();
    p.present(f, w, h, false);
    EXPECT_EQ(d.sent, c.want) << c.bandRows;
  }
}

TEST(PresentLimitTest, TheLimitCountsTheRowsOfAllBands) {
  // Two bands of 594 rows each (1188, at the limit), then one row more.
  const int w = 2, h = 2160;
  for (int extra : {0, 1}) {
    RecordingDisplay d(w, h);
    Presenter p(d);
    auto white = frame(w, h, 255, 255, 255);
    p.present(white, w, h, false);
    auto f = white;
    for (int y = 0; y < 594 + extra; ++y) setPixel(f, w, 0, y, 0, 0, 0);
    for (int y = 1000; y < 1594; ++y) setPixel(f, w, 0, y, 0, 0, 0);
    d.sent.clear();
    p.present(f, w, h, false);
    Msgs want = extra ? Msgs{"full"}
                      : Msgs{"part 0 0 2 594", "part 0 1000 2 594"};
    EXPECT_EQ(d.sent, want) << extra;
  }
}

TEST_F(PresentTest, FailedUpdatesAreIgnoredAndTheFrameIsStillRemembered) {
  d.failing = true;
  p.present(base, W, H, false);
  EXPECT_EQ(d.sent, (Msgs{"full", "mode 3"}));
  t += 10s;
  p.Settle();
  EXPECT_EQ(d.sent, (Msgs{"full", "mode 3", "refresh"})) << "the refresh goes out after a failed update";
  EXPECT_EQ(presentRows({4}), Msgs{"part 0 4 8 1"});
  EXPECT_EQ(presentRows({4}), Msgs{});
}

TEST_F(PresentTest, AShortFrameIsIgnored) {
  std::vector<uint8_t> shortFrame(W * 4 * (H - 1), 0);
  p.present(shortFrame, W, H, true);
  EXPECT_EQ(d.sent, Msgs{});
}

}  // namespace
}  // namespace quorlin::main
