/*
 * Checks how GestureReader turns pen, touch and folio button events into gestures. Taps are
 * reported at the release point, and swipes in four directions at the press point. Button presses
 * become button gestures. Off-button drags, diagonal moves, drags from the top band, two contacts
 * at once and releases that match no press give nothing. A helper feeds each case's events to a
 * fresh reader one at a time, with stamps one second apart, and keeps every gesture it returns.
 */
#include "main/gesture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorlin::program {
namespace {

using namespace qtfb;
using K = GestureKind;

// Shared by every case; the cases' coordinates are set relative to these limits.
constexpr GestureLimits kLimits{28, 168, 100};

// What a run of events amounts to, gesture by gesture, one second apart.
std::vector<Gesture> read(std::initializer_list<InputEvent> events) {
  // A new reader per call, so no press or contact state carries over between cases.
  GestureReader r(kLimits);
  std::vector<Gesture> out;
  auto t = std::chrono::steady_clock::time_point{};
  for (const InputEvent& e : events) {
    t += std::chrono::seconds(1);
    // An empty result means this event completes no gesture.
    if (auto g = r.Take(e, t)) out.push_back(*g);
  }
  return out;
}

using G = std::vector<Gesture>;

// Each event lists its type, the contact number, x, y and a last value. A Tap's want uses the
// release point (52,1003 for a press at 50,1000), while swipes use the press point. In the
// lost-release case, finger 2's press stays unreleased through ten ignored events, yet the later
// tap by finger 1 still counts. Button presses with values 0, 1 and 2 map to Left, Home and Right;
// releases and the value 7 give nothing.
TEST(GestureReader, TellsTapsFromDragsAndSwipes) {
  struct Case {
    std::string what;
    std::initializer_list<InputEvent> events;
    G want;
  } cases[] = {
      {"a plain tap acts where it was released",
       {{kTouchPress, 0, 500, 900, 0}, {kTouchRelease, 0, 500, 900, 0}},
       {{K::Tap, 500, 900}}},
      {"a pen tap", {{kPenPress, 0, 50, 1000, 0}, {kPenRelease, 0, 52, 1003, 0}}, {{K::Tap, 52, 1003}}},
      {"a finger that wobbles within a button",
       {{kTouchPress, 3, 500, 900, 0}, {kTouchMove, 3, 520, 910, 0}, {kTouchRelease, 3, 510, 925, 0}},
       {{K::Tap, 510, 925}}},
      {"a tap in the top band (EXIT lives there)",
       {{kTouchPress, 0, 1500, 60, 0}, {kTouchRelease, 0, 1500, 60, 0}},
       {{K::Tap, 1500, 60}}},
      {"the launcher's close gesture, onto a button",
       {{kTouchPress, 0, 800, 20, 0}, {kTouchMove, 0, 800, 600, 0}, {kTouchRelease, 0, 800, 1250, 0}},
       {}},
      {"a sideways drag from the top band is the launcher's too",
       {{kTouchPress, 0, 800, 50, 0}, {kTouchRelease, 0, 200, 60, 0}},
       {}},
      {"a drag off a button is no tap and too short for a swipe",
       {{kTouchPress, 0, 500, 900, 0}, {kTouchRelease, 0, 600, 900, 0}},
       {}},
      {"swipe left", {{kTouchPress, 0, 1200, 900, 0}, {kTouchRelease, 0, 400, 950, 0}}, {{K::SwipeLeft, 1200, 900}}},
      {"swipe right with the pen",
       {{kPenPress, 0, 300, 900, 0}, {kPenMove, 0, 600, 900, 0}, {kPenRelease, 0, 1000, 880, 0}},
       {{K::SwipeRight, 300, 900}}},
      {"swipe up", {{kTouchPress, 0, 800, 1600, 0}, {kTouchRelease, 0, 820, 900, 0}}, {{K::SwipeUp, 800, 1600}}},
      {"swipe down", {{kTouchPress, 0, 800, 500, 0}, {kTouchRelease, 0, 790, 1200, 0}}, {{K::SwipeDown, 800, 500}}},
      {"a diagonal drag is nothing", {{kTouchPress, 0, 300, 500, 0}, {kTouchRelease, 0, 900, 1100, 0}}, {}},
      {"two fingers on two tabs act not at all",
       {{kTouchPress, 0, 200, 2100, 0},
        {kTouchPress, 1, 1400, 2100, 0},
        {kTouchRelease, 0, 200, 2100, 0},
        {kTouchRelease, 1, 1400, 2100, 0}},
       {}},
      {"a finger and the pen at once",
       {{kTouchPress, 0, 200, 900, 0}, {kPenPress, 0, 400, 900, 0}, {kPenRelease, 0, 400, 900, 0},
        {kTouchRelease, 0, 200, 900, 0}},
       {}},
      {"after two fingers lift, the next tap counts",
       {{kTouchPress, 0, 200, 2100, 0},
        {kTouchPress, 1, 1400, 2100, 0},
        {kTouchRelease, 1, 1400, 2100, 0},
        {kTouchRelease, 0, 200, 2100, 0},
        {kTouchPress, 0, 600, 700, 0},
        {kTouchRelease, 0, 600, 700, 0}},
       {{K::Tap, 600, 700}}},
      {"a release whose press was never seen",
       {{kTouchRelease, 0, 500, 900, 0}, {kPenRelease, 0, 500, 900, 0}},
       {}},
      {"a lost release does not turn every later touch into a second finger",
       {{kTouchPress, 0, 500, 900, 0},
        {kTouchPress, 0, 600, 700, 0},  // the same finger again: its release was lost
        {kTouchRelease, 0, 600, 700, 0},
        {kTouchPress, 2, 10, 10, 0},  // released long ago, but its release never came
        {64, 0, 0, 0, 0}, {64, 0, 0, 0, 0}, {64, 0, 0, 0, 0}, {64, 0, 0, 0, 0}, {64, 0, 0, 0, 0},
        {64, 0, 0, 0, 0}, {64, 0, 0, 0, 0}, {64, 0, 0, 0, 0}, {64, 0, 0, 0, 0}, {64, 0, 0, 0, 0},
        {kTouchPress, 1, 300, 300, 0},
        {kTouchRelease, 1, 300, 300, 0}},
       {{K::Tap, 600, 700}, {K::Tap, 300, 300}}},
      {"a release of another finger than the one pressed",
       {{kTouchPress, 0, 500, 900, 0}, {kTouchRelease, 1, 500, 900, 0}},
       {}},
      {"the folio's buttons act on press",
       {{kButtonPress, 0, 0, 0, 0},
        {kButtonRelease, 0, 0, 0, 0},
        {kButtonPress, 0, 1, 0, 0},
        {kButtonPress, 0, 2, 0, 0},
        {kButtonPress, 0, 7, 0, 0}},
       {{K::ButtonLeft}, {K::ButtonHome}, {K::ButtonRight}}},
      {"virtual keyboard keys and unknown codes are ignored",
       {{64, 0, 65, 0, 0}, {65, 0, 65, 0, 0}, {99, 0, 1, 1, 0}},
       {}},
  };
  // Compares the whole gesture list, so any extra or missing gesture fails the case named by what.
  for (const Case& c : cases) EXPECT_EQ(read(c.events), c.want) << c.what;
}

}  // namespace
}  // namespace quorlin::program
