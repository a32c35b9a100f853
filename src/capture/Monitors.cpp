/*
 * Finds the monitor that holds a point, or else the one nearest to it, by the squared distance
 * from the point to each non-empty rectangle; empty rectangles are skipped.
 */
#include "capture/Monitors.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// How far a coordinate lies from [Low, High); 0 inside.
std::int64_t gap(int Value, int Low, int High) {
  if (Value < Low) return static_cast<std::int64_t>(Low) - Value;
  // Right lies just outside the rectangle, so Value 100 against [0, 100) is 1 away from the last
  // column.
  if (Value >= High) return static_cast<std::int64_t>(Value) - High + 1;
  return 0;
}

}  // namespace

int NearestMonitor(const std::vector<TRect>& Monitors, int X, int Y) {
  int best = -1;
  std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < Monitors.size(); ++i) {
    const TRect& m = Monitors[i];
    if (m.Empty()) continue;
    const std::int64_t dx = gap(X, m.Left, m.Right);
    const std::int64_t dy = gap(Y, m.Top, m.Bottom);
    const std::int64_t distance = dx * dx + dy * dy;
    // The comparison is strict, so an earlier monitor keeps a tie; when every rectangle is empty,
    // best stays -1.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}
