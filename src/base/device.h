// The device profile: screen size, margin, layout kind and font sizes of the
// tablet the program runs on. Chosen once at start-up, before the App and its
// fonts are made, and only read afterwards. Until then it holds the Paper Pro
// row.
#pragma once

#include <string_view>

namespace quorlin {

struct DeviceProfile {
  int ScreenW;
  int ScreenH;
  int Margin;
  bool Compact;
  double SizeHuge;
  double SizeBig;
  double SizeTitle;
  double SizeHead;
  double SizeBody;
  double SizeSmall;
  int FramebufferType;  // sent to the display server when connecting
};

inline constexpr DeviceProfile kPaperPro{1620, 2160, 60, false, 76, 60, 52, 38, 40, 32, 3};
inline constexpr DeviceProfile kPaperProMove{954, 1696, 30, true, 48, 40, 42, 29, 32, 25, 6};

// The profile in force.
const DeviceProfile& Device();
// Sets the profile for the rest of the run: the Move row for "move", the
// Paper Pro row for anything else.
void SetDevice(std::string_view name);

}  // namespace quorlin
