// The overview tab: the period's income, expenses and net, the balance, the
// largest expense categories, twelve months of bars and the latest
// transactions; and the two pieces the transaction list shares with it, the
// transaction row and the first-run hint.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/app.h"
#include "base/device.h"
#include "base/unicode.h"

namespace quorlin::app {

namespace {

int middle(const draw::Face& face, int y, int h) { return y + (h + face.CapHeight()) / 2; }

struct Sums {
  double income = 0;
  double expenses = 0;
};

Sums sums(const std::vector<ledger::Tx>& txs) {
  Sums s;
  for (const auto& t : txs) (t.Income ? s.income : s.expenses) += t.Amount;
  return s;
}

// A category's amount is written in bodyB, or in smallB when it is wider
// than its column in bodyB.
const draw::Face& amountFace(const draw::Fonts& f, std::string_view amount) {
  return f.bodyB.Width(amount) > draw::g().amtW ? f.smallB : f.bodyB;
}

// Clear pixels between a category's bar and its amount.
constexpr int kBarGap = 12;

// The chart's expense bars and their legend: solid in red on colour panels,
// hatched on grey ones beside the solid income bars.
draw::Pattern expenseFill() { return Device().Grey ? draw::Pattern::Hatch : draw::Pattern::Solid; }

// "Mar 05".
std::string shortDate(Day d) {
  const Ymd ymd = Split(d);
  return fmt::format("{} {:02}", MonthAbbr(ymd.month), ymd.day);
}

}  // namespace

void App::overview(draw::Canvas& c) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int W = d.ScreenW, H = d.ScreenH, M = d.Margin;
  const Period p = period();
  const std::vector<ledger::Tx> txs = L->In(Profile, p.start, p.end);
  const Sums s = sums(txs);
  const std::vector<ledger::CatSum> cats = ledger::ByCategory(txs, false);

  int y = g.contentY;

  // Figure boxes: the value takes the largest face it fits in.
  const int gap = d.Compact ? 14 : 30;
  const int boxW = (W - 2 * M - 2 * gap) / 3;
  const int pad = g.figH / 8;
  auto figure = [&](int i, std::string_view label, double value, draw::Color colour) {
    const int x = M + i * (boxW + gap);
    c.box(x, y, boxW, g.figH, 4, colour);
    c.text(f.smallB, colour, x + pad, y + pad + f.smallB.CapHeight() + 4, label);
    // On a grey panel income wears its "+" here as in every row.
    const std::string v = (d.Grey && i == 0 ? "+" : "") + draw::money(value);
    const int room = boxW - 2 * pad;
    const draw::Face* face = &f.head;
    for (const draw::Face* candidate : {&f.huge, &f.big}) {
      if (candidate->Width(v) <= room) {
        face = candidate;
        break;
      }
    }
    c.text(*face, colour, x + pad, y + g.figH - pad - 4, draw::fit(*face, v, room));
  };
  const double net = s.income - s.expenses;
  figure(0, "INCOME", s.income, draw::green);
  figure(1, "EXPENSES", s.expenses, draw::red);
  figure(2, "NET", net, net < 0 ? draw::red : draw::ink);

  y += g.figH + static_cast<int>(1.4 * d.SizeBody);
  const auto [day, caption] = balanceDay();
  const double balance = L->Balance(Profile, day);
  c.text(f.body, draw::ink, M, y, caption);
  c.textR(f.bodyB, balance < 0 ? draw::red : draw::ink, W - M, y, draw::money(balance));

  y += static_cast<int>(2 * d.SizeHead);
  const std::string catNote = counted(static_cast<int64_t>(cats.size()), "category", "categories");
  section(c, y, "TOP SPENDING", catNote);
  if (!cats.empty()) {
    // The note opens the page of every category; its target reaches from
    // the heading's top down to the first row, wide enough for a finger.
    const int noteW = std::max(f.smallB.Width(catNote) + 40, W / 4);
    addHit(W - M - noteW, y - f.head.CapHeight() - 24, W - M, y + 24, [this] {
      allCategories = true;
      Page = 0;
    }, catNote);
  }
  y += 24;
  if (cats.empty()) {
    c.text(f.body, draw::blue, M, y + g.catRowH - 10,
           draw::fit(f.body, "No expenses yet. Tap + ADD to record one.", W - 2 * M));
    firstRun(c, y + 2 * g.catRowH);
  }
  for (int i = 0; i < static_cast<int>(cats.size()) && i < g.catRows; ++i) {
    catRow(c, y + i * g.catRowH, g.catRowH, cats[i].Name, draw::catColors[i % 8], cats[i].Amount,
           cats[0].Amount, s.expenses);
    addHit(M, y + i * g.catRowH, W - M, y + (i + 1) * g.catRowH,
           [this, name = cats[i].Name] { drillDown(name); }, cats[i].Name);
  }

