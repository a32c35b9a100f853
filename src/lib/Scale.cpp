#include "lib/Scale.h"

#include <cmath>

int ScaleValueBy(int N, double Scale) {
  // nearbyint rounds in the current mode, which is to nearest, ties to even.
  return static_cast<int>(std::nearbyint(N * Scale));
}
