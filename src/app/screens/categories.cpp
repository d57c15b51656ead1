// The overview's page of every expense category of the period, opened from
// the count beside TOP SPENDING: each category with its bar, share and
// total, paged, and each row leading to the category's list.
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "base/device.h"

namespace quorlin::app {

void App::categoriesPage(draw::Canvas& c) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int W = d.ScreenW, M = d.Margin;
  const Period p = period();
  const std::vector<ledger::Tx> txs = L->In(Profile, p.start, p.end);
  double expenses = 0;
  for (const auto& t : txs) {
    if (!t.Income) expenses += t.Amount;
  }
  const std::vector<ledger::CatSum> cats = ledger::ByCategory(txs, false);

  // Back to the overview on the left; what the page adds up on the right.
  int y = g.contentY;
  button(c, M, y, g.pagerW, g.pagerH, "< BACK", false, [this] {
    allCategories = false;
    Page = 0;
  });
  const std::string note = counted(static_cast<int64_t>(cats.size()), "category", "categories") + " \u00b7 " +
                           draw::money(expenses);
  c.textR(f.smallB, draw::blue, W - M, y + (g.pagerH + f.smallB.CapHeight()) / 2,
          draw::fit(f.smallB, note, W - 2 * M - g.pagerW - 24));
  y += g.pagerH + 16;

  if (cats.empty()) {
    c.textC(f.bodyB, draw::ink, W / 2, y + 120, "No expenses in this period.");
    return;
  }
  const int n = static_cast<int>(cats.size());
  const auto [perPage, pages] = rowsPerPage(n, g.catRowH, y);
  const int page = pager(c, pages);
  for (int i = perPage * page; i < n && i < perPage * (page + 1); ++i) {
    catRow(c, y, g.catRowH, cats[i].Name, draw::catColors[i % 8], cats[i].Amount, cats[0].Amount, expenses);
    addHit(M, y, W - M, y + g.catRowH, [this, name = cats[i].Name] { drillDown(name); }, cats[i].Name);
    c.fill(M, y + g.catRowH - 2, W - 2 * M, 2, draw::ruleInk);
    y += g.catRowH;
  }
}

}  // namespace quorlin::app
