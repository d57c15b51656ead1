// The App: the whole state of the user interface and the screens drawn from
// it.
//
// The interface is immediate-mode. Render paints a complete frame from the
// fields below and rebuilds the list of tap targets (hits) while painting;
// Touch runs the action of the topmost target under a tap, and actions only
// change state; the event loop then renders again. Nothing but this record
// lives between frames. Every method runs on the event loop's thread.
//
// The entry point makes the App with New, sets Synced, Store, the backup
// folders and the three callbacks, and hands it ledgers with SetBase.
#pragma once

#include <absl/time/time.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/draw/draw.h"
#include "base/error.h"
#include "base/time.h"
#include "ledger/ledger.h"
#include "store/store.h"

namespace quorlin::app {

using LedgerPtr = std::shared_ptr<const ledger::Ledger>;

// One tap target: the rectangle [x0, x1) × [y0, y1), its action and, for
// buttons, the label (informational only).
struct hit {
  int x0, y0, x1, y1;
  std::function<void()> fn;
  std::string label;
};

// Tab labels in tab order.
inline constexpr std::string_view tabNames[] = {"OVERVIEW", "TRANSACTIONS", "ACCOUNTS", "SET UP"};

// Text and shift state of the on-screen keyboard; owned by its caller.
struct kbState {
  std::string text;
  bool shift = false;
};

// The entry editor; present in App::ed while it is open.
struct editor {
  store::Entry e;
  bool isNew = false;
  std::string amount;  // as typed on the number pad
  Day date = kZeroDay;
  int field = 0;       // 0 amount, 1 category picker, 2 account picker, 3 note, 4 new category, 5 new account
  kbState kb;
  int page = 0;        // picker page, shared by the category and account pickers
  std::string err;
  bool confirm = false;  // DELETE armed
  // Where the edited entry stands in Store.Entries (none for a new one):
  // with entries sharing an ID, the one that was tapped.
  std::optional<size_t> at;
};

// The backups screen; present in App::bk while it is open.
struct backupView {
  int64_t page = 0;
  std::string confirm;  // Name of the backup whose RESTORE is armed
  std::string del;      // Name of the backup whose DELETE is armed
  std::string msg;
  bool failed = false;
};

// The setup screen; made on first need and kept in App::su.
struct setupView {
  int kind = 0;  // 0 expense categories, 1 income categories, 2 accounts
  std::string sel;
  bool adding = false;
  kbState kb;
  int page = 0;
  std::string msg;
  bool failed = false;
  bool confirm = false;
};

// The transaction list's filter: the expense transactions of one category
// in the period shown (a drill-down from the overview), or a search of the
// account shown through all periods. Period, MONTH/YEAR and account changes
// keep it; another tab or CLEAR ends it.
struct listFilter {
  std::string category;  // drill-down: the category exactly as recorded
  bool search = false;   // a search instead of a drill-down
  kbState kb;            // search: the query as typed
  bool typing = false;   // search: the keyboard is open
};

class SearchCache;
struct SearchResult;

class App {
 public:
  // Builds the fonts for the current device profile, sets Loc and the system
  // clock, an empty Store and Anchor = monthStart(Today()).
  static std::unique_ptr<App> New(absl::TimeZone zone);

  // --- State (the entry point and the screens read and write these) ---
  LedgerPtr L;     // Base merged with Store; absent until the first SetBase
  LedgerPtr Base;  // the ledger last given to SetBase
  store::Store Store;
  bool Synced = false;
  int Tab = 0;  // 0 overview, 1 transactions, 2 accounts, 3 setup
  std::string Profile;  // account filter; empty for all accounts
  bool Yearly = false;
  Day Anchor = kZeroDay;  // first day of a month inside the period shown
  int Page = 0;
  std::string Status;
  bool Failed = false;
  absl::TimeZone Loc;
  std::function<Clock::time_point()> Now;
  std::function<void()> OnRefresh;
  std::function<void()> OnExit;
  std::function<quorlin::Status(const store::Store&)> OnSave;  // the member Status hides the type
  std::string BackupDir;
  std::string BackupDirShown;
  std::optional<editor> ed;
  std::optional<backupView> bk;
  std::optional<setupView> su;
  std::optional<listFilter> filter;  // present while the list is filtered
  bool allCategories = false;        // the overview shows every category instead
  draw::Fonts f;
  std::vector<hit> hits;

