#include "base/device.h"

namespace quorlin {
namespace {
DeviceProfile current = kPaperPro;
}

const DeviceProfile& Device() { return current; }

void SetDevice(std::string_view name) { current = name == "move" ? kPaperProMove : kPaperPro; }

}  // namespace quorlin
