// The accounts tab: each account with what it spent in the period and its
// balance; a tap chooses the account the other tabs show. BACKUP & RESTORE
// below the rows leads to the backups screen.
#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/device.h"
#include "base/unicode.h"

namespace quorlin::app {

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

  std::vector<std::string> names{std::string()};
  for (const auto& prof : L->Profiles) names.push_back(prof.Name);
  const int n = static_cast<int>(names.size());

  button(c, M, H - g.tabH - g.pagerH - 20, W - 2 * M, g.pagerH, "BACKUP & RESTORE", false,
         [this] { OpenBackups(); });

  // The rows share the room above the button; there is no paging.
  const int rowH = std::min((H - headY - g.pagerH - g.tabH - 56) / n, g.acctRowMax);
  const int pad = d.Compact ? 4 : 6;
  int y = headY + 16;
  for (const std::string& name : names) {
    const bool selected = (name == Profile);
    double spent = 0;
    for (const auto& t : L->In(name, p.start, p.end)) {
      if (!t.Income) spent += t.Amount;
    }
    const double balance = L->Balance(name, day);
    if (selected) {
      c.fill(M, y + pad, W - 2 * M, rowH - 2 * pad, draw::ink);
    } else {
      c.box(M, y + pad, W - 2 * M, rowH - 2 * pad, 3, draw::ink);
    }
    const draw::Color nameColour = selected ? draw::paper : draw::ink;
    const draw::Color spentColour = selected ? draw::paper : draw::red;
    const draw::Color balanceColour = selected ? draw::paper : balance < 0 ? draw::red : draw::ink;
    const std::string label = name.empty() ? std::string("All accounts") : std::string(text::Trim(name));
    const std::string balanceText = draw::money(balance);
    if (d.Compact) {
      const int b1 = y + rowH * 45 / 100;
      c.textR(f.bodyB, balanceColour, W - M - 24, b1, balanceText);
      c.text(f.bodyB, nameColour, M + 24, b1,
             draw::fit(f.bodyB, label, W - 2 * M - f.bodyB.Width(balanceText) - 72));
      c.text(f.small, spentColour, M + 24, y + rowH * 80 / 100, "spent " + draw::money(spent));
    } else {
      const int b = y + (rowH + f.bodyB.CapHeight()) / 2;
      c.text(f.bodyB, nameColour, M + 30, b, draw::fit(f.bodyB, label, 640));
      c.textR(f.body, spentColour, W - M - 430, b, draw::money(spent));
      c.textR(f.bodyB, balanceColour, W - M - 30, b, balanceText);
    }
    addHit(M, y, W - M, y + rowH, [this, name] {
      Profile = name;
      Tab = 0;
      Page = 0;
    });
    y += rowH;
  }
}

}  // namespace quorlin::app
