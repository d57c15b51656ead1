// Swipes and the keyboard folio's keys on each screen: each does what the
// button it stands for does, and only where that button is shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/screens/sample_ledger.h"
#include "base/device.h"

namespace quorlin::app {
namespace {

using testing::At;
using testing::D;
using testing::MakeLedger;
using testing::NewAppOn;
using testing::Row;
using Dir = App::SwipeDir;
using Key = App::HardKey;

// Runs each test on all three devices named in the instantiation below.
class Gestures : public ::testing::TestWithParam<const char*> {
 protected:
  // Restores pp after each parameter, so the next test does not start on this one's layout.
  void TearDown() override { SetDevice("pp"); }

  // 50 tablet entries in March 2025: the transaction list has pages.
  std::unique_ptr<App> app() {
    // Days cycle through 1 to 28 with amounts 1 to 50, all on Personal, so every row falls in
    // March 2025 under the fixed clock.
    std::vector<Row> rows;
    for (int i = 0; i < 50; ++i) {
      rows.push_back({false, D(2025, 3, 1 + i % 28), "Food", double(i + 1), "Personal", "", "id" + std::to_string(i)});
    }
    auto a = NewAppOn(GetParam(), &now);
    a->SetBase(MakeLedger({"Personal"}, rows));
    return a;
  }
  // A row inside the content area.
  static int contentY() { return draw::g().contentY + 100; }

  Clock::time_point now = At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));
};

// What the App looks like, in the terms the gestures change.
std::string state(const App& a) {
  // Joins ScreenKey, the anchor's year and month, and the page. The page comes from bk when it is
  // set, else from Page. The expected strings show 102 for the editor and 103 for set up's
  // screens.
  const Ymd d = Split(a.Anchor);
  return std::to_string(a.ScreenKey()) + " " + std::to_string(d.year) + "-" + std::to_string(d.month) +
         " page " + std::to_string(a.bk ? a.bk->page : a.Page);
}

