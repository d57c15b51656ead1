// The layout table of the device profile in force.
#include "app/draw/draw.h"
#include "base/device.h"

namespace quorlin::draw {

Layout g() { return Device().Compact ? kCompactLayout : kNormalLayout; }

}  // namespace quorlin::draw
