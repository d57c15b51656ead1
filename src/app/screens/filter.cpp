// The transaction list with a filter on: one expense category of the period
// (a drill-down from the overview's TOP SPENDING), or a search of the
// account shown through every period, typed on the on-screen keyboard. A
// line over the rows names the filter with its count and totals, and CLEAR
// ends it.
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/search.h"
#include "base/device.h"
#include "base/unicode.h"

namespace quorlin::app {

namespace {

constexpr std::string_view kDot = " \u00b7 ";

int middle(const draw::Face& face, int y, int h) { return y + (h + face.CapHeight()) / 2; }

// "“dentist”": a query as the screens name it.
std::string quoted(std::string_view q) { return "\u201c" + std::string(q) + "\u201d"; }

struct Totals {
  double expenses = 0, income = 0;
};

// Key sizes of the search's keyboard: those of the editor's keyboard under
// its title, so both keyboards look alike.
int keyHeight() { return Device().Compact ? 78 : 104; }
int keyGap() { return Device().Compact ? 8 : 12; }

}  // namespace

void App::drillDown(std::string category) {
  filter = listFilter{.category = std::move(category)};
  allCategories = false;
  Tab = 1;
  Page = 0;
}

void App::openSearch() {
  if (!filter || !filter->search) filter = listFilter{.search = true};
  filter->typing = true;
  Tab = 1;
  Page = 0;
}

void App::clearFilter() {
  filter.reset();
  Page = 0;
}

const SearchResult& App::searchFound() {
  static const SearchResult none;
  if (!filter || !filter->search || !L) return none;
  if (!search_) search_ = std::make_shared<SearchCache>();
  return search_->Find(L, Profile, filter->kb.text);
}

void App::filteredList(draw::Canvas& c) {
  if (filter->search) {
    searchList(c);
    return;
  }
  const auto& d = Device();
  const Period p = period();
  std::vector<ledger::Tx> txs = L->In(Profile, p.start, p.end);
  // The expenses of the category, as TOP SPENDING summed them.
  std::erase_if(txs, [&](const ledger::Tx& t) { return t.Income || t.Category != filter->category; });
  Totals sum;
  for (const auto& t : txs) sum.expenses += t.Amount;
  const int top = filterLine(c, shownName(filter->category), static_cast<int64_t>(txs.size()), sum.expenses, 0,
                             nullptr);
  if (txs.empty()) {
    c.textC(f.bodyB, draw::ink, d.ScreenW / 2, top + 120,
            draw::fit(f.bodyB, "No " + shownName(filter->category) + " expenses in this period.",
                      d.ScreenW - 2 * d.Margin));
    c.textC(f.body, draw::blue, d.ScreenW / 2, top + 120 + static_cast<int>(1.6 * d.SizeBody),
            draw::fit(f.body, "The arrows step to other periods; CLEAR shows every entry.",
                      d.ScreenW - 2 * d.Margin));
    return;
  }
  listRows(c, top, static_cast<int>(txs.size()), [&](int i) -> const ledger::Tx& { return txs[i]; }, false);
}

int App::filterLine(draw::Canvas& c, std::string_view what, int64_t count, double expenses, double income,
                    std::function<void()> onTap) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int W = d.ScreenW, M = d.Margin;
  const int y = g.contentY, h = g.pagerH, clearW = g.monthW;
  const int boxW = W - 2 * M - clearW - 16;
  c.box(M, y, boxW, h, 3, draw::blue);

  // The count and totals always show; the name gives way.
  std::string rest = std::string(kDot) + counted(count, "entry", "entries");
  if (expenses > 0 || income <= 0) rest += std::string(kDot) + draw::money(expenses);
  if (income > 0) rest += std::string(kDot) + "+" + draw::money(income);
  const int room = boxW - 48;
  const int nameRoom = room - f.bodyB.Width(rest);
  std::string line = nameRoom > 0 ? draw::fit(f.bodyB, what, nameRoom) + rest : std::string(what) + rest;
  c.text(f.bodyB, draw::ink, M + 24, middle(f.bodyB, y, h), draw::fit(f.bodyB, line, room));
  if (onTap) addHit(M, y, M + boxW, y + h, std::move(onTap), "FILTER");
  button(c, W - M - clearW, y, clearW, h, "CLEAR", false, [this] { clearFilter(); });
  return y + h + 16;
}

