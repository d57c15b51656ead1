/*
 * Keeps the device profile in force, starting as the Paper Pro row, and maps device names to their
 * profile rows.
 */
#include "base/device.h"

namespace quorlin {
namespace {
DeviceProfile current = kPaperPro;
}

const DeviceProfile& Device() { return current; }

const DeviceProfile& ProfileFor(std::string_view name) {
  if (name == "move") return kPaperProMove;
  if (name == "pure" || name == "rm2") return kPaperPure;
  return kPaperPro;
}

void SetDevice(std::string_view name) { current = ProfileFor(name); }

}  // namespace quorlin
