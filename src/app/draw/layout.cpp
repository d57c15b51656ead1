// The layout table of the device profile in force.
#include "app/draw/draw.h"
#include "base/device.h"

namespace quorlin::draw {

Layout g() {
  const DeviceProfile& d = Device();
  if (d.Compact) return kCompactLayout;
  if (d.ScreenW == kPaperPure.ScreenW && d.ScreenH == kPaperPure.ScreenH) return kPureLayout;
  return kNormalLayout;
}

}  // namespace quorlin::draw
