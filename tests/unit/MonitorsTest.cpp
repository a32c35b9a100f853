#include <gtest/gtest.h>

#include <vector>

#include "capture/Monitors.h"

TEST(NearestMonitor, PicksTheMonitorUnderThePointElseTheClosestOne) {
  // Left monitor at negative coordinates, a gap, then two side by side of unequal
  // height, the right one lower.
  const std::vector<TRect> monitors = {
      {-1280, 0, 0, 1024},     // 0
      {100, 0, 2020, 1080},    // 1: a 100-pixel gap to monitor 0
      {2020, 200, 3300, 1224}  // 2
  };
  struct Case {
    int x, y, expected;
  };
  const Case cases[] = {
      {-1280, 0, 0},    // top-left corner pixel belongs to its monitor
      {-1, 1023, 0},    // bottom-right pixel of monitor 0
      {0, 500, 0},      // just right of monitor 0: Right is outside, 1 pixel away
      {40, 500, 0},     // in the gap, nearer monitor 0 (41) than monitor 1 (60)
      {60, 500, 1},     // in the gap, nearer monitor 1 (40) than monitor 0 (61)
      {50, 500, 1},     // 51 to monitor 0's last column, 50 to monitor 1
      {2019, 100, 1},   // last column of monitor 1
      {2020, 100, 1},   // above monitor 2's top, touching monitor 1's right edge
      {2020, 200, 2},   // first pixel of monitor 2
      {2500, 1200, 2},  // inside monitor 2, below monitor 1's bottom
      {-5000, -5000, 0}, {5000, 5000, 2},
      {1000, -300, 1},  // above the screens: straight up from monitor 1
      {3300, 100, 2},   // beyond monitor 2's right edge and above it
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestMonitor(monitors, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(NearestMonitor, ClonesGoToTheFirstAndEmptyMonitorsAreNeverChosen) {
  const std::vector<TRect> clones = {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
  EXPECT_EQ(NearestMonitor(clones, 10, 10), 0);
  EXPECT_EQ(NearestMonitor(clones, -10, 2000), 0);
  EXPECT_EQ(NearestMonitor({}, 0, 0), -1);
  EXPECT_EQ(NearestMonitor({{10, 10, 10, 50}, {500, 500, 600, 600}}, 10, 20), 1);
  EXPECT_EQ(NearestMonitor({{10, 10, 10, 50}}, 10, 20), -1);
}
