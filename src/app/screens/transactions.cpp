// The transaction list tab: every transaction of the period, newest first,
// in pages; or a short message when the period has none.
#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "base/device.h"

namespace quorlin::app {

void App::transactions(draw::Canvas& c) {
  if (filter) {
    filteredList(c);
    return;
  }
  const draw::Layout g = draw::g();
  const Period p = period();
  const std::vector<ledger::Tx> txs = L->In(Profile, p.start, p.end);
  if (txs.empty()) {
    empty(c);
    return;
  }
  const int n = static_cast<int>(txs.size());
  const auto [perPage, pages] = rowsPerPage(n, g.txRowH);
  const int page = pager(c, pages);
  int y = g.contentY;
  for (int i = perPage * page; i < n && i < perPage * (page + 1); ++i) {
    txRow(c, y, g.txRowH, txs[i]);
    y += g.txRowH;
  }
}

std::pair<int, int> App::rowsPerPage(int count, int rowH) const {
  return rowsPerPage(count, rowH, draw::g().contentY);
}

std::pair<int, int> App::rowsPerPage(int count, int rowH, int top) const {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int one = (d.ScreenH - top - g.tabH - 20) / rowH;
  if (count <= one) return {one, 1};
  // A second page needs the pager row, which takes room from the rows.
  const int perPage = std::max(1, (d.ScreenH - g.pagerH - g.tabH - top - 40) / rowH);
  return {perPage, (count + perPage - 1) / perPage};
}

int App::pager(draw::Canvas& c, int pages) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  // Stored back, so a page past the end of a list that shrank shows its last.
  Page = std::min(std::max(Page, 0), std::max(pages, 1) - 1);
  if (pages <= 1) return Page;
  const int top = d.ScreenH - g.tabH - g.pagerH - 20;
  if (Page > 0) {
    button(c, d.Margin, top, g.pagerW, g.pagerH, "< PREV", false, [this, to = Page - 1] { Page = to; });
  }
  if (Page < pages - 1) {
    button(c, d.ScreenW - d.Margin - g.pagerW, top, g.pagerW, g.pagerH, "NEXT >", false,
           [this, to = Page + 1] { Page = to; });
  }
  c.textC(f.body, draw::ink, d.ScreenW / 2, top + (g.pagerH + f.body.CapHeight()) / 2,
          fmt::format("Page {} of {}", Page + 1, pages));
  return Page;
}

void App::empty(draw::Canvas& c) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int W = d.ScreenW, M = d.Margin;
  c.textC(f.bodyB, draw::ink, W / 2, g.contentY + 120, "Nothing recorded in this period.");
  c.textC(f.body, draw::blue, W / 2, g.contentY + static_cast<int>(1.6 * d.SizeBody) + 120,
          draw::fit(f.body, "Tap + ADD to record an expense or income.", W - 2 * M));
  firstRun(c, g.contentY + static_cast<int>(3 * d.SizeBody) + 120);
}

}  // namespace quorlin::app
