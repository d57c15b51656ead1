// The accounts tab: each account with what it spent in the period and its
// balance; a tap chooses the account the other tabs show. BACKUP & RESTORE
// below the rows leads to the backups screen.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "app/app.h"
#include "base/device.h"

namespace quorlin::app {

namespace {

// Baselines of a row of height h, from its top: the name and balance line,
// and on the compact layout the "spent" line under it (0 otherwise).
struct Lines {
  int first, second;
};
Lines lines(const draw::Fonts& f, bool compact, int h) {
  if (compact) return {h * 45 / 100, h * 80 / 100};
  return {(h + f.bodyB.CapHeight()) / 2, 0};
}

// How far a line reaches below its baseline: what the face's size leaves
// under its cap height, the room descenders take.
int below(const draw::Face& face) { return static_cast<int>(std::ceil(face.Size())) - face.CapHeight(); }

// The lowest row whose lines stay inside its frame (inset pixels in from
// the row's edges) and clear of each other.
int neededRowH(const draw::Fonts& f, bool compact, int inset) {
  for (int h = 1;; ++h) {
    const Lines l = lines(f, compact, h);
    const int last = compact ? l.second + below(f.small) : l.first + below(f.bodyB);
    const bool apart = !compact || l.second - f.small.CapHeight() >= l.first + below(f.bodyB);
    if (l.first - f.bodyB.CapHeight() >= inset && last <= h - inset && apart) return h;
  }
}

struct Figures {
  double spent = 0;
  double balance = 0;
};

// What an account spent in [from, to) and its balance at the end of day. The
// ledger's queries take the name "" for every account, so a profile that is
// really named "" has its figures picked out of the whole.
Figures figures(const ledger::Ledger& l, const std::string& name, bool all, Day from, Day to, Day day) {
  Figures out;
  const bool nameless = name.empty() && !all;
  for (const auto& t : l.In(name, from, to)) {
    if (!t.Income && (!nameless || t.Profile.empty())) out.spent += t.Amount;
  }
  if (!nameless) {
    out.balance = l.Balance(name, day);
    return out;
  }
  for (const auto& p : l.Profiles) {
    if (p.Name.empty()) out.balance += p.Starting;
  }
  for (const auto& t : l.In("", kZeroDay, day + std::chrono::days(1))) {
    if (t.Profile.empty()) out.balance += t.Income ? t.Amount : -t.Amount;
  }
  return out;
}

}  // namespace

void App::accounts(draw::Canvas& c) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int W = d.ScreenW, H = d.ScreenH, M = d.Margin;
  const Period p = period();
  const auto [day, caption] = balanceDay();

  const int headY = g.contentY + static_cast<int>(1.3 * d.SizeSmall);
  c.text(f.smallB, draw::blue, M + 24, headY, "ACCOUNT");
  if (!d.Compact) c.textR(f.smallB, draw::blue, W - M - 430, headY, "SPENT");
  c.textR(f.smallB, draw::blue, W - M - 24, headY,
          caption == "Balance to date" ? "BALANCE TO DATE" : "END BALANCE");

  // Row 0 is all accounts; row i > 0 the profile i - 1.
  const int n = static_cast<int>(L->Profiles.size()) + 1;
  const int pad = d.Compact ? 4 : 6;
  const int top = headY + 16;
  int buttonTop = H - g.tabH - g.pagerH - 20;
  // The rows share the room above the button while each keeps the height
  // its lines need; beyond that they are paged with the transaction list's
  // pager, which takes the button's place, and the button moves up over it.
  int rowH = std::min((buttonTop - 20 - top) / n, g.acctRowMax);
  int first = 0, last = n;
  if (const int need = neededRowH(f, d.Compact, pad + 3); rowH < need) {
    buttonTop -= g.pagerH + 20;
    rowH = need;
    const int perPage = std::max(1, (buttonTop - 20 - top) / rowH);
    first = perPage * pager(c, (n + perPage - 1) / perPage);
    last = std::min(n, first + perPage);
  }
  button(c, M, buttonTop, W - 2 * M, g.pagerH, "BACKUP & RESTORE", false, [this] { OpenBackups(); });

  const Lines at = lines(f, d.Compact, rowH);
  int y = top;
  for (int i = first; i < last; ++i) {
    const bool all = i == 0;
    const std::string& name = all ? std::string() : L->Profiles[i - 1].Name;
    // An account named "" cannot be chosen: the empty filter means all
    // accounts. It is listed with its own figures, never as selected.
    const bool choosable = all || !name.empty();
    const bool selected = choosable && name == Profile;
    const Figures fig = figures(*L, name, all, p.start, p.end, day);
    if (selected) {
      c.fill(M, y + pad, W - 2 * M, rowH - 2 * pad, draw::ink);
    } else {
      c.box(M, y + pad, W - 2 * M, rowH - 2 * pad, 3, draw::ink);
    }
    const draw::Color nameColour = selected ? draw::paper : draw::ink;
    const draw::Color spentColour = selected ? draw::paper : draw::red;
    const draw::Color balanceColour = selected ? draw::paper : fig.balance < 0 ? draw::red : draw::ink;
    const std::string label = all ? std::string("All accounts") : shownName(name);
    const std::string balanceText = draw::money(fig.balance);
    if (d.Compact) {
      c.textR(f.bodyB, balanceColour, W - M - 24, y + at.first, balanceText);
      c.text(f.bodyB, nameColour, M + 24, y + at.first,
             draw::fit(f.bodyB, label, W - 2 * M - f.bodyB.Width(balanceText) - 72));
      c.text(f.small, spentColour, M + 24, y + at.second, "spent " + draw::money(fig.spent));
    } else {
      c.text(f.bodyB, nameColour, M + 30, y + at.first, draw::fit(f.bodyB, label, 640));
      c.textR(f.body, spentColour, W - M - 430, y + at.first, draw::money(fig.spent));
      c.textR(f.bodyB, balanceColour, W - M - 30, y + at.first, balanceText);
    }
    if (choosable) {
      addHit(M, y, W - M, y + rowH, [this, name] {
        chooseAccount(name);
        // A filtered list sent the user here through the account selector:
        // back to it, for the chosen account.
        Tab = filter ? 1 : 0;
        Page = 0;
      });
    }
    y += rowH;
  }
}

}  // namespace quorlin::app
