// The cost of painting one frame: a Paper Pro frame as dense as the overview
// (about 120 labels, 2,000 glyphs, a dozen fills), with warm glyph and
// shaping caches; the same frame with names in Latin, Chinese, Japanese,
// Arabic and Devanagari mixed; the same with emoji in the category names and
// rows; what shaping costs when nothing is cached; drawing emoji never drawn
// before (their pictures decoded and scaled); and fitting a huge note.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/draw/draw.h"
#include "base/device.h"

namespace quorlin::draw {
namespace {

struct Label {
  const Face* face;
  Color color;
  int x, y, align;  // 0 left, 1 right, 2 centre
  std::string text;
};

struct Scene {
  Fonts fonts;
  std::vector<Label> labels;
  size_t glyphs = 0;
};

// Lays out an overview-like frame: header, status, period row, three figure
// boxes, the category list, the chart's month labels, transactions-like rows
// and the tab bar.
Scene makeScene(bool mixed = false, bool emoji = false) {
  SetDevice("pp");
  Scene sc;
  sc.fonts = loadFonts();
  Fonts& f = sc.fonts;
  auto add = [&](const Face& face, Color c, int x, int y, int align, std::string s) {
    for (char ch : s) sc.glyphs += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    sc.labels.push_back({&face, c, x, y, align, std::move(s)});
  };
  add(f.title, ink, 60, 104, 0, "Expenses");
  add(f.bodyB, ink, 1435, 100, 2, "REFRESH");
  add(f.bodyB, paper, 1185, 100, 2, "+ ADD");
  add(f.small, blue, 60, 166, 0, "Synced 09:41 · last phone entry 12 Mar · 1,234 transactions");
  add(f.bodyB, ink, 108, 282, 2, "<");
  add(f.head, ink, 400, 282, 0, "March 2024");
  add(f.bodyB, ink, 1000, 282, 2, "MONTH");
  add(f.bodyB, ink, 1160, 282, 2, "YEAR");
  add(f.body, blue, 1560, 282, 1, "All accounts — Chequing · Visa");
  const char* figs[] = {"INCOME", "EXPENSES", "NET"};
  const char* amts[] = {"$8,240.17", "$5,912.66", "$2,327.51"};
  for (int i = 0; i < 3; ++i) {
    add(f.smallB, blue, 60 + i * 510, 420, 0, figs[i]);
    add(f.huge, i == 1 ? red : green, 60 + i * 510, 520, 0, amts[i]);
  }
  const char* cats[] = {"Groceries and household", "Restaurants", "Transport · fuel",
                        "Rent", "Entertainment — streaming", "Health and pharmacy"};
  const char* mixedCats[] = {"食料品 · Groceries", "مطعم · Restaurants", "भोजन और किराना",
                             "午餐 · 外卖", "Café · مطعم · $12", "薬局 · Pharmacy"};
  const char* emojiCats[] = {"🛒 食料品 · Groceries", "🍕 مطعم · Restaurants", "⛽ भोजन और किराना",
                             "☕ 午餐 · 外卖", "✈️ Travel → ★", "💊 薬局 · Pharmacy"};
  if (mixed) std::copy(std::begin(mixedCats), std::end(mixedCats), std::begin(cats));
  if (emoji) std::copy(std::begin(emojiCats), std::end(emojiCats), std::begin(cats));
  for (int i = 0; i < 6; ++i) {
    int y = 640 + i * 68;
    add(f.body, ink, 110, y, 0, cats[i]);
    add(f.body, red, 1360, y, 1, "$1,234.56");
    add(f.small, blue, 1560, y, 1, "21%");
  }
  const char* months[] = {"Apr", "May", "Jun", "Jul", "Aug", "Sep",
                          "Oct", "Nov", "Dec", "Jan", "Feb", "Mar"};
  for (int i = 0; i < 12; ++i) {
    add(f.small, i == 11 ? blue : ink, 120 + i * 125, 1420, 2, months[i]);
    add(f.small, blue, 120 + i * 125, 1120, 2, i % 2 ? "$4.1k" : "$3.9k");
  }
  add(f.small, blue, 1560, 1080, 1, "peak $6,204");
  // The rest of the frame: rows of date, payee, account and amount.
  for (int i = 0; sc.labels.size() < 116; ++i) {
    int y = 1500 + (i % 12) * 40;
    add(f.small, blue, 60, y, 0, "12 Mar 24");
    static const char* payees[] = {"Corner store · weekly shop and fresh produce at the old market ",
                                   "スーパー · 週末の買い物と野菜 ", "سوق الخضار · مشتريات الأسبوع ",
                                   "किराना स्टोर · साप्ताहिक खरीदारी ", "超市 · 每周购物和新鲜蔬菜 "};
    add(f.small, ink, 220, y, 0, payees[mixed ? i % 5 : 0] + std::to_string(i) + (emoji && i % 2 ? " 🍕👍🏽" : ""));
    add(f.small, blue, 1300, y, 1, "Chequing account · CAD");
    add(f.smallB, red, 1560, y, 1, "-$" + std::to_string(10 + i) + ".99");
  }
  const char* tabs[] = {"OVERVIEW", "TRANSACTIONS", "ACCOUNTS", "SETUP"};
  for (int i = 0; i < 4; ++i) add(f.bodyB, i == 0 ? paper : ink, 202 + i * 405, 2105, 2, tabs[i]);
  return sc;
}

void paint(Canvas& c, const Scene& sc) {
  const Layout l = g();
  c.box(1310, l.btnY, l.btnW, l.btnH, 3, ink);
  c.fill(1060, l.btnY, l.btnW, l.btnH, ink);
  c.fill(0, l.ruleY, c.W(), 4, ruleInk);
  c.fill(0, l.rule2Y, c.W(), 4, ruleInk);
  for (int i = 0; i < 3; ++i) c.box(60 + i * 510, l.contentY, 480, l.figH, 3, ink);
  for (int i = 0; i < 6; ++i) c.fill(60, 610 + i * l.catRowH, 30, 30, catColors[i]);
  for (int i = 0; i < 12; ++i) c.fill(90 + i * 125, 1380 - 20 * i, 60, 20 * i + 10, i % 2 ? green : red);
  c.fill(0, c.H() - l.tabH, c.W(), 4, ink);
  c.fill(0, c.H() - l.tabH + 4, 405, l.tabH - 4, ink);
  for (const Label& lb : sc.labels) {
    switch (lb.align) {
      case 0: c.text(*lb.face, lb.color, lb.x, lb.y, lb.text); break;
      case 1: c.textR(*lb.face, lb.color, lb.x, lb.y, lb.text); break;
      default: c.textC(*lb.face, lb.color, lb.x, lb.y, lb.text); break;
    }
  }
}

void setCounters(benchmark::State& state, const Scene& sc) {
  state.counters["labels"] = static_cast<double>(sc.labels.size());
  state.counters["glyphs"] = static_cast<double>(sc.glyphs);
}

// What Render does each frame: a new canvas, then the frame.
void BM_OverviewFrameFreshCanvas(benchmark::State& state) {
  Scene sc = makeScene();
  { Canvas warm; paint(warm, sc); }
  for (auto _ : state) {
    Canvas c;
    paint(c, sc);
    benchmark::DoNotOptimize(c.Data());
  }
  setCounters(state, sc);
}
BENCHMARK(BM_OverviewFrameFreshCanvas)->Unit(benchmark::kMillisecond);

// A scene painted over and over into a canvas kept between frames and
// cleared, as the program draws.
void reusedCanvasFrames(benchmark::State& state, const Scene& sc) {
  Canvas c;
  paint(c, sc);
  for (auto _ : state) {
    c.Clear();
    paint(c, sc);
    benchmark::DoNotOptimize(c.Data());
  }
  setCounters(state, sc);
}

// The same frame into a canvas kept between frames and cleared.
void BM_OverviewFrameReusedCanvas(benchmark::State& state) { reusedCanvasFrames(state, makeScene()); }
BENCHMARK(BM_OverviewFrameReusedCanvas)->Unit(benchmark::kMillisecond);

// Only the labels and fills, without the cost of a paper-white canvas.
void BM_OverviewLabelsOnly(benchmark::State& state) {
  Scene sc = makeScene();
  Canvas c;
  paint(c, sc);
  for (auto _ : state) {
    paint(c, sc);
    benchmark::DoNotOptimize(c.Data());
  }
  setCounters(state, sc);
}
BENCHMARK(BM_OverviewLabelsOnly)->Unit(benchmark::kMillisecond);

// The overview frame with its names in five scripts.
void BM_MixedScriptFrame(benchmark::State& state) { reusedCanvasFrames(state, makeScene(true)); }
BENCHMARK(BM_MixedScriptFrame)->Unit(benchmark::kMillisecond);

// The mixed frame with emoji in its names and in every other row.
void BM_EmojiFrame(benchmark::State& state) { reusedCanvasFrames(state, makeScene(true, true)); }
BENCHMARK(BM_EmojiFrame)->Unit(benchmark::kMillisecond);

// Ten emoji drawn by a face that has drawn none yet: each picture is read,
// decoded and scaled once, as on the first frame that shows them.
void BM_EmojiFirstDraw(benchmark::State& state) {
  SetDevice("pp");
  Canvas c(1620, 200);
  for (auto _ : state) {
    const Face f = face(RegularFontData(), 40);
    c.text(f, ink, 10, 100, "🍕🍔🥗☕🛒🎁🏠🚗💊🎉");
  }
}
BENCHMARK(BM_EmojiFirstDraw)->Unit(benchmark::kMillisecond);

// Shaping a label nobody has measured before (the cache misses every time),
// Latin and mixed.
void BM_ShapeUncached(benchmark::State& state) {
  Scene sc = makeScene();
  const std::string base = state.range(0) ? "食料品 · مطعم · भोजन " : "Groceries and household ";
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sc.fonts.body.Width(base + std::to_string(i++)));
}
BENCHMARK(BM_ShapeUncached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Measuring and shortening, as list rows do for every label.
void BM_FitRow(benchmark::State& state) {
  Scene sc = makeScene();
  const std::string payee = "Corner store · weekly shop at the market downtown";
  for (auto _ : state) {
    benchmark::DoNotOptimize(fit(sc.fonts.body, payee, 500));
  }
}
BENCHMARK(BM_FitRow)->Unit(benchmark::kMicrosecond);

// Shortening a note of a megabyte to a row (the phone may send one): only
// the start the row can show is shaped, so this costs about what a label does.
void BM_FitHugeNote(benchmark::State& state) {
  Scene sc = makeScene();
  std::string note;
  while (note.size() < (1u << 20)) note += "Corner store weekly shop ";
  for (auto _ : state) {
    benchmark::DoNotOptimize(fit(sc.fonts.body, note, 1400));
    benchmark::DoNotOptimize(fitEnd(sc.fonts.body, note, 1400));
  }
}
BENCHMARK(BM_FitHugeNote)->Unit(benchmark::kMicrosecond);

// Building the eight faces once at start-up, glyphs still cold.
void BM_LoadFonts(benchmark::State& state) {
  SetDevice("pp");
  for (auto _ : state) benchmark::DoNotOptimize(loadFonts());
}
BENCHMARK(BM_LoadFonts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin::draw