TEST_P(Gestures, ActAsTheButtonsTheyStandFor) {
  // Each case sets the app up, runs one gesture, and gives whether that gesture should act and the
  // state it must leave.
  struct Case {
    std::string what;
    std::function<void(App&)> setUp;
    std::function<bool(App&)> gesture;
    bool acts;
    std::string after;
  } cases[] = {
      {"swipe left: next month", [](App&) {}, [](App& a) { return a.Swipe(Dir::Left, contentY()); }, true,
       "0 2025-4 page 0"},
      {"swipe right: previous month", [](App& a) { a.Tab = 1; },
       [](App& a) { return a.Swipe(Dir::Right, contentY()); }, true, "1 2025-2 page 0"},
      {"swipe right in a year: previous year", [](App& a) { a.Yearly = true; },
       [](App& a) { return a.Swipe(Dir::Right, contentY()); }, true, "0 2024-1 page 0"},
      {"sideways on the tab bar: nothing", [](App&) {},
       [](App& a) { return a.Swipe(Dir::Left, Device().ScreenH - 10); }, false, "0 2025-3 page 0"},
      {"sideways in the header: nothing", [](App&) {}, [](App& a) { return a.Swipe(Dir::Left, 130); }, false,
       "0 2025-3 page 0"},
      {"swipe up on the list: next page", [](App& a) { a.Tab = 1; },
       [](App& a) { return a.Swipe(Dir::Up, contentY()); }, true, "1 2025-3 page 1"},
      {"swipe down on the first page: nothing", [](App& a) { a.Tab = 1; },
       [](App& a) { return a.Swipe(Dir::Down, contentY()); }, false, "1 2025-3 page 0"},
      {"swipe down on the second page: first page",
       [](App& a) {
         // Page 1 is set directly; the down swipe must bring it back to 0.
         a.Tab = 1;
         a.Page = 1;
       },
       [](App& a) { return a.Swipe(Dir::Down, contentY()); }, true, "1 2025-3 page 0"},
      {"swipe up on the overview: nothing", [](App&) {}, [](App& a) { return a.Swipe(Dir::Up, contentY()); },
       false, "0 2025-3 page 0"},
      {"swipes in the editor: nothing (its date arrows stay put)", [](App& a) { a.StartAdd(); },
       [](App& a) { return a.Swipe(Dir::Left, contentY()) || a.Swipe(Dir::Up, contentY()); }, false,
       "102 2025-3 page 0"},
      {"left key: previous month", [](App& a) { a.Tab = 2; }, [](App& a) { return a.Press(Key::Left); }, true,
       "2 2025-2 page 0"},
      {"right key: next month", [](App&) {}, [](App& a) { return a.Press(Key::Right); }, true,
       "0 2025-4 page 0"},
      {"home key: the overview", [](App& a) { a.Tab = 1; }, [](App& a) { return a.Press(Key::Home); }, true,
       "0 2025-3 page 0"},
      {"home key from the backups screen", [](App& a) { a.OpenBackups(); },
       [](App& a) { return a.Press(Key::Home); }, true, "0 2025-3 page 0"},
      {"home key from set up", [](App& a) { a.Tab = 3; }, [](App& a) { return a.Press(Key::Home); }, true,
       "0 2025-3 page 0"},
      {"home key on the overview: nothing", [](App&) {}, [](App& a) { return a.Press(Key::Home); }, false,
       "0 2025-3 page 0"},
      {"keys in the editor: nothing", [](App& a) { a.StartAdd(); },
       [](App& a) { return a.Press(Key::Home) || a.Press(Key::Left) || a.Press(Key::Right); }, false,
       "102 2025-3 page 0"},
      {"keys on set up's keyboard: nothing",
       [](App& a) {
         a.Tab = 3;
         // Renders first so that the "+ NEW CATEGORY" target exists to tap.
         a.Render();
         ASSERT_TRUE(testing::Tap(a, "+ NEW CATEGORY"));
       },
       [](App& a) { return a.Press(Key::Home) || a.Press(Key::Left); }, false, "103 2025-3 page 0"},
      {"home key from a category's list ends its filter",
       [](App& a) {
         a.Tab = 1;
         // The && checks the filter only once Home has acted, and requires the filter to be gone.
         a.filter = listFilter{"Food"};
       },
       [](App& a) { return a.Press(Key::Home) && !a.filter; }, true, "0 2025-3 page 0"},
      {"home key closes the page of every category", [](App& a) { a.allCategories = true; },
       [](App& a) { return a.Press(Key::Home) && !a.allCategories; }, true, "0 2025-3 page 0"},
      {"a category's list keeps its filter through a swipe",
       [](App& a) {
         a.Tab = 1;
         // The swipe must act and leave the filter in place while the month moves back.
         a.filter = listFilter{"Food"};
       },
       [](App& a) { return a.Swipe(Dir::Right, contentY()) && a.filter; }, true, "1 2025-2 page 0"},
      {"keys and swipes while the search's keyboard is open: nothing",
       [](App& a) {
         a.Tab = 1;
         // Each call in the || chain returns false here, so every key and the swipe are all tried
         // in turn, and none may act.
         a.openSearch();
       },
       [](App& a) { return a.Press(Key::Home) || a.Press(Key::Left) || a.Swipe(Dir::Left, contentY()); }, false,
       "1 2025-3 page 0"},
      {"left key on set up (no period shown): nothing", [](App& a) { a.Tab = 3; },
       [](App& a) { return a.Press(Key::Left); }, false, "103 2025-3 page 0"},
  };
  // In the yearly case the anchor lands on January, so March 2025 becomes 2024-1. A true result
  // from a || chain stops at the first call that acted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh app per case, so no state carries between cases.
    auto a = app();
    c.setUp(*a);
    a->Render();  // the frame the user sees: its buttons are the targets
    EXPECT_EQ(c.gesture(*a), c.acts);
    // The strings are compared whole, so a gesture that also moved the page or the month fails
    // here.
    EXPECT_EQ(state(*a), c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, Gestures, ::testing::Values("pp", "move", "pure"));

}  // namespace
}  // namespace quorlin::app
