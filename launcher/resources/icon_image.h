// The launcher's icon, drawn in code so the checked-in launch.ico can be made
// again from source (make_icon writes it; a unit test keeps the two equal).
#pragma once

#include <cstdint>
#include <vector>

namespace launcher {

// Image sizes of the icon, in the order they are stored.
extern const int kIconSizes[8];

// The whole .ico file: one 32-bit BGRA image per size, each with its AND mask.
std::vector<uint8_t> MakeLaunchIcon();

}  // namespace launcher
