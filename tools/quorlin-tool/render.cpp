// quorlin-tool render: one screen of the program as a PNG, for looking at the
// screens without a tablet.
#include <absl/time/civil_time.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <optional>

#include "app/app.h"
#include "app/draw/draw.h"
#include "app/draw/png.h"
#include "base/device.h"
#include "base/file.h"
#include "base/time.h"
#include "command.h"
#include "ledger/ledger.h"
#include "net/fetch.h"
#include "store/store.h"

namespace quorlin::tool {
namespace {

constexpr std::string_view kUsage =
    "quorlin-tool render [--device pp|move|pure|rm2] [--tab 0-3] [--archive ZIP] [--store FILE]\n"
    "                    [--today YYYY-MM-DD] [--month YYYY-MM] [--yearly]\n"
    "                    [--account NAME] [--page N] [--status TEXT]\n"
    "                    [--category NAME | --search TEXT | --categories] OUT.png\n"
    "    Draws one frame of the main screen as the program would show it and\n"
    "    writes it as a PNG: on the Paper Pro (pp, the default), the Paper Pro\n"
    "    Move (move) or the Paper Pure and reMarkable 1 and 2 (pure or rm2, in\n"
    "    grey), on tab 0 (overview, the default), 1 (transactions), 2 (accounts)\n"
    "    or 3 (setup). --archive replays a sync archive such as cache.zip as the\n"
    "    synced data, --store adds the entries of an entries.json; without them\n"
    "    the screen shows the empty start-up ledger. --today fixes the date the\n"
    "    screen is drawn on (default: today in UTC); --month shows another month,\n"
    "    --yearly its whole year, --account one account, --page a page of the\n"
    "    transaction list; --status replaces the status line. --category\n"
    "    shows the list of one expense category of the period, as a tap on its\n"
    "    TOP SPENDING row does; --search the list's search for TEXT through\n"
    "    every period (an empty TEXT: the search's keyboard); --categories the\n"
    "    overview's page of every category of the period.";

int usageError(std::string_view why) { return UsageError("render", why, kUsage); }

int fail(const Error& e) {
  std::fprintf(stderr, "%s\n", e.Text().c_str());
  return 1;
}

// Defaults match the usage text: device pp, tab 0, page 0; each optional field stays empty unless
// its option is given.
struct Options {
  std::string device = "pp";
  int tab = 0;
  std::optional<std::string> archive, store, account, status, category, search;
  bool categories = false;
  std::optional<Day> today, month;
  bool yearly = false;
  int page = 0;
  std::string out;
};

// The whole text must be a base-10 int: "12" passes, while "12x", "", "+3" (from_chars takes no
// plus sign) and out-of-range values fail.
bool number(std::string_view s, int* v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return ec == std::errc() && p == s.data() + s.size();
}

// Reads the options; an empty text on success, else what is wrong.
std::string parse(const std::vector<std::string>& args, Options* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--yearly") {
      o->yearly = true;
      continue;
    }
    if (a == "--categories") {
      o->categories = true;
      continue;
    }
    // Any argument not starting with '-' is the output file wherever it sits; a lone "-" is taken
    // as an option and fails as unknown or as needing a value.
    if (!a.starts_with("-")) {
      if (!o->out.empty()) return "one output file only";
      o->out = a;
      continue;
    }
    // Each remaining option takes the next argument as its value even if it starts with '-':
    // "--status --tab" sets the status to "--tab".
    if (i + 1 == args.size()) return a + " needs a value";
    const std::string& v = args[++i];
    if (a == "--device") {
      if (v != "pp" && v != "move" && v != "pure" && v != "rm2") return "--device is pp, move, pure or rm2, not " + v;
      o->device = v;
    } else if (a == "--tab") {
      if (!number(v, &o->tab) || o->tab < 0 || o->tab > 3) return "--tab is 0, 1, 2 or 3, not " + v;
    } else if (a == "--page") {
      if (!number(v, &o->page)) return "--page wants a number, not " + v;
    } else if (a == "--archive") {
      o->archive = v;
    } else if (a == "--store") {
      o->store = v;
    } else if (a == "--account") {
      o->account = v;
    } else if (a == "--status") {
      o->status = v;
    } else if (a == "--category") {
      o->category = v;
    } else if (a == "--search") {
      o->search = v;
    } else if (a == "--today") {
      o->today = ParseDayExact(v);
      if (!o->today) return "--today wants YYYY-MM-DD, not " + v;
    } else if (a == "--month") {
      // YYYY-MM becomes YYYY-MM-01, so both the month check and the day parser apply, and the
      // anchor is that month's first day.
      o->month = ParseDayExact(v + "-01");
      if (!o->month) return "--month wants YYYY-MM, not " + v;
    } else {
      return "unknown option " + a;
    }
  }
  // The three views exclude one another; counting them as ints refuses any two or all three.
  if (int(o->category.has_value()) + int(o->search.has_value()) + int(o->categories) > 1) {
    return "one of --category, --search and --categories only";
  }
  if (o->out.empty()) return "which output file?";
  return {};
}

