// The picker: a paged grid of named cells led by an "add" cell.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "app/app.h"
#include "base/device.h"

namespace quorlin::app {
namespace {

// Baseline that centres a face's capitals in a box of height h starting at y; for example y=100,
// h=100 and a cap height of 40 give 170.
int midline(const draw::Face& f, int y, int h) { return y + (h + f.CapHeight()) / 2; }

}  // namespace

void App::picker(draw::Canvas& c, int top, int bottom, int& page, std::string_view addLabel,
                 const std::vector<std::string>& names, std::string_view current,
                 std::function<void(const std::string&)> onPick, std::function<void()> onAdd) {
  const DeviceProfile& dev = Device();
  const draw::Layout lay = draw::g();
  const int W = dev.ScreenW, M = dev.Margin;
  const int ch = dev.Compact ? 76 : 100, cols = dev.Compact ? 2 : 3, pgap = dev.Compact ? 10 : 16;
  const int cw = (W - 2 * M - (cols - 1) * pgap) / cols;

  // The add cell counts as item 0, so item i > 0 shows names[i - 1].
  const int count = static_cast<int>(names.size()) + 1;
  // An area too small for one row above the pager still shows one cell per
  // page, so paging keeps working instead of dividing by zero.
  int per = std::max(1, (bottom - top - lay.pagerH - pgap) / (ch + pgap) * cols);
  // The page count is figured with the pager row reserved.
  const int pages = (count + per - 1) / per;
  // On a single page no pager is drawn, so its room also holds cells and per may grow; pages stays
  // 1.
  if (pages == 1) per = std::max(per, (bottom - top + pgap) / (ch + pgap) * cols);
  // Written back through the reference, so a page past the end of a shrunken list shows the last
  // page.
  page = std::clamp(page, 0, pages - 1);

  // Every cell's closure shares this one copy of onPick.
  auto pick = std::make_shared<const std::function<void(const std::string&)>>(std::move(onPick));
  // The pager buttons' closures keep this pointer and step the caller's page variable when tapped.
  int* pageRef = &page;

  const int first = page * per;
  const int last = std::min(count, first + per);
  for (int item = first; item < last; ++item) {
    const int t = item - first;
    const int x = M + (t % cols) * (cw + pgap);
    const int y = top + (t / cols) * (ch + pgap);
    if (item == 0) {
      c.box(x, y, cw, ch, 4, draw::blue);
      c.textC(f.smallB, draw::blue, x + cw / 2, midline(f.smallB, y, ch), addLabel);
      // The add cell exists only on page 0; an empty onAdd makes its tap do nothing.
      addHit(x, y, x + cw, y + ch, [add = std::move(onAdd)] {
        if (add) add();
      }, std::string(addLabel));
      continue;
    }
    const std::string& name = names[item - 1];
    const std::string shown = shownName(name);
    if (name == current) {
      c.fill(x, y, cw, ch, draw::ink);
      c.textC(f.bodyB, draw::paper, x + cw / 2, midline(f.bodyB, y, ch), draw::fit(f.bodyB, shown, cw - 24));
    } else {
      c.box(x, y, cw, ch, 3, draw::ink);
      c.textC(f.body, draw::ink, x + cw / 2, midline(f.body, y, ch), draw::fit(f.body, shown, cw - 24));
    }
    addHit(x, y, x + cw, y + ch, [pick, name] {
      if (*pick) (*pick)(name);
    }, name);
  }

  // With one page the cells may fill down to bottom, since no pager row is drawn.
  if (pages < 2) return;
  const int y = bottom - lay.pagerH;
  if (page > 0) button(c, M, y, lay.pagerW, lay.pagerH, "< PREV", false, [pageRef] { --*pageRef; });
  if (page < pages - 1) {
    button(c, W - M - lay.pagerW, y, lay.pagerW, lay.pagerH, "NEXT >", false, [pageRef] { ++*pageRef; });
  }
  c.textC(f.body, draw::ink, W / 2, midline(f.body, y, lay.pagerH), fmt::format("Page {} of {}", page + 1, pages));
}

}  // namespace quorlin::app
