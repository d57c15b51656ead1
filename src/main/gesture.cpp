#include "main/gesture.h"

#include <cstdlib>

#include "app/draw/draw.h"

namespace quorlin::program {

GestureLimits LimitsForDevice() {
  const draw::Layout g = draw::g();
  GestureLimits l;
  l.tapSlop = g.btnH / 3;
  l.swipeMin = 2 * g.btnH;
  return l;
}

std::optional<Gesture> GestureReader::Take(const qtfb::InputEvent& e,
                                           std::chrono::steady_clock::time_point now) {
  using namespace qtfb;
  switch (e.Type) {
    case kTouchPress:
    case kPenPress: {
      const ContactID id{e.Type == kPenPress, e.DevID};
      // The same contact pressed again lost its release too.
      std::erase_if(down_, [&](const auto& d) {
        return d.first == id || now - d.second.since >= kStaleContact;
      });
      crowded_ = !down_.empty();
      down_[id] = Contact{e.X, e.Y, now};
      return std::nullopt;
    }
    case kTouchRelease:
      return release({false, e.DevID}, e.X, e.Y);
    case kPenRelease:
      return release({true, e.DevID}, e.X, e.Y);
    case kButtonPress:
      switch (e.X) {
        case 0:
          return Gesture{GestureKind::ButtonLeft};
        case 1:
          return Gesture{GestureKind::ButtonHome};
        case 2:
          return Gesture{GestureKind::ButtonRight};
        default:
          return std::nullopt;
      }
    default:
      // Moves only matter through where the release lands; button releases
      // and the virtual keyboard's keys mean nothing here.
      return std::nullopt;
  }
}

std::optional<Gesture> GestureReader::release(ContactID id, int x, int y) {
  auto it = down_.find(id);
  if (it == down_.end()) return std::nullopt;  // its press was never seen
  const Contact c = it->second;
  down_.erase(it);
  if (crowded_) {
    if (down_.empty()) crowded_ = false;
    return std::nullopt;
  }
  const int dx = x - c.startX, dy = y - c.startY;
  if (std::abs(dx) <= limits_.tapSlop && std::abs(dy) <= limits_.tapSlop) {
    return Gesture{GestureKind::Tap, x, y};
  }
  if (c.startY < limits_.launcherBand) return std::nullopt;
  const int ax = std::abs(dx), ay = std::abs(dy);
  // A swipe keeps mostly to one axis; a diagonal drag is nothing.
  if (ax >= limits_.swipeMin && ax >= 2 * ay) {
    return Gesture{dx < 0 ? GestureKind::SwipeLeft : GestureKind::SwipeRight, c.startX, c.startY};
  }
  if (ay >= limits_.swipeMin && ay >= 2 * ax) {
    return Gesture{dy < 0 ? GestureKind::SwipeUp : GestureKind::SwipeDown, c.startX, c.startY};
  }
  return std::nullopt;
}

}  // namespace quorlin::program
