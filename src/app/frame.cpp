// The frame every main screen shares: the header with EXIT, REFRESH and
// "+ ADD", the status line, the period row, the account selector and the tab
// bar; and the two widgets all screens use, button and section.
#include <iterator>
#include <string>

#include "app/app.h"
#include "base/device.h"
#include "base/unicode.h"

namespace quorlin::app {

namespace {

// Baseline of a text centred vertically in a box of top y and height h.
int middle(const draw::Face& face, int y, int h) { return y + (h + face.CapHeight()) / 2; }

}  // namespace

std::string shownName(std::string_view name) {
  const std::string_view trimmed = text::Trim(name);
  return trimmed.empty() ? std::string("(no name)") : std::string(trimmed);
}

void App::button(draw::Canvas& c, int x, int y, int w, int h, std::string_view label, bool filled,
                 std::function<void()> action) {
  const draw::Face& face = f.head.Width(label) > w - 16 ? f.smallB : f.head;
  if (filled) {
    c.fill(x, y, w, h, draw::ink);
  } else {
    c.box(x, y, w, h, 4, draw::ink);
  }
  c.textC(face, filled ? draw::paper : draw::ink, x + w / 2, middle(face, y, h), label);
  if (action) addHit(x, y, x + w, y + h, std::move(action), std::string(label));
}

void App::section(draw::Canvas& c, int y, std::string_view title, std::string_view note) {
  const auto& d = Device();
  c.text(f.head, draw::ink, d.Margin, y, title);
  if (!note.empty()) c.textR(f.smallB, draw::blue, d.ScreenW - d.Margin, y, note);
  c.fill(d.Margin, y + 12, d.ScreenW - 2 * d.Margin, 3, draw::ruleInk);
}

void App::tabBar(draw::Canvas& c) {
  const auto& d = Device();
  const int W = d.ScreenW, H = d.ScreenH, tabH = draw::g().tabH;
  c.fill(0, H - tabH, W, 5, draw::ink);
  const int tw = W / static_cast<int>(std::size(tabNames));
  // One face for all four labels, so the bar reads evenly.
  const draw::Face* face = &f.head;
  for (auto name : tabNames) {
    if (face->Width(name) > tw - 12) face = &f.smallB;
  }
  const int n = static_cast<int>(std::size(tabNames));
  for (int i = 0; i < n; ++i) {
    const int x = i * tw;
    // The last tab takes the columns W / 4 leaves over (2 on the Move), so no
    // strip at the edge is white under a selected tab or dead to taps.
    const int w = i == n - 1 ? W - x : tw;
    const bool on = (i == Tab);
    if (on) c.fill(x, H - tabH, w, tabH, draw::ink);
    c.textC(*face, on ? draw::paper : draw::ink, x + w / 2, middle(*face, H - tabH, tabH),
            tabNames[i]);
    addHit(x, H - tabH, x + w, H, [this, i] { selectTab(i); }, std::string(tabNames[i]));
  }
}

void App::selectTab(int i) {
  // Another tab ends the list's filter; every tab ends the page of all
  // categories, which OVERVIEW thus closes.
  if (i != Tab) filter.reset();
  allCategories = false;
  Tab = i;
  Page = 0;
}

void App::mainScreen(draw::Canvas& c) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int W = d.ScreenW, H = d.ScreenH, M = d.Margin;

  // Header: EXIT at the right, REFRESH beside it when syncing is possible,
  // "+ ADD" to their left and the title in what room is left.
  button(c, W - M - g.btnW, g.btnY, g.btnW, g.btnH, "EXIT", false, OnExit);
  int addX = W - M - 2 * g.btnW - 20;
  if (Synced) {
    button(c, addX, g.btnY, g.btnW, g.btnH, "REFRESH", false, OnRefresh);
    addX = W - M - 3 * g.btnW - 40;
  }
  // The list's SEARCH: in the header on the Paper Pro, at the end of the
  // account selector's row on the Move, whose header has no room left.
  const bool searchable = Tab == 1 && L != nullptr;
  int titleEnd = addX;
  if (searchable && !d.Compact) {
    titleEnd = addX - 20 - g.btnW;
    button(c, titleEnd, g.btnY, g.btnW, g.btnH, "SEARCH", filter && filter->search, [this] { openSearch(); });
  }
  constexpr std::string_view title = "TALLIMO";
  const int titleRoom = titleEnd - M - 20;
  const draw::Face& titleFace = f.title.Width(title) > titleRoom ? f.head : f.title;
  c.text(titleFace, draw::ink, M, g.titleY, draw::fit(titleFace, title, titleRoom));