  // --- Driven by the entry point ---
  // Installs a new base ledger, merges the Store into it and checks the
  // account filter. A null ledger is the placeholder shown before anything
  // came from the phone (one default account "Personal"); any other is a
  // ledger from the phone. The first call selects the last default profile,
  // and so does the first ledger from the phone while the user has not
  // chosen an account (chooseAccount); after that the filter only falls back
  // to all accounts when its account is gone.
  void SetBase(LedgerPtr ledger);
  // Paints the frame for the current state and rebuilds hits. The bytes are
  // RGBA, ScreenW × ScreenH, valid until the next Render.
  std::span<const uint8_t> Render();
  // Render's drawing into a canvas the caller owns (screen-sized, all
  // paper), for tests and tools that record the drawing or keep the frame.
  // Rebuilds hits like Render.
  void RenderInto(draw::Canvas& c);
  // Runs the action of the last-registered target holding (x, y); true when
  // one ran.
  bool Touch(int x, int y);
  // A swipe, named after the way the finger moved, that started on row
  // startY. Sideways on a tab with the period row (below its header, above
  // the tab bar): the next period (Left) or the previous one (Right), as ">"
  // and "<" do. Up and down on a paged list (transactions, accounts,
  // backups, every category): the next (Up) or previous (Down) page, as
  // "NEXT >" and "< PREV" do, and only where those are shown. Nothing while
  // a keyboard is open. True when it changed something.
  enum class SwipeDir { Left, Right, Up, Down };
  bool Swipe(SwipeDir dir, int startY);
  // The keyboard folio's keys. Left and right step the period where the
  // period row is shown; Home goes back to the overview (as its tab does)
  // from any tab, the page of every category and the backups screen.
  // Nothing while the editor or a keyboard is open. True when it changed
  // something.
  enum class HardKey { Left, Home, Right };
  bool Press(HardKey key);
  // 101 backups screen, 102 editor, 103 setup, else the tab.
  int ScreenKey() const;
  // Today's calendar date in Loc.
  Day Today() const;
  // "Saved on this tablet · N entries" (singular for one).
  std::string LocalStatus() const;

  // --- Shared by the screens (frame.cpp) ---
  struct Period {
    Day start;
    Day end;  // exclusive
    std::string label;
  };
  Period period() const;
  std::pair<Day, std::string> balanceDay() const;
  void shift(int n);
  void button(draw::Canvas& c, int x, int y, int w, int h, std::string_view label, bool filled,
              std::function<void()> action);
  void section(draw::Canvas& c, int y, std::string_view title, std::string_view note);
  void tabBar(draw::Canvas& c);
  // What a tap on tab i does.
  void selectTab(int i);
  void OpenBackups();
  void OpenSetup();
  // The user's choice of the account filter (empty: all accounts); from
  // then on SetBase never moves it to the phone's default account.
  void chooseAccount(std::string name);
  // Appends a tap target.
  void addHit(int x0, int y0, int x1, int y1, std::function<void()> fn, std::string label = {});

  // --- Tabs of the main screen (screens/) ---
  void overview(draw::Canvas& c);
  void transactions(draw::Canvas& c);
  void accounts(draw::Canvas& c);
  // withYear writes the date with its year (the search's rows span years).
  void txRow(draw::Canvas& c, int y, int h, const ledger::Tx& tx, bool withYear = false);
  void firstRun(draw::Canvas& c, int y);
  // One row of the top spending list; top is the largest category total of
  // the period, total the period's expenses.
  void catRow(draw::Canvas& c, int y, int h, std::string_view name, draw::Color colour,
              double amount, double top, double total);
  // The twelve months of income and expense bars ending with the period that
  // ends (exclusive) at end.
  void chart(draw::Canvas& c, int top, int height, Day end);
  // How many rows of height rowH fit on a page, and how many pages count
  // rows take: {perPage, pages}.
  std::pair<int, int> rowsPerPage(int count, int rowH) const;
  // The same for rows that start at top instead of contentY.
  std::pair<int, int> rowsPerPage(int count, int rowH, int top) const;
  // Clamps Page to [0, pages), draws the page buttons and returns Page.
  int pager(draw::Canvas& c, int pages);
  // The message of a period without transactions.
  void empty(draw::Canvas& c);

  // --- Drill-down and search (screens/filter.cpp, screens/categories.cpp) ---
  // The list of one expense category of the period shown (Tab 1).
  void drillDown(std::string category);
  // The list's search with the keyboard open, keeping a query already typed.
  void openSearch();
  void clearFilter();
  // Tab 1 while filter is present.
  void filteredList(draw::Canvas& c);
  // The line over a filtered list: what it shows, its count and totals, and
  // CLEAR; a tap on the line runs onTap when given. Returns the y where the
  // rows start.
  int filterLine(draw::Canvas& c, std::string_view what, int64_t count, double expenses, double income,
                 std::function<void()> onTap);
  // The overview's page of every expense category of the period.
  void categoriesPage(draw::Canvas& c);
  // The positions in L->Txs of the transactions the search finds, newest
  // first, and their totals.
  const SearchResult& searchFound();

