// The window's icon, made from the embedded DEFAULT picture.
#pragma once

#include "base/win32/handle.hpp"

namespace tarvo {

// A 32-bit icon with alpha from icon_pixels(). Without a decodable picture
// the program cannot start: it says why and aborts.
win32::UniqueIcon load_icon();

}  // namespace tarvo