void App::listRows(draw::Canvas& c, int top, int count, const std::function<const ledger::Tx&(int)>& row,
                   bool withYear) {
  const draw::Layout g = draw::g();
  const auto [perPage, pages] = rowsPerPage(count, g.txRowH, top);
  const int page = pager(c, pages);
  int y = top;
  for (int i = perPage * page; i < count && i < perPage * (page + 1); ++i) {
    txRow(c, y, g.txRowH, row(i), withYear);
    y += g.txRowH;
  }
}

void App::searchList(draw::Canvas& c) {
  if (filter->typing) {
    searchTyping(c);
    return;
  }
  const auto& d = Device();
  const SearchResult& result = searchFound();
  const std::vector<size_t>& found = result.found;
  const std::string q = quoted(text::Trim(filter->kb.text));
  // A tap on the line takes the query back to the keyboard.
  const int top = filterLine(c, q, static_cast<int64_t>(found.size()), result.expenses, result.income,
                             [this] { openSearch(); });
  if (found.empty()) {
    c.textC(f.bodyB, draw::ink, d.ScreenW / 2, top + 120,
            draw::fit(f.bodyB, "Nothing matches " + q + ".", d.ScreenW - 2 * d.Margin));
    c.textC(f.body, draw::blue, d.ScreenW / 2, top + 120 + static_cast<int>(1.6 * d.SizeBody),
            draw::fit(f.body, "The search reads categories, notes and account names.", d.ScreenW - 2 * d.Margin));
    return;
  }
  const auto& txs = L->Txs;
  listRows(c, top, static_cast<int>(found.size()), [&](int i) -> const ledger::Tx& { return txs[found[i]]; }, true);
}

void App::searchTyping(draw::Canvas& c) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int W = d.ScreenW, H = d.ScreenH, M = d.Margin;

  // The query line, drawn like the editor's text box, with CLEAR beside it.
  const int y = g.contentY, h = g.pagerH, clearW = g.monthW;
  const int boxW = W - 2 * M - clearW - 16;
  c.box(M, y, boxW, h, 8, draw::blue);
  c.text(f.bodyB, draw::ink, M + 24, middle(f.bodyB, y, h), draw::fitEnd(f.bodyB, filter->kb.text + "_", boxW - 48));
  button(c, W - M - clearW, y, clearW, h, "CLEAR", false, [this] { clearFilter(); });

  const int bottom = H - g.tabH - 20;
  const int keysTop = bottom - 5 * keyHeight() - 4 * keyGap();

  // What the query finds so far, and as many of its rows as fit above the
  // keys; DONE shows them all, paged.
  const std::string_view typed = text::Trim(filter->kb.text);
  const SearchResult& result = searchFound();
  const std::vector<size_t>& found = result.found;
  const int noteY = y + h + 16 + f.small.CapHeight() + 8;
  std::string note;
  if (typed.empty()) {
    note = "Type part of a category, note or account name.";
  } else if (found.empty()) {
    note = "Nothing matches " + quoted(typed) + ".";
  } else {
    note = counted(static_cast<int64_t>(found.size()), "entry", "entries");
    if (result.expenses > 0 || result.income <= 0) note += std::string(kDot) + draw::money(result.expenses);
    if (result.income > 0) note += std::string(kDot) + "+" + draw::money(result.income);
    note += std::string(kDot) + "DONE lists them all";
  }
  c.text(f.small, draw::blue, M, noteY, draw::fit(f.small, note, W - 2 * M));
  int rowY = noteY + 16;
  for (size_t i : found) {
    if (rowY + g.txRowH > keysTop - 16) break;
    txRow(c, rowY, g.txRowH, L->Txs[i], true);
    rowY += g.txRowH;
  }

  keyboard(c, keysTop, bottom, filter->kb, "", nullptr, [this] { Page = 0; },
           [this](const std::string& query) {
             // DONE on an empty query ends the search; else the results stay.
             if (query.empty()) {
               clearFilter();
               return;
             }
             filter->typing = false;
             Page = 0;
           });
}

}  // namespace quorlin::app
