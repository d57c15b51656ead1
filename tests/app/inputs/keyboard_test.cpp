/*
 * Tests the on-screen keyboard in two halves. typeKey applies one key to a kbState's text and
 * shift flag and reports edits and DONE through callbacks. App::keyboard draws the keys, an
 * optional title box and a suggestion strip, and registers a tap target for each. The drawing
 * tests record one call, then read positions from the app's hits and touch them, and the touched
 * targets write into the kbState the caller passed in. The byte limit, trimming on DONE and
 * whole-character deletion are checked through typeKey alone.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/inputs/keys.h"

namespace quorlin::app {
namespace {

using testing::FindHit;
using testing::FindText;
using testing::NewApp;
using testing::Record;

// Noon on 15 March 2025, passed to every app these tests build.
const Clock::time_point kNow = testing::At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));

struct Typed {
  std::string text;
  bool shift;
  int changes;
  std::vector<std::string> done;
};

// Takes kb by value and feeds it each key in order. changes counts the onChange calls, and done
// collects each text that onDone receives.
Typed typeAll(kbState kb, const std::vector<std::string_view>& keys) {
  Typed t{"", false, 0, {}};
  std::function<void()> onChange = [&] { ++t.changes; };
  std::function<void(const std::string&)> onDone = [&](const std::string& s) { t.done.push_back(s); };
  for (std::string_view k : keys) typeKey(kb, k, onChange, onDone);
  t.text = kb.text;
  t.shift = kb.shift;
  return t;
}

TEST(Keyboard, KeySequencesTable) {
  // Each case gives the starting text and shift, the keys, and the text, shift and edit count
  // expected after them.
  struct Case {
    const char* name;
    kbState start;
    std::vector<std::string_view> keys;
    std::string text;
    bool shift;
    int changes;
  } cases[] = {
      {"shift capitalises one letter", {"", true}, {"g", "o"}, "Go", false, 2},
      {"shift is used up by a digit", {"", true}, {"7", "a"}, "7a", false, 2},
      {"shift survives SPACE", {"", true}, {"SPACE", "a"}, " A", false, 2},
      {"SHIFT flips", {"", false}, {"SHIFT", "a", "SHIFT", "SHIFT", "b"}, "Ab", false, 2},
      {"SHIFT alone changes no text", {"x", false}, {"SHIFT"}, "x", true, 0},
      {"punctuation keys", {"", false}, {"'", "&", "-", ".", ","}, "'&-.,", false, 5},
      {"DEL drops a two-byte letter whole", {"Caf\u00e9", false}, {"DEL"}, "Caf", false, 1},
      {"DEL drops a three-byte character whole", {"5\u20ac", false}, {"DEL"}, "5", false, 1},
      {"DEL on nothing does nothing", {"", true}, {"DEL"}, "", true, 0},
      {"DEL keeps the shift", {"ab", true}, {"DEL", "c"}, "aC", false, 2},
      {"DONE changes nothing", {" ab ", true}, {"DONE"}, " ab ", true, 0},
  };
  // SHIFT never counts as an edit: in "SHIFT flips", SHIFT then a gives "A" and clears the shift,
  // SHIFT twice leaves it off, and b stays lower case.
  for (const Case& c : cases) {
    Typed t = typeAll(c.start, c.keys);
    EXPECT_EQ(t.text, c.text) << c.name;
    EXPECT_EQ(t.shift, c.shift) << c.name;
    EXPECT_EQ(t.changes, c.changes) << c.name;
  }
}

TEST(Keyboard, SixtyByteLimitStopsTypingButNotDelOrDone) {
  // A text already at kMaxTypedBytes refuses every key that would add to it, so changes stays 0.
  const std::string full(kMaxTypedBytes, 'a');
  Typed t = typeAll({full, false}, {"b", "SPACE", "SHIFT", "c"});
  EXPECT_EQ(t.text, full);
  EXPECT_EQ(t.changes, 0);

  // DEL still removes a byte, and DONE hands over the shortened text.
  t = typeAll({full, false}, {"DEL", "DONE"});
  EXPECT_EQ(t.text, full.substr(1));
  ASSERT_EQ(t.done.size(), 1u);
  EXPECT_EQ(t.done[0], full.substr(1));

  // One byte short of the limit still takes a letter and reaches it exactly.
  t = typeAll({full.substr(1), false}, {"z", "z"});
  EXPECT_EQ(t.text, full.substr(1) + "z");

  // A longer text (a stored note) can still be shortened.
  t = typeAll({std::string(70, 'n'), false}, {"x", "DEL"});
  EXPECT_EQ(t.text, std::string(69, 'n'));
}

TEST(Keyboard, DoneHandsOverTheTrimmedText) {
  // DONE trims spaces and tabs at both ends. Text made only of spaces is handed over as an empty
  // string, not withheld.
  EXPECT_EQ(typeAll({"  Pet food \t", false}, {"DONE"}).done, std::vector<std::string>{"Pet food"});
  EXPECT_EQ(typeAll({"   ", false}, {"DONE"}).done, std::vector<std::string>{""});
}

TEST(Keyboard, KeyTablesMatchTheLayout) {
  size_t keys = 0;
  // 45 keys over all rows. Shares are percentages of a row's width after its gaps, as the SHIFT
  // check in the next test works out.
  for (auto row : kKeyRows) keys += row.size();
  EXPECT_EQ(keys, 45u);
  EXPECT_EQ(kKeyRows[2].back(), "'");
  EXPECT_EQ(keyShare("SHIFT"), 15);
  EXPECT_EQ(keyShare("DEL"), 15);
  EXPECT_EQ(keyShare("SPACE"), 40);
  EXPECT_EQ(keyShare("DONE"), 20);
  EXPECT_EQ(keyShare("q"), 10);
}

// Where each key lands, and that its target types into the caller's state.
TEST(Keyboard, KeysFillTheRowsUpToTheRightMargin) {
  for (const char* device : {"pp", "move"}) {
    SCOPED_TRACE(device);
    auto a = NewApp(device, &kNow);
    const DeviceProfile& dev = Device();
    // top is where the keyboard area starts on each layout; bottom stops at the lower margin.
    const int top = dev.Compact ? 726 : 958, bottom = dev.ScreenH - dev.Margin;
    kbState kb{"", true};
    // No title, names or callbacks are given, so the 45 key targets are the only hits.
    auto ops = Record(*a, [&](draw::Canvas& c) { a->keyboard(c, top, bottom, kb, "", nullptr, nullptr, nullptr); });
    ASSERT_EQ(a->hits.size(), 45u);

    // Five rows of 120. Gaps are 8 on compact layouts and 12 otherwise, so on pp kbH = 600 + 48 =
    // 648 and the keys sit at the bottom of the area.
    const int kgap = dev.Compact ? 8 : 12, kh = 120;
    const int kbH = 5 * kh + 4 * kgap;
    const hit& q = *FindHit(*a, "q");
    EXPECT_EQ(q.x0, dev.Margin);
    // q opens the second row, one key height and one gap below the keyboard's top.
    EXPECT_EQ(q.y0, bottom - kbH + kh + kgap);
    // A letter key gets a tenth of the row after nine gaps; on pp this rounds down to 139.
    EXPECT_EQ(q.x1 - q.x0, (dev.ScreenW - 2 * dev.Margin - 9 * kgap) / 10);
    if (!dev.Compact) {
      EXPECT_EQ(q.x1 - q.x0, 139);
    }
    // The last key of each row ends exactly at the right margin, so rounding never leaves a gap on
    // the right.
    for (const char* last : {"0", "p", "'", "DEL", "DONE"}) EXPECT_EQ(FindHit(*a, last)->x1, dev.ScreenW - dev.Margin) << last;
    EXPECT_EQ(FindHit(*a, "DONE")->y1, bottom);
    // SHIFT's row shares its width after eight gaps, and SHIFT takes 15 percent of it.
    EXPECT_EQ(FindHit(*a, "SHIFT")->x1 - dev.Margin, (dev.ScreenW - 2 * dev.Margin - 8 * kgap) * 15 / 100);

    // Shift shows capitals; digits and words stay as they are.
    EXPECT_NE(FindText(ops, "Q"), nullptr);
    EXPECT_EQ(FindText(ops, "q"), nullptr);
    EXPECT_NE(FindText(ops, "SPACE"), nullptr);

    // The target writes into kb itself, so kb must outlive the recorded call until the touch. One
    // shifted tap types "Q" and uses up the shift.
    ASSERT_TRUE(a->Touch(q.x0 + 1, q.y0 + 1));
    EXPECT_EQ(kb.text, "Q");
    EXPECT_FALSE(kb.shift);
  }
}

TEST(Keyboard, TitleDrawsTheTextBoxAndCapsTheKeys) {
  for (const char* device : {"pp", "move"}) {
    SCOPED_TRACE(device);
    auto a = NewApp(device, &kNow);
    const DeviceProfile& dev = Device();
    const int top = 400, bottom = dev.ScreenH - dev.Margin;
    kbState kb{"Pets", false};
    auto ops = Record(*a, [&](draw::Canvas& c) { a->keyboard(c, top, bottom, kb, "NEW NAME", nullptr, nullptr, nullptr); });
    EXPECT_NE(FindText(ops, "NEW NAME"), nullptr);
    // The box shows the text with "_" as its cursor.
    EXPECT_NE(FindText(ops, "Pets_"), nullptr);
    const hit& one = *FindHit(*a, "1");
    // With the title box and top at 400, the digit keys are 104 high, or 78 on compact layouts,
    // rather than the 120 used above.
    EXPECT_EQ(one.y1 - one.y0, dev.Compact ? 78 : 104);
  }
}

TEST(Keyboard, TypingPastTheBoxKeepsTheEndAndTheCursorInView) {
  // 60 bytes, wider than the keyboard's text box and the editor's NOTE row
  // on both devices. While typing, the end shows with "..." in front; once
  // the keyboard is closed the note shows its beginning again.
  const std::string typed = "MONTHLY TEAM LUNCH AT THE HARBOUR CAFE WITH EVERYONE FROM HQ";
  struct Case {
    const char* device;
    bool note;    // the editor's NOTE row, else the keyboard's own text box
    bool typing;  // the keyboard is open on the text
  };
  const Case cases[] = {{"pp", false, true}, {"move", false, true}, {"pp", true, true},
                        {"move", true, true}, {"move", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.device << (c.note ? " note" : " box") << (c.typing ? " typing" : ""));
    auto a = NewApp(c.device, &kNow);
    const DeviceProfile& dev = Device();
    const draw::Face& face = c.note ? a->f.body : a->f.bodyB;
    // room is the width between the margins less 48, and less a further 160 or 250 on the NOTE
    // row. The ASSERT confirms the text really overflows it.
    const int room = dev.ScreenW - 2 * dev.Margin - 48 - (c.note ? (dev.Compact ? 160 : 250) : 0);
    ASSERT_GT(face.Width(typed), room);
    kbState kb{typed, false};
    std::vector<draw::DrawOp> ops;
    if (c.note) {
      a->StartAdd();
      a->ed->e.Note = typed;
      a->ed->kb = kb;
      // field 3 opens the keyboard on the note while typing; 0 leaves it closed.
      a->ed->field = c.typing ? 3 : 0;
      ops = Record(*a, [&](draw::Canvas& cv) { a->renderEdit(cv); });
    } else {
      ops = Record(*a, [&](draw::Canvas& cv) {
        a->keyboard(cv, 400, dev.ScreenH - dev.Margin, kb, "NEW NAME", nullptr, nullptr, nullptr);
      });
    }
    const draw::DrawOp* shown = nullptr;
    // The last text op in this face that starts the typed text or ends with its cursor is the one
    // checked.
    for (const draw::DrawOp& op : ops) {
      const bool typedText = op.text.starts_with("MONTHLY") || op.text.ends_with("HQ_");
      if (op.kind == draw::DrawOp::Kind::Text && op.face == &face && typedText) shown = &op;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->w, room);
    if (c.typing) {
      // While typing, fitEnd keeps the end and the cursor and drops the start behind "...".
      EXPECT_EQ(shown->text, draw::fitEnd(face, typed + "_", room));
      EXPECT_TRUE(shown->text.starts_with("...")) << shown->text;
      EXPECT_TRUE(shown->text.ends_with("FROM HQ_")) << shown->text;
    } else {
      // With the keyboard closed, fit keeps the beginning instead.
      EXPECT_EQ(shown->text, draw::fit(face, typed, room));
    }
  }
}

TEST(Keyboard, SuggestionStripShowsWhatFitsAndUsesTheTappedName) {
  auto a = NewApp("pp", &kNow);
  const int top = 958, bottom = 2100;  // the editor's lower panel
  std::vector<std::string> names;
  // Thirty names, more than the strip can show.
  for (int i = 0; i < 30; ++i) names.push_back("Name " + std::to_string(i));
  kbState kb{"Na", false};
  std::vector<std::string> done;
  auto ops = Record(*a, [&](draw::Canvas& c) {
    a->keyboard(c, top, bottom, kb, "", &names, nullptr, [&](const std::string& s) { done.push_back(s); });
  });
  EXPECT_NE(FindText(ops, "SUGGESTIONS \u2014 TAP ONE TO USE IT"), nullptr);
  // kh 120, kbH 648; rows = (2100 - 648 - 16 - 1006 + 16) / 96 = 4, three to a row.
  EXPECT_EQ(a->hits.size(), 45u + 12u);
  // Four rows of three show Name 0 to Name 11, so Name 12 gets no target.
  EXPECT_EQ(FindHit(*a, "Name 12"), nullptr);
  const hit& cell = *FindHit(*a, "Name 4");
  // Name 4 sits in row 1, column 1. Cells are 489 wide with 16 between them, starting at x 60, and
  // rows are 96 apart below a 48-high heading.
  EXPECT_EQ(cell.x0, 60 + 1 * (489 + 16));
  EXPECT_EQ(cell.y0, top + 48 + 96);
  // Tapping a cell puts the name into kb and passes it to the done callback.
  ASSERT_TRUE(a->Touch(cell.x0 + 5, cell.y0 + 5));
  EXPECT_EQ(kb.text, "Name 4");
  EXPECT_EQ(done, std::vector<std::string>{"Name 4"});

  // A present but empty list keeps the strip with its other heading.
  const std::vector<std::string> none;
  ops = Record(*a, [&](draw::Canvas& c) { a->keyboard(c, top, bottom, kb, "", &none, nullptr, nullptr); });
  EXPECT_NE(FindText(ops, "NO SUGGESTIONS \u2014 TYPE A NAME AND TAP DONE"), nullptr);
  // Only the 45 key targets remain.
  EXPECT_EQ(a->hits.size(), 45u);
}

}  // namespace
}  // namespace quorlin::app