  // The rows are reserved in full, so the chart never moves with the data.
  y += static_cast<int>(1.5 * d.SizeHead) + g.catRows * g.catRowH;
  section(c, y, "LAST 12 MONTHS", "");
  const int A = static_cast<int>(0.85 * d.SizeSmall);
  const int wI = f.smallB.Width("Income"), wE = f.smallB.Width("Expenses");
  const int x0 = W - (wI + M + wE + 2 * A);
  c.fill(x0 - 46, y - A, A, A, draw::green);
  c.text(f.smallB, draw::green, x0 + A - 36, y - 2, "Income");
  const int x1 = x0 + wI + A;
  c.pattern(x1 - 10, y - A, A, A, draw::red, expenseFill());
  c.text(f.smallB, draw::red, x1 + A, y - 2, "Expenses");
  chart(c, y + 28, g.chartH, p.end);

  y += g.chartH + static_cast<int>(2.1 * d.SizeHead) + 28;
  section(c, y, "LATEST", counted(static_cast<int64_t>(txs.size()), "entry", "entries"));
  y += 18;
  for (const auto& t : txs) {
    if (y + g.txRowH > H - g.tabH - 20) break;
    txRow(c, y, g.txRowH, t);
    y += g.txRowH;
  }
}

void App::chart(draw::Canvas& c, int top, int height, Day end) {
  const auto& d = Device();
  const int W = d.ScreenW, M = d.Margin;
  Day last = monthStart(end - std::chrono::days(1));
  if (Yearly) {
    // The current year's chart ends at the current month, not in the future.
    const Day now = monthStart(Today());
    if (last > now && Split(last).year == Split(now).year) last = now;
  }
  std::array<Day, 12> months;
  std::array<Sums, 12> totals;
  double peak = 0;
  for (int i = 0; i < 12; ++i) {
    months[i] = AddMonths(last, i - 11);
    totals[i] = sums(L->In(Profile, months[i], AddMonths(months[i], 1)));
    peak = std::max({peak, totals[i].income, totals[i].expenses});
  }

  c.text(f.small, draw::blue, M, top + static_cast<int>(0.9 * d.SizeSmall), "peak " + draw::money(peak));
  const int slot = (W - 2 * M) / 12;
  const int group = 4 * slot / 5;
  const int barW = (group - 4) / 2;
  const int base = top + height - static_cast<int>(1.25 * d.SizeSmall);
  const int maxBar =
      height - static_cast<int>(1.25 * d.SizeSmall) - static_cast<int>(1.2 * d.SizeSmall);
  const Day shown = monthStart(Anchor);
  for (int j = 0; j < 12; ++j) {
    const int gx = M + slot * j + (slot - group) / 2;
    if (peak > 0) {
      const int hI = static_cast<int>(maxBar * totals[j].income / peak);
      c.fill(gx, base - hI, barW, hI, draw::green);
      const int hE = static_cast<int>(maxBar * totals[j].expenses / peak);
      c.pattern(gx + barW + 4, base - hE, barW, hE, draw::red, expenseFill());
    }
    const std::string_view name = MonthAbbr(Split(months[j]).month);
    const bool here = !Yearly && months[j] == shown;
    c.textC(here ? f.smallB : f.small, here ? draw::blue : draw::ink, gx + group / 2, top + height, name);
    // The month's whole column, bars and name, shows that month.
    addHit(M + slot * j, top, M + slot * (j + 1), top + height + 8, [this, m = months[j]] {
      Yearly = false;
      Anchor = m;
      Page = 0;
    }, fmt::format("{} {:04}", name, Split(months[j]).year));
  }
  c.fill(M, base, W - 2 * M, 4, draw::ink);
}

