// The setup screen: the user's lists of expense categories, income categories
// and accounts. Names are added with the on-screen keyboard (with suggestions
// for categories) and removed with a confirming second tap; accounts that
// still carry transactions, that come from the phone, or that are the last
// one are refused. Every change is written at once through persist.
#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "base/device.h"
#include "base/unicode.h"

namespace quorlin::app {

namespace {

// These three tables are indexed by v.kind: 0 for expense categories, 1 for income (passed as true
// to the category helpers) and kAccounts for accounts.
constexpr std::string_view kKindNames[] = {"expense categories", "income categories", "accounts"};
constexpr std::string_view kKindTabs[] = {"EXPENSES", "INCOME", "ACCOUNTS"};
constexpr std::string_view kNewTitles[] = {"NEW EXPENSE CATEGORY", "NEW INCOME CATEGORY", "NEW ACCOUNT NAME"};
constexpr int kAccounts = 2;

std::string quoted(std::string_view name) { return fmt::format("\"{}\"", text::Trim(name)); }

}  // namespace

void App::renderSetup(draw::Canvas& c) {
  const auto& dev = Device();
  const draw::Layout l = draw::g();
  const int W = dev.ScreenW, H = dev.ScreenH, M = dev.Margin;
  // su is dereferenced unchecked, so a setup view must exist whenever this screen draws.
  setupView& v = *su;

  c.text(dev.Compact ? f.head : f.title, draw::ink, M, l.titleY, "SET UP");
  button(c, W - M - l.btnW, l.btnY, l.btnW, l.btnH, "EXIT", false, OnExit);

  // REMOVE shows only with a name selected and the keyboard closed; setupRemove turns its label
  // into SURE? by setting confirm.
  if (!v.sel.empty() && !v.adding) {
    const int x = W - M - 2 * l.btnW - 20;
    const std::string_view label = v.confirm ? "SURE?" : "REMOVE";
    c.fill(x, l.btnY, l.btnW, l.btnH, draw::red);
    c.textC(f.head, draw::paper, x + l.btnW / 2, l.btnY + (l.btnH + f.head.CapHeight()) / 2, label);
    addHit(x, l.btnY, x + l.btnW, l.btnY + l.btnH, [this] { setupRemove(); }, std::string(label));
  }

  std::string hint;
  draw::Color hintColour = draw::blue;
  // Hint order: a pending confirmation wins, then the last add or remove message (red when
  // refused), then the selection, then the default.
  if (v.confirm) {
    hint = "Tap SURE? to remove " + quoted(v.sel) + ". Past entries keep it.";
    hintColour = draw::red;
  } else if (!v.msg.empty()) {
    hint = v.msg;
    if (v.failed) hintColour = draw::red;
  } else if (!v.sel.empty()) {
    hint = "Tap REMOVE to take " + quoted(v.sel) + " off the list";
  } else {
    hint = "No amounts needed — just names";
  }
  c.text(f.smallB, hintColour, M, l.statusY, draw::fit(f.smallB, hint, W - 2 * M));
  c.fill(M, l.ruleY, W - 2 * M, 4, draw::ruleInk);

  // A tap on a kind tab, the current one included, starts a fresh view: it is
  // also the way out of the keyboard without adding anything.
  const int tw = (W - 2 * M) / 3;
  const draw::Color kindColours[] = {draw::red, draw::green, draw::blue};
  for (int i = 0; i < 3; i++) {
    const int x = M + i * tw;
    // The last tab takes the remainder, so for W - 2M = 1000 the tabs are 333, 333 and 334 wide,
    // with no gap at the right.
    const int w = i == 2 ? W - M - x : tw;
    toggle(c, x, l.rowY, w, l.rowH, kKindTabs[i], v.kind == i, kindColours[i], [this, i] {
      su = setupView{};
      su->kind = i;
    });
  }

  const std::string intro =
      dev.Compact ? std::string("Tap + NEW to add, or a name to remove it.")
                  : fmt::format("Your {}. Tap + NEW to add one, or tap a name to remove it.", kKindNames[v.kind]);
  c.text(f.small, draw::blue, M, l.rowY + l.rowH + f.small.CapHeight() + 24, draw::fit(f.small, intro, W - 2 * M));
  const int y8 = l.rowY + l.rowH + static_cast<int>(1.4 * dev.SizeSmall) + 34;
  c.fill(M, y8, W - 2 * M, 4, draw::ruleInk);

  const int top = y8 + 24;
  const int bottom = H - l.tabH - 20;
  const auto onDone = [this](const std::string& name) { setupAdd(name); };
  // While adding, the keyboard replaces the name list, and the early return keeps the picker from
  // drawing under it.
  if (v.adding) {
    if (v.kind == kAccounts) {
      keyboard(c, top, bottom, v.kb, kNewTitles[v.kind], nullptr, nullptr, onDone);
    } else {
      const std::vector<std::string> suggestions = suggestCategories(v.kind == 1, v.kb.text);
      // An empty suggestion list is passed as nullptr.
      keyboard(c, top, bottom, v.kb, kNewTitles[v.kind], suggestions.empty() ? nullptr : &suggestions, nullptr,
               onDone);
    }
    return;
  }

  const std::vector<std::string> names = setupNames();
  picker(
      c, top, bottom, v.page, v.kind == kAccounts ? "+ NEW ACCOUNT" : "+ NEW CATEGORY", names, v.sel,
      [this](const std::string& name) {
        // Tapping the selected name again deselects it. Any tap drops a pending confirmation and
        // the old message, so SURE? never carries over to another name.
        su->sel = su->sel == name ? std::string() : name;
        su->confirm = false;
        su->msg.clear();
      },
      [this] {
        // + NEW opens the keyboard empty with shift on and drops the selection, which also hides
        // REMOVE.
        su->adding = true;
        su->kb.text.clear();
        su->kb.shift = true;
        su->sel.clear();
        su->confirm = false;
        su->msg.clear();
      });
}

std::vector<std::string> App::setupNames() const {
  std::vector<std::string> names;
  // Without a view this falls back to kind 0, the expense categories.
  const int kind = su ? su->kind : 0;
  if (kind == kAccounts) {
    if (L) {
      for (const ledger::Profile& p : L->Profiles) names.push_back(p.Name);
    }
    return names;
  }
  return categoryNames(kind == 1);
}

void App::setupAdd(const std::string& name) {
  setupView& v = *su;
  v.adding = false;
  // An empty name just closes the keyboard.
  if (name.empty()) return;
  std::string kept = name;
  if (v.kind == kAccounts) {
    Store.AddAccount(name);
  } else {
    // The message shows the name addCategory returns, which can differ from what was typed.
    kept = addCategory(v.kind == 1, name);
  }
  if (!persist()) return;  // the main status line reports it
  v.msg = "Added " + quoted(kept);
  v.failed = false;
  v.sel.clear();
}

void App::setupRemove() {
  setupView& v = *su;
  if (v.sel.empty()) return;

  auto refuse = [&v](std::string msg) {
    v.msg = std::move(msg);
    v.failed = true;
  };
  // Categories need only the two taps; no use check is made, and the hint says past entries keep
  // the name.
  if (v.kind != kAccounts) {
    if (!v.confirm) {
      v.confirm = true;
      return;
    }
    Store.RemoveCategory(v.kind == 1, v.sel);
  } else {
    int64_t used = 0;
    size_t profiles = 0;
    if (L) {
      used = std::count_if(L->Txs.begin(), L->Txs.end(), [&](const ledger::Tx& t) { return t.Profile == v.sel; });
      profiles = L->Profiles.size();
    }
    // Checks run in this order, with a refusal before confirm is set. For example, an account with
    // 3 transactions is refused at once and never reaches SURE?.
    if (used > 0) return refuse(fmt::format("{} has {}, so it stays.", quoted(v.sel), counted(used, "entry", "entries")));
    // Only names listed in Store.Accounts can be removed here; others are refused with the sync
    // message.
    if (std::find(Store.Accounts.begin(), Store.Accounts.end(), v.sel) == Store.Accounts.end()) {
      return refuse("This account comes from the phone sync and can't be removed here.");
    }
    // With no ledger, profiles is 0, so this refuses as well.
    if (profiles <= 1) return refuse("Keep at least one account.");
    if (!v.confirm) {
      v.confirm = true;
      return;
    }
    Store.RemoveAccount(v.sel);
    // A removed account can't stay as the current Profile.
    if (Profile == v.sel) Profile.clear();
  }

  // If persist fails, no message is set, but the selection and confirmation are still cleared.
  if (persist()) {
    v.msg = "Removed " + quoted(v.sel);
    v.failed = false;
  }
  v.sel.clear();
  v.confirm = false;
}

}  // namespace quorlin::app
