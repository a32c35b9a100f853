#pragma once

#include <vector>

#include "capture/ScreenMap.h"

namespace pictaro::platform {
struct DisplayScreen;
}

// The desktop's screens as the geometry rules take them: each with its area in physical X
// pixels and its ratio.
std::vector<TScreenScale> ScreenScales(
    const std::vector<pictaro::platform::DisplayScreen>& Screens);
