// The entry editor's screen: header, kind toggles, the field rows and the
// lower panel (number pad, picker or keyboard) chosen by the focused field.
#include <fmt/format.h>

#include <chrono>

#include "app/app.h"
#include "base/device.h"
#include "base/unicode.h"

namespace quorlin::app {
namespace {

using namespace std::chrono;
using draw::Canvas;

// The baseline that centres capital letters vertically in the box. For example, y 100, h 80 and
// cap height 30 give 155, so the caps span 125 to 155 and leave 25 above and below.
int midline(const draw::Face& f, int y, int h) { return y + (h + f.CapHeight()) / 2; }

// "Jan 5"
std::string shortDate(Day d) {
  // Splits the day into its parts and prints the month abbreviation and the unpadded day number.
  const Ymd s = Split(d);
  return fmt::format("{} {}", MonthAbbr(s.month), s.day);
}

// "Today, Jan 5", "Yesterday, Jan 4" or "Mon, Jan 5, 2026".
std::string dateLabel(Day d, Day today) {
  // Only today and the day before get a relative word; every other day falls through to the full
  // form with its weekday and year.
  if (d == today) return "Today, " + shortDate(d);
  if (d == today - days(1)) return "Yesterday, " + shortDate(d);
  // The year is zero-padded to four digits.
  return fmt::format("{}, {}, {:04d}", WeekdayAbbr(d), shortDate(d), Split(d).year);
}

// The width a field row's value is fitted to, inside its box.
int valueRoom(int labelW) { return Device().ScreenW - 2 * Device().Margin - labelW - 48; }

// Puts the keyboard on the note, shifted for a fresh note.
void editNote(editor& ed) {
  // Field code 3 is the note, which makes renderEdit's lower panel draw the keyboard.
  ed.field = 3;
  // The keyboard starts from the current note, so typing continues it rather than replacing it.
  ed.kb.text = ed.e.Note;
  // Shift starts on only for an empty note, so the first letter typed comes out upper-case.
  ed.kb.shift = ed.e.Note.empty();
}

}  // namespace

void App::toggle(Canvas& c, int x, int y, int w, int h, std::string_view label, bool selected, draw::Color colour,
                 std::function<void()> onTap) {
  // A selected toggle is filled in its colour with paper-coloured text; an unselected one is a
  // 4-pixel outline with text in its colour.
  if (selected) {
    c.fill(x, y, w, h, colour);
  } else {
    c.box(x, y, w, h, 4, colour);
  }
  c.textC(f.head, selected ? draw::paper : colour, x + w / 2, midline(f.head, y, h), label);
  addHit(x, y, x + w, y + h, std::move(onTap), std::string(label));
}

void App::field(Canvas& c, int y, int h, int labelW, std::string_view label, std::string_view value,
                const draw::Face& face, draw::Color colour, bool focused, std::function<void()> onTap) {
  const DeviceProfile& dev = Device();
  const int W = dev.ScreenW, M = dev.Margin;
  c.text(f.smallB, draw::blue, M, midline(f.smallB, y, h), label);
  // The box starts after the label column and runs to the right margin.
  const int bx = M + labelW, bw = W - 2 * M - labelW;
  // Focus shows as a thick blue frame (8) instead of a thin ink one (3).
  if (focused) {
    c.box(bx, y, bw, h, 8, draw::blue);
  } else {
    c.box(bx, y, bw, h, 3, draw::ink);
  }
  // The value starts 24 inside the box, and valueRoom is the box width minus 48, so 24 pixels are
  // kept free on each side.
  c.text(face, colour, bx + 24, midline(face, y, h), draw::fit(face, value, valueRoom(labelW)));
  // The tap target covers the label column as well as the box.
  addHit(M, y, W - M, y + h, std::move(onTap), std::string(label));
}

void App::numpad(Canvas& c, int top, int bottom) {
  static constexpr std::string_view keys[4][3] = {
      {"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {".", "0", "DEL"}};
  const DeviceProfile& dev = Device();
  const int kgap = dev.Compact ? 12 : 20;
  // Three key columns share the content width after two gaps.
  const int kw = (dev.ScreenW - 2 * dev.Margin - 2 * kgap) / 3;
  // The four rows split the panel height after three gaps, capped at 170. For example, top 900,
  // bottom 1800 and gap 20 give (900 - 60) / 4 = 210, which is capped to 170.
  const int kh = std::min(170, (bottom - top - 3 * kgap) / 4);
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 3; ++col) {
      const std::string_view k = keys[r][col];
      const int x = dev.Margin + col * (kw + kgap), y = top + r * (kh + kgap);
      const draw::Face& face = k == "DEL" ? f.head : f.big;
      c.box(x, y, kw, kh, 4, draw::ink);
      c.textC(face, draw::ink, x + kw / 2, midline(face, y, kh), k);
      // k views a string literal in the static table, so capturing it by value stays valid after
      // this frame.
      addHit(x, y, x + kw, y + kh, [this, k] { numpadKey(k); }, std::string(k));
    }
  }
}

void App::renderEdit(Canvas& c) {
  // With no editor open, nothing is drawn.
  if (!ed) return;
  const DeviceProfile& dev = Device();
  const draw::Layout lay = draw::g();
  const int W = dev.ScreenW, H = dev.ScreenH, M = dev.Margin;
  const int gap = dev.Compact ? 10 : 16, labelW = dev.Compact ? 160 : 250;
  editor& e = *ed;

  // Header: title, SAVE, CANCEL and, for a stored entry, DELETE.
  const draw::Face& titleFace = !e.isNew && dev.Compact ? f.head : f.title;
  c.text(titleFace, draw::ink, M, lay.titleY, e.isNew ? "NEW ENTRY" : "EDIT ENTRY");
  // SAVE sits rightmost, and CANCEL drops the editor, so the next frame returns at the check
  // above.
  button(c, W - M - lay.btnW, lay.btnY, lay.btnW, lay.btnH, "SAVE", true, [this] { save(); });
  button(c, W - M - 2 * lay.btnW - 20, lay.btnY, lay.btnW, lay.btnH, "CANCEL", false, [this] { ed.reset(); });
  if (!e.isNew) {
    // Buttons are stacked leftward from the right margin with 20 between them: SAVE at W-M-btnW,
    // CANCEL 20 before it, and DELETE another 20 before that.
    const int x = W - M - 3 * lay.btnW - 40;
    c.fill(x, lay.btnY, lay.btnW, lay.btnH, draw::red);
    // The label reads SURE? while confirm is set.
    c.textC(f.head, draw::paper, x + lay.btnW / 2, midline(f.head, lay.btnY, lay.btnH), e.confirm ? "SURE?" : "DELETE");
    addHit(x, lay.btnY, x + lay.btnW, lay.btnY + lay.btnH, [this] { del(); }, "DELETE");
  }

  // Hint line and rule.
  std::string_view hint = "Stored on this tablet only";
  draw::Color hintColour = draw::blue;
  // An error message outranks the delete prompt, which outranks the default line; both of them are
  // shown in red.
  if (!e.err.empty()) {
    hint = e.err;
    hintColour = draw::red;
  } else if (e.confirm) {
    hint = "Tap SURE? to delete this entry for good";
    hintColour = draw::red;
  }
  c.text(f.smallB, hintColour, M, lay.statusY, draw::fit(f.smallB, hint, W - 2 * M));
  c.fill(M, lay.ruleY, W - 2 * M, 4, draw::ruleInk);

  // Kind toggles.
  const int y0 = lay.rowY, half = (W - 2 * M) / 2;
  toggle(c, M, y0, half, lay.rowH, "EXPENSE", !e.e.Income, draw::red, [this] { setKind(false); });
  // The second toggle takes what the first leaves over, so an odd width loses no pixel. For
  // example, a width of 1001 gives 500 and 501.
  toggle(c, M + half, y0, W - 2 * M - half, lay.rowH, "INCOME", e.e.Income, draw::green, [this] { setKind(true); });

  // AMOUNT.
  const int y1 = y0 + lay.rowH + 2 * gap;
  // An empty amount shows as $0. The colour follows the kind: green for income, red for an
  // expense.
  field(c, y1, lay.rowH, labelW, "AMOUNT", e.amount.empty() ? "$0" : "$" + e.amount, f.big,
        e.e.Income ? draw::green : draw::red, e.field == 0, [this] { ed->field = 0; });

  // DATE: arrows a day either way, the box itself back to today.
  const int y2 = y1 + lay.rowH + gap;
  c.text(f.smallB, draw::blue, M, midline(f.smallB, y2, lay.rowH), "DATE");
  // Square arrow buttons move the date by one day, with no limit checked here.
  button(c, M + labelW, y2, lay.rowH, lay.rowH, "<", false, [this] { ed->date -= days(1); });
  button(c, W - M - lay.rowH, y2, lay.rowH, lay.rowH, ">", false, [this] { ed->date += days(1); });
  // q is the width between the two arrows. The box inside it leaves 8 pixels on each side, and the
  // label is centred on the whole field area, which is the box's centre too.
  const int q = W - 2 * M - labelW - 2 * lay.rowH;
  const int dx = M + labelW + lay.rowH + 8;
  c.box(dx, y2, q - 16, lay.rowH, 3, draw::ink);
  c.textC(f.bodyB, draw::ink, M + labelW + (W - 2 * M - labelW) / 2, midline(f.bodyB, y2, lay.rowH),
          draw::fit(f.bodyB, dateLabel(e.date, Today()), q - 40));
  // Tapping the date box resets it to today.
  addHit(dx, y2, dx + q - 16, y2 + lay.rowH, [this] { ed->date = Today(); });

  // CATEGORY, ACCOUNT and NOTE.
  const int y3 = y2 + lay.rowH + gap;
  // Trimming makes a category of only spaces count as unset, so it shows the blue "Choose..."
  // prompt.
  const std::string_view category = text::Trim(e.e.Category);
  // The row stays highlighted while either its picker (1) or the new-category keyboard (4) is
  // open.
  field(c, y3, lay.rowH, labelW, "CATEGORY", category.empty() ? "Choose..." : category, f.bodyB,
        category.empty() ? draw::blue : draw::ink, e.field == 1 || e.field == 4, [this] {
          ed->field = 1;
          // Opening the picker always starts at its first page.
          ed->page = 0;
        });
  const int y4 = y3 + lay.rowH + gap;
  field(c, y4, lay.rowH, labelW, "ACCOUNT", shownName(e.e.Account), f.bodyB, draw::ink,
        e.field == 2 || e.field == 5, [this] {
          ed->field = 2;
          ed->page = 0;
        });
  const int y5 = y4 + lay.rowH + gap;
  // While the keyboard types into the note, its end and the cursor stay in
  // view; field's own fit then finds it fitting and keeps it.
  const bool typing = e.field == 3;
  // The cursor mark makes a typed note never empty, so "Optional" appears only when the note is
  // not being edited.
  const std::string note = typing ? draw::fitEnd(f.body, e.e.Note + "_", valueRoom(labelW)) : e.e.Note;
  field(c, y5, lay.rowH, labelW, "NOTE", note.empty() ? "Optional" : note, f.body,
        note.empty() ? draw::blue : draw::ink, typing, [this] { editNote(*ed); });

  const int rule = y5 + lay.rowH + 2 * gap;
  c.fill(M, rule, W - 2 * M, 4, draw::ruleInk);

  // The lower panel serves the focused field.
  const int top = rule + 2 * gap, bottom = H - M;
  // Field codes: 0 amount, 1 category picker, 2 account picker, 3 note, 4 new category name, 5 new
  // account name.
  switch (e.field) {
    case 0:
      numpad(c, top, bottom);
      break;
    case 1:
      picker(c, top, bottom, e.page, "+ NEW CATEGORY", categoryNames(e.e.Income), e.e.Category,
             [this](const std::string& name) {
               // Choosing a category clears any error and moves straight on to the note.
               ed->e.Category = name;
               ed->err.clear();
               editNote(*ed);
             },
             [this] {
               // "+ NEW CATEGORY" opens the name keyboard empty with shift on.
               ed->field = 4;
               ed->kb = kbState{"", true};
             });
      break;
    case 2: {
      std::vector<std::string> accounts;
      // Without a ledger the account list is empty.
      if (L) {
        for (const ledger::Profile& p : L->Profiles) accounts.push_back(p.Name);
      }
      picker(c, top, bottom, e.page, "+ NEW ACCOUNT", accounts, e.e.Account,
             [this](const std::string& name) {
               ed->e.Account = name;
               // Choosing an account moves focus on to the category.
               ed->field = 1;
             },
             [this] {
               ed->field = 5;
               ed->kb = kbState{"", true};
             });
      break;
    }
    case 3:
      // onChange copies every edit into the note as it is typed; DONE stores the trimmed text and
      // returns focus to the amount.
      keyboard(c, top, bottom, e.kb, "", nullptr, [this] { ed->e.Note = ed->kb.text; },
               [this](const std::string& name) {
                 ed->e.Note = name;
                 ed->field = 0;
               });
      break;
    case 4: {
      // Recomputed every frame from the typed text; an empty result passes nullptr, which hides
      // the suggestion area altogether.
      const std::vector<std::string> suggestions = suggestCategories(e.e.Income, e.kb.text);
      keyboard(c, top, bottom, e.kb, "NEW CATEGORY NAME", suggestions.empty() ? nullptr : &suggestions, nullptr,
               [this](const std::string& name) {
                 // DONE on an empty name goes back to the category picker without adding anything.
                 if (name.empty()) {
                   ed->field = 1;
                   return;
                 }
                 // The name addCategory returns is stored, not the typed one.
                 ed->e.Category = addCategory(ed->e.Income, name);
                 ed->err.clear();
                 editNote(*ed);
                 persist();
               });
      break;
    }
    case 5: {
      // Passing an empty list, rather than nullptr, shows the "no suggestions" line but draws no
      // suggestion boxes.
      const std::vector<std::string> none;
      keyboard(c, top, bottom, e.kb, "NEW ACCOUNT NAME", &none, nullptr, [this](const std::string& name) {
        if (name.empty()) {
          ed->field = 2;
          return;
        }
        // The new account is added to the store, chosen for the entry and saved, and focus moves
        // on to the category.
        Store.AddAccount(name);
        ed->e.Account = name;
        ed->field = 1;
        persist();
      });
      break;
    }
    default:
      break;
  }
}

}  // namespace quorlin::app
