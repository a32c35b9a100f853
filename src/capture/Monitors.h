#pragma once

#include <vector>

#include "capture/Rect.h"

// The index of the monitor that contains the point (X, Y), else of the one nearest to it
// (the shortest distance to its edge); the first in the list wins a tie. -1 for an
// empty list.
int NearestMonitor(const std::vector<TRect>& Monitors, int X, int Y);
