#pragma once

#include <vector>

#include "capture/ScreenMap.h"

// The screens Qt knows now, each with its area in physical X pixels and its ratio.
std::vector<TScreenScale> QtScreens();
