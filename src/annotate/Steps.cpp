/*
 * Prints timed overlay steps to standard error when the variable is set; the variable is read only
 * once, at the first call, so later changes are ignored.
 */
#include "annotate/Steps.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void OverlayStep(const char* What) {
  static const bool wanted = std::getenv("PICTARO_OVERLAY_STEPS") != nullptr;
  if (!wanted) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "overlay-step %s %.3f\n", What,
               static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
  std::fflush(stderr);
}
