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
  // The panel shows only shades of grey: the program draws grey itself, and
  // whatever colour says is said by shape or text as well.
  bool Grey = false;
};

inline constexpr DeviceProfile kPaperPro{1620, 2160, 60, false, 76, 60, 52, 38, 40, 32, 3};
inline constexpr DeviceProfile kPaperProMove{954, 1696, 30, true, 48, 40, 42, 29, 32, 25, 6};
// The Paper Pure and the reMarkable 1 and 2 (1404 × 1872 at 226 ppi against
// the Paper Pro's 229): every font at about 0.9 of the Paper Pro's pixels,
// which keeps text above 90 % of its physical size on the smaller screen.
inline constexpr DeviceProfile kPaperPure{1404, 1872, 52, false, 68, 54, 47, 34, 36, 29, 0, true};

// The profile in force.
const DeviceProfile& Device();
// Sets the profile for the rest of the run: the Move row for "move", the
// Paper Pure row for "pure" and "rm2", the Paper Pro row for anything else.
void SetDevice(std::string_view name);
// The profile a device name stands for, as SetDevice chooses it.
const DeviceProfile& ProfileFor(std::string_view name);

}  // namespace quorlin
