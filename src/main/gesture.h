// Turns the display server's raw input events into what the user meant: a
// tap, a swipe or a hardware button. The server reports every finger's press,
// moves and release (touch 16/18/17 with the finger's number in DevID, pen
// 32/34/33) and the keyboard folio's buttons (48 press / 49 release, X: 0
// left, 1 home, 2 right). The launcher closes an app with a drag down from
// the top of the screen and the app still sees that drag, so a release alone
// is not a tap: it is one only when its press was close by, on the same
// finger (or the pen), with no other contact down in between.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "qtfb/input.h"

namespace quorlin::program {

// Distances in screen pixels.
struct GestureLimits {
  int tapSlop = 28;      // a release at most this far from its press is a tap
  int swipeMin = 168;    // a swipe moves at least this far along its axis
  int launcherBand = 100;  // drags that start above this row are the launcher's
};

// The limits for the device profile in force: a tap may wander a third of a
// button's height, a swipe must cover two buttons' height.
GestureLimits LimitsForDevice();

enum class GestureKind {
  Tap,         // at (X, Y): where the release was
  SwipeLeft,   // finger moved left (X, Y: where it started)
  SwipeRight,
  SwipeUp,
  SwipeDown,
  ButtonLeft,   // the folio's arrow and Home keys, on press
  ButtonHome,
  ButtonRight,
};

struct Gesture {
  GestureKind Kind;
  int X = 0;
  int Y = 0;
  bool operator==(const Gesture&) const = default;
};

// Fed every event in the order the server sent it; keeps which contacts are
// down. One per display connection; not thread-safe.
class GestureReader {
 public:
  explicit GestureReader(GestureLimits limits) : limits_(limits) {}

  // The gesture this event, taken at `now`, completes, if any. Presses and
  // moves never complete one; a release completes at most one; any other
  // event type (virtual keyboard 64/65 among them) is ignored.
  std::optional<Gesture> Take(const qtfb::InputEvent& e, std::chrono::steady_clock::time_point now);

  // A contact down this long when another comes is taken for one whose
  // release was lost (a full input queue drops events): it is forgotten
  // rather than leave every later touch counted as a second finger.
  static constexpr std::chrono::seconds kStaleContact{10};

 private:
  struct Contact {
    int startX, startY;
    std::chrono::steady_clock::time_point since;
  };
  // (pen?, finger) of a contact.
  using ContactID = std::pair<bool, int32_t>;

  std::optional<Gesture> release(ContactID id, int x, int y);

  GestureLimits limits_;
  std::map<ContactID, Contact> down_;
  // A second contact came while one was down: nothing acts until all are up.
  bool crowded_ = false;
};

}  // namespace quorlin::program