// Help is looked for in every argument before parsing, so "--status -h" prints usage instead of
// setting the status.
int run(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      std::printf("usage: %.*s\n", static_cast<int>(kUsage.size()), kUsage.data());
      return 0;
    }
  }
  Options o;
  if (std::string why = parse(args, &o); !why.empty()) return usageError(why);

  SetDevice(o.device);
  auto a = app::App::New(absl::UTCTimeZone());
  // Noon of the chosen day, so the date is that day in any reading.
  const Day today = o.today ? *o.today : DayIn(Clock::now(), absl::UTCTimeZone());
  const Clock::time_point now = Clock::time_point(today.time_since_epoch()) + std::chrono::hours(12);
  // The app's clock is fixed to that noon, and exit and refresh become no-ops, so the frame
  // depends only on the options and files.
  a->Now = [now] { return now; };
  a->Anchor = app::monthStart(today);
  a->OnExit = [] {};
  a->OnRefresh = [] {};

  // The store is loaded before the archive; either failure ends the run with status 1 before
  // anything is drawn.
  if (o.store) {
    auto s = store::LoadStore(*o.store);
    if (!s) return fail(s.error());
    a->Store = std::move(*s);
  }
  if (o.archive) {
    // The archive is read with net::Limits' default MaxBytes as its cap, and today goes to FromZip
    // as the day the ledger is built for.
    auto data = file::Read(*o.archive, net::Limits{}.MaxBytes);
    if (!data) return fail(data.error());
    auto l = ledger::FromZip(*data, today);
    if (!l) return fail(l.error());
    a->Synced = true;
    a->Status = app::SyncStatus(*l, now, absl::UTCTimeZone());
    a->SetBase(std::make_shared<const ledger::Ledger>(std::move(*l)));
  } else {
    a->SetBase(nullptr);
    a->Status = a->LocalStatus();
  }
  // These options come after the ledger setup, so --status replaces the sync status and --month
  // replaces the anchor taken from today.
  if (o.status) a->Status = *o.status;
  if (o.account) a->Profile = *o.account;
  if (o.month) a->Anchor = *o.month;
  a->Yearly = o.yearly;
  // Tab 3 goes through OpenSetup rather than a plain Tab assignment.
  if (o.tab == 3) {
    a->OpenSetup();
  } else {
    a->Tab = o.tab;
  }
  // As the taps get there: a TOP SPENDING row, SEARCH and its keys, the
  // count beside TOP SPENDING.
  if (o.category) {
    a->drillDown(*o.category);
  } else if (o.search) {
    a->openSearch();
    a->filter->kb.text = *o.search;
    // typing is set only for an empty search: --search "" shows the keyboard, any other text shows
    // its results.
    a->filter->typing = o.search->empty();
  } else if (o.categories) {
    // --categories forces tab 0 whatever --tab said.
    a->Tab = 0;
    a->allCategories = true;
  }
  a->Page = o.page;

  draw::Canvas c;
  a->RenderInto(c);
  // A failed write exits with 1, like a failed load; argument errors exit with 2.
  if (auto st = draw::WritePNG(c, o.out); !st) return fail(st.error());
  return 0;
}

// Registers render in the command table during static initialization.
const Command kRender("render", kUsage, run);

}  // namespace
}  // namespace quorlin::tool
