// The on-screen keyboard with its optional title, text box and suggestion
// strip, and the category suggestions it offers.
#include <algorithm>
#include <memory>
#include <set>

#include "app/app.h"
#include "app/inputs/keys.h"
#include "base/device.h"
#include "base/unicode.h"
#include "store/categories.h"

namespace quorlin::app {
namespace {

using draw::Canvas;
using draw::Face;

// Baseline of a text centred vertically in a box of top y and height h.
int midline(const Face& f, int y, int h) { return y + (h + f.CapHeight()) / 2; }

// True only for exactly one UTF-8 character. For example, "q" becomes empty after dropping one
// character, while "DEL" leaves "DE".
bool isOneChar(std::string_view s) { return !s.empty() && text::DropLastChar(s).empty(); }

std::string upperCaption(std::string_view label) {
  std::string out;
  // Upper-cases code point by code point, so non-ASCII letters keep whole UTF-8 sequences.
  for (char32_t c : text::CodePoints(label)) text::AppendUtf8(out, text::Upper(c));
  return out;
}

}  // namespace

std::vector<std::string> App::categoryNames(bool income) const {
  // A function-local static empty ledger stands in when none is loaded, so Categories always gets
  // a reference.
  static const ledger::Ledger empty;
  return store::Categories(L ? *L : empty, income, Store);
}

void App::keyboard(Canvas& c, int top, int bottom, kbState& kb, std::string_view title,
                   const std::vector<std::string>* suggestions, std::function<void()> onChange,
                   std::function<void(const std::string&)> onDone) {
  const DeviceProfile& dev = Device();
  const draw::Layout lay = draw::g();
  const int W = dev.ScreenW, M = dev.Margin;

  if (!title.empty()) {
    c.text(f.smallB, draw::blue, M, top + f.smallB.CapHeight(), title);
    // The text box sits 1.4 small-text sizes below the top, and the rest of the panel starts 16
    // below it.
    const int boxY = top + static_cast<int>(1.4 * dev.SizeSmall);
    c.box(M, boxY, W - 2 * M, lay.rowH, 8, draw::blue);
    c.text(f.bodyB, draw::ink, M + 24, midline(f.bodyB, boxY, lay.rowH),
           draw::fitEnd(f.bodyB, kb.text + "_", W - 2 * M - 48));  // what is typed stays in view
    top = boxY + lay.rowH + 16;
  }

  const int kgap = dev.Compact ? 8 : 12;
  // Five key rows share the height after four gaps, capped at 120; with a title they are capped
  // further, at 78 or 104.
  int kh = std::min(120, (bottom - top - 4 * kgap) / 5);
  if (!title.empty()) kh = std::min(kh, dev.Compact ? 78 : 104);
  // The keys are laid out upward from the bottom by this total height.
  const int kbH = 5 * kh + 4 * kgap;

  // The callbacks are shared by every key's target of this frame.
  auto change = std::make_shared<const std::function<void()>>(std::move(onChange));
  // Every key's target holds these shared pointers instead of its own copy of each callback.
  auto done = std::make_shared<const std::function<void(const std::string&)>>(std::move(onDone));
  // Targets write through this pointer, so the kbState passed in must outlive this frame's taps.
  kbState* state = &kb;

  if (suggestions) {
    c.text(f.smallB, draw::blue, M, top + f.smallB.CapHeight(),
           draw::fit(f.smallB,
                     suggestions->empty() ? "NO SUGGESTIONS \u2014 TYPE A NAME AND TAP DONE"
                                          : "SUGGESTIONS \u2014 TAP ONE TO USE IT",
                     W - 2 * M));
    const int ch = dev.Compact ? 60 : 80, sgap = dev.Compact ? 10 : 16, cols = dev.Compact ? 2 : 3;
    const int cw = (W - 2 * M - (cols - 1) * sgap) / cols;
    const int y1 = top + static_cast<int>(1.5 * dev.SizeSmall);
    // Rows must fit between y1 and 16 above the keys; adding one sgap allows for the last row
    // having no gap after it. For example, 400 pixels free, ch 80 and sgap 16 give (400 + 16) / 96
    // = 4 rows.
    const int rows = std::max(0, (bottom - kbH - 16 - y1 + sgap) / (ch + sgap));
    // Suggestions beyond cols × rows are not drawn.
    const size_t shown = std::min(suggestions->size(), static_cast<size_t>(cols * rows));
    for (size_t i = 0; i < shown; ++i) {
      const std::string& name = (*suggestions)[i];
      const int x = M + static_cast<int>(i % cols) * (cw + sgap);
      const int y = y1 + static_cast<int>(i / cols) * (ch + sgap);
      c.box(x, y, cw, ch, 3, draw::blue);
      c.textC(f.body, draw::blue, x + cw / 2, midline(f.body, y, ch), draw::fit(f.body, name, cw - 24));
      addHit(x, y, x + cw, y + ch, [state, done, name] {
        // A suggestion sets the text and calls done with the name untrimmed, and it does not run
        // onChange.
        state->text = name;
        if (*done) (*done)(name);
      }, name);
    }
  }

  const int rowWidth = W - 2 * M;
  for (size_t r = 0; r < kKeyRows.size(); ++r) {
    const auto row = kKeyRows[r];
    const int n = static_cast<int>(row.size());
    const int y = bottom - kbH + static_cast<int>(r) * (kh + kgap);
    int x = M;
    for (int i = 0; i < n; ++i) {
      const std::string_view label = row[i];
      // Each key takes its percentage of the row width left after the gaps. The last key runs to
      // the right margin, which absorbs any rounding.
      const int w = i == n - 1 ? W - M - x : (rowWidth - (n - 1) * kgap) * keyShare(label) / 100;
      const bool single = isOneChar(label);
      // Only one-character keys show the shifted caption.
      const std::string caption = single && kb.shift ? upperCaption(label) : std::string(label);
      // DONE is always solid, and SHIFT is solid while shift is on.
      const bool solid = label == "DONE" || (label == "SHIFT" && kb.shift);
      if (solid) {
        c.fill(x, y, w, kh, draw::ink);
        c.textC(f.smallB, draw::paper, x + w / 2, midline(f.smallB, y, kh), caption);
      } else {
        const Face& face = single ? f.bodyB : f.smallB;
        c.box(x, y, w, kh, 3, draw::ink);
        c.textC(face, draw::ink, x + w / 2, midline(face, y, kh), caption);
      }
      addHit(x, y, x + w, y + kh, [state, change, done, label] { typeKey(*state, label, *change, *done); },
             std::string(label));
      x += w + kgap;
    }
  }
}

std::vector<std::string> App::suggestCategories(bool income, std::string_view typed) const {
  std::set<std::string> used;
  // Names already in use are compared trimmed and lower-cased.
  for (const std::string& name : categoryNames(income)) used.insert(text::Lower(text::Trim(name)));
  const std::string q = text::Lower(text::Trim(typed));
  std::vector<std::string> out;
  for (const std::string& name : suggestionList(income)) {
    const std::string lower = text::Lower(name);
    // Suggestions are dropped when already in use, and when a non-empty query is not a substring,
    // ignoring case. For example, "ca" keeps "Car maintenance" and "Education".
    if (used.contains(lower)) continue;
    if (!q.empty() && lower.find(q) == std::string::npos) continue;
    out.push_back(name);
  }
  return out;
}

}  // namespace quorlin::app
