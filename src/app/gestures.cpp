// What swipes and the keyboard folio's keys do: each is a shortcut for a
// button the screen already shows, so it acts only where that button is.
#include <string_view>

#include "app/app.h"
#include "base/device.h"

namespace quorlin::app {
namespace {

bool periodShown(const App& a) { return a.L && a.ScreenKey() < 3; }

// The editor, set up's keyboard or the search's keyboard is open.
bool typing(const App& a) {
  return a.ed || (a.Tab == 3 && a.su && a.su->adding && !a.bk) || (a.filter && a.filter->typing && !a.bk);
}

}  // namespace

bool App::Swipe(SwipeDir dir, int startY) {
  if (typing(*this)) return false;
  const draw::Layout g = draw::g();
  if (dir == SwipeDir::Left || dir == SwipeDir::Right) {
    if (!periodShown(*this) || startY < g.rowY || startY >= Device().ScreenH - g.tabH) return false;
    shift(dir == SwipeDir::Left ? +1 : -1);
    return true;
  }
  const int key = ScreenKey();
  if (key != 1 && key != 2 && key != 101 && !(key == 0 && allCategories)) return false;
  // The pager's own buttons, as the last frame registered them: there is a
  // next page exactly when "NEXT >" is on the screen.
  const std::string_view label = dir == SwipeDir::Up ? "NEXT >" : "< PREV";
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (it->label == label) {
      auto fn = it->fn;  // as Touch: the action must not run out of a vector it may rebuild
      fn();
      return true;
    }
  }
  return false;
}

bool App::Press(HardKey key) {
  if (typing(*this)) return false;
  if (key == HardKey::Home) {
    if (!bk && Tab == 0 && !allCategories) return false;
    bk.reset();
    selectTab(0);
    return true;
  }
  if (!periodShown(*this)) return false;
  shift(key == HardKey::Right ? +1 : -1);
  return true;
}

}  // namespace quorlin::app