void App::catRow(draw::Canvas& c, int y, int h, std::string_view name, draw::Color colour,
                 double amount, double top, double total) {
  const auto& d = Device();
  const draw::Layout g = draw::g();
  const int W = d.ScreenW, M = d.Margin;
  const int sq = static_cast<int>(0.8 * d.SizeBody);
  const int sqY = y + h / 2 - sq / 2;
  c.swatch(M, sqY, sq, sq, colour);

  const int nameX = M + sq + sq / 2;
  const int nameW = (W - M - g.pctW - g.amtW - nameX) * 46 / 100;
  c.text(f.body, draw::ink, nameX, middle(f.body, y, h), draw::fit(f.body, shownName(name), nameW));

  // The amount stands right-aligned in its column; an amount too wide for
  // the column in either face reaches further left, and the bars give way.
  const int amountRight = W - M - g.pctW - 12;
  auto amountLeft = [&](double v) {
    const std::string s = draw::money(v);
    return amountRight - amountFace(f, s).Width(s);
  };
  if (top > 0) {
    const int barX = nameX + nameW + 16;
    // Every row scales to the same room, which the largest amount's text
    // may narrow, so the bars still compare.
    const int room = std::min(W - M - g.pctW - g.amtW - nameX - nameW - 26, amountLeft(top) - kBarGap - barX);
    if (room > 0) {
      // Even the smallest category keeps a bar that can be seen; no bar
      // reaches its own amount, whose text may be wider than the largest's.
      const int bar = std::min(std::max(static_cast<int>(room * amount / top), 4), amountLeft(amount) - kBarGap - barX);
      if (bar > 0) c.swatch(barX, sqY, bar, sq, colour);
    }
  }
  if (total > 0) {
    c.textR(f.small, draw::blue, W - M, middle(f.small, y, h), fmt::format("{:.0f}%", amount / total * 100));
  }
  const std::string a = draw::money(amount);
  const draw::Face& face = amountFace(f, a);
  c.textR(face, draw::ink, amountRight, middle(face, y, h), a);
}

void App::txRow(draw::Canvas& c, int y, int h, const ledger::Tx& tx, bool withYear) {
  const auto& d = Device();
  const int W = d.ScreenW, M = d.Margin;
  const std::string amount = fmt::format("{}{}", tx.Income ? "+" : "", draw::money(tx.Amount));
  const draw::Color amountColour = tx.Income ? draw::green : draw::red;

  // The fields of the detail, joined by the drawing so that each keeps its
  // own direction and a middle dot in a note is never taken for a joint.
  std::vector<std::string_view> fields;
  const std::string account = Profile.empty() ? shownName(tx.Profile) : std::string();
  if (Profile.empty()) fields.push_back(account);
  fields.push_back(tx.Note);
  if (!tx.ID.empty()) {
    // Only entries typed here can be edited here; synced rows have no target.
    addHit(M, y, W - M, y + h, [this, id = tx.ID, seq = tx.Seq] { StartEdit(id, seq); });
    if (Synced) fields.push_back("added here");
  }
  const std::string detail = draw::joinFields(fields);

  // A category of only spaces is a name the user cannot see: it shows as
  // accounts without a name do.
  const std::string category = shownName(tx.Category);
  const int amountW = f.bodyB.Width(amount);
  std::string date = shortDate(tx.Date);
  if (withYear) date += fmt::format(", {:04}", Split(tx.Date).year);
  if (d.Compact) {
    const int b1 = y + h * 44 / 100;
    c.textR(f.bodyB, amountColour, W - M, b1, amount);
    c.text(f.bodyB, draw::ink, M, b1, draw::fit(f.bodyB, category, W - 2 * M - amountW - 24));
    fields.insert(fields.begin(), date);
    const std::string line2 = draw::joinFields(fields);
    c.text(f.small, draw::blue, M, y + h * 82 / 100, draw::fit(f.small, line2, W - 2 * M));
  } else {
    const int b = middle(f.bodyB, y, h);
    // The category's column starts after the date's, which the year widens.
    const int dateW = withYear ? 150 + f.small.Width(", 0000") : 150;
    c.text(f.small, draw::blue, M, b, date);
    c.textR(f.bodyB, amountColour, W - M, b, amount);
    const std::string cat = draw::fit(f.bodyB, category, W - 2 * M - amountW - dateW - 40);
    c.text(f.bodyB, draw::ink, M + dateW, b, cat);
    if (!detail.empty()) {
      const int catW = f.bodyB.Width(cat);
      const int room = W - 2 * M - amountW - catW - dateW - 68;
      if (room > 80) {
        c.text(f.small, draw::blue, M + catW + dateW + 28, b, draw::fit(f.small, detail, room));
      }
    }
  }
  c.fill(M, y + h - 2, W - 2 * M, 2, draw::blue);
}

void App::firstRun(draw::Canvas& c, int y) {
  if (!L || !L->Txs.empty()) return;
  const auto& d = Device();
  const int W = d.ScreenW, M = d.Margin;
  const std::string hint =
      draw::fit(f.small, "New here? Set up your categories and accounts first:", W - 2 * M);
  c.text(f.small, draw::blue, W / 2 - f.small.Width(hint) / 2, y, hint);
  const int bw = std::min(W - 2 * M, 700);
  button(c, (W - bw) / 2, y + 24, bw, draw::g().pagerH, "SET UP CATEGORIES", true,
         [this] { OpenSetup(); });
}

}  // namespace quorlin::app