  c.fill(addX, g.btnY, g.btnW, g.btnH, draw::ink);
  c.textC(f.head, draw::paper, addX + g.btnW / 2, middle(f.head, g.btnY, g.btnH), "+ ADD");
  addHit(addX, g.btnY, addX + g.btnW, g.btnY + g.btnH, [this] { StartAdd(); }, "+ ADD");

  c.text(f.small, Failed ? draw::red : draw::blue, M, g.statusY, draw::fit(f.small, Status, W - 2 * M));
  c.fill(M, g.ruleY, W - 2 * M, 4, draw::ruleInk);

  if (!L) {
    c.textC(f.title, draw::ink, W / 2, H / 2 - 40, "No data yet");
    c.textC(f.body, draw::blue, W / 2, H / 2 + 30,
            draw::fit(f.body, "Tap REFRESH once the tablet is on Wi-Fi.", W - 2 * M));
    return;
  }

  // Period row: arrows around the period's name, then MONTH and YEAR.
  const Period p = period();
  int right, monthX;
  if (d.Compact) {
    monthX = W - M - g.monthW - g.yearW;
    right = monthX - 24;
  } else {
    right = M + 2 * g.arrowW + 500;
    monthX = M + 2 * g.arrowW + 530;
  }
  button(c, M, g.rowY, g.arrowW, g.rowH, "<", false, [this] { shift(-1); });
  button(c, right - g.arrowW, g.rowY, g.arrowW, g.rowH, ">", false, [this] { shift(+1); });
  // The period's name is never shortened: it only drops to the smaller face.
  const draw::Face& labelFace =
      f.title.Width(p.label) > right - M - 2 * g.arrowW - 16 ? f.head : f.title;
  c.textC(labelFace, draw::ink, (M + right) / 2, middle(labelFace, g.rowY, g.rowH), p.label);
  button(c, monthX, g.rowY, g.monthW, g.rowH, "MONTH", !Yearly, [this] {
    if (!Yearly) return;
    Yearly = false;
    Page = 0;
    const Day today = Today();
    if (Split(today).year == Split(Anchor).year) Anchor = monthStart(today);
  });
  button(c, monthX + g.monthW, g.rowY, g.yearW, g.rowH, "YEAR", Yearly, [this] {
    Yearly = true;
    Page = 0;
  });

  // Account selector: opens the accounts tab, where an account is chosen.
  std::string acct = Profile.empty() ? std::string("All accounts") : shownName(Profile);
  int ax, ay, ah;
  if (d.Compact) {
    acct = "Account: " + acct;
    ax = M;
    ay = g.acctY;
    ah = g.acctH;
  } else {
    ax = monthX + g.monthW + g.yearW + 30;
    ay = g.rowY;
    ah = g.rowH;
  }
  int aw = W - ax - M;
  if (searchable && d.Compact) {
    aw -= g.btnW + 16;
    button(c, W - M - g.btnW, ay, g.btnW, ah, "SEARCH", filter && filter->search, [this] { openSearch(); });
  }
  c.box(ax, ay, aw, ah, 4, draw::blue);
  c.textC(f.smallB, draw::blue, ax + aw / 2, middle(f.smallB, ay, ah), draw::fit(f.smallB, acct, aw - 30));
  // The accounts tab reached from here keeps the list's filter: choosing an
  // account there comes back to the filtered list (accounts.cpp).
  addHit(ax, ay, searchable && d.Compact ? ax + aw : W - M, ay + ah, [this] {
    Tab = 2;
    Page = 0;
  });

  c.fill(M, g.rule2Y, W - 2 * M, 4, draw::ruleInk);

  switch (Tab) {
    case 0:
      if (allCategories) {
        categoriesPage(c);
      } else {
        overview(c);
      }
      break;
    case 1:
      transactions(c);
      break;
    case 2:
      accounts(c);
      break;
    default:
      break;
  }
  tabBar(c);
}

}  // namespace quorlin::app