  // --- Entry editor (edit/) ---
  void StartAdd();
  // Opens the stored entry with this ID. seq, when given, is the Seq of the
  // transaction of L that was tapped, which picks the very entry it shows
  // among entries sharing the ID; else the first entry with the ID opens.
  // Nothing opens when no entry has the ID.
  void StartEdit(const std::string& id, int64_t seq = 0);
  std::string defaultAccount() const;
  void renderEdit(draw::Canvas& c);
  void toggle(draw::Canvas& c, int x, int y, int w, int h, std::string_view label, bool selected,
              draw::Color colour, std::function<void()> onTap);
  // Re-merges the ledger shown, updates the status line and calls OnSave;
  // true when nothing failed. The one way the screens commit a store change.
  bool persist();
  // One labelled field row of the editor; the whole row is one target.
  void field(draw::Canvas& c, int y, int h, int labelW, std::string_view label, std::string_view value,
             const draw::Face& face, draw::Color colour, bool focused, std::function<void()> onTap);
  // The number pad between the two y positions.
  void numpad(draw::Canvas& c, int top, int bottom);
  // A tap on the number pad key labelled `key` ("0"-"9", ".", "DEL").
  void numpadKey(std::string_view key);
  // A tap on EXPENSE (false) or INCOME (true).
  void setKind(bool income);
  // Validates and stores the edited entry, then closes the editor; a
  // validation failure keeps it open with err set.
  void save();
  // The first call arms deletion; the second deletes and closes the editor.
  void del();
  // Adds a typed category name to the Store for the kind, in the spelling
  // of a category that matches it ignoring case when there is one
  // (store::KnownSpelling), and returns the name as kept.
  std::string addCategory(bool income, std::string_view name);

  // --- Keyboard, picker and suggestions (inputs/) ---
  void keyboard(draw::Canvas& c, int top, int bottom, kbState& kb, std::string_view title,
                const std::vector<std::string>* suggestions, std::function<void()> onChange,
                std::function<void(const std::string&)> onDone);
  void picker(draw::Canvas& c, int top, int bottom, int& page, std::string_view addLabel,
              const std::vector<std::string>& names, std::string_view current,
              std::function<void(const std::string&)> onPick, std::function<void()> onAdd);
  std::vector<std::string> suggestCategories(bool income, std::string_view typed) const;
  // The category names of L (an empty ledger while L is absent) for the kind.
  std::vector<std::string> categoryNames(bool income) const;

  // --- Backups screen (backups/) ---
  void renderBackups(draw::Canvas& c);
  void backupNow();
  void restore(const std::string& name);
  void deleteBackup(const std::string& name);

  // --- Setup screen (setup/) ---
  void renderSetup(draw::Canvas& c);
  std::vector<std::string> setupNames() const;
  void setupAdd(const std::string& name);
  void setupRemove();

 private:
  App() = default;
  void mainScreen(draw::Canvas& c);
  // Merges Base and Store into L and checks the account filter against it;
  // with pickDefault (always on the first merge) the last default profile
  // becomes the filter.
  void remerge(bool pickDefault = false);

  // The position in Store.Entries of the entry shown as the transaction of
  // L numbered seq; none when that is no tablet entry of the current merge.
  std::optional<size_t> tappedEntry(int64_t seq) const;

  bool accountChosen_ = false;  // the user picked the filter (chooseAccount)
  bool phoneSeen_ = false;      // a ledger from the phone has been installed

  std::optional<draw::Canvas> canvas_;  // reused from frame to frame
  std::shared_ptr<SearchCache> search_;  // the list's last search, made on first use

  void searchList(draw::Canvas& c);
  void searchTyping(draw::Canvas& c);
  // Pages of rows from top; row(i) is the i-th of count.
  void listRows(draw::Canvas& c, int top, int count, const std::function<const ledger::Tx&(int)>& row,
                bool withYear);
};

// The status text after a sync: "Synced Mar 5, 2:07 PM", then the last
// phone entry and (normal layout) the number of transactions.
std::string SyncStatus(const ledger::Ledger& l, Clock::time_point t, const absl::TimeZone& zone);
// The first day of d's month.
Day monthStart(Day d);
// An account's (or category's) name as the screens show it: trimmed, or
// "(no name)" when only white space is left, so a nameless account is never
// blank and never reads as "All accounts".
std::string shownName(std::string_view name);
// A count with its noun, the singular for exactly one: "1 entry", "0 entries".
std::string counted(int64_t n, std::string_view one, std::string_view many);

}  // namespace quorlin::app
