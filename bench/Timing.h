#pragma once

// How the benchmarks time one operation: milliseconds per call over many calls, after a
// few unmeasured ones that warm the caches and the X server up.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <type_traits>
#include <vector>

struct Timing {
  double median = 0;
  double p90 = 0;
};

// Call is called with the call's number when it takes one.
template <class Call>
Timing measure(int count, Call call) {
  const auto once = [&call](int i) {
    if constexpr (std::is_invocable_v<Call&, int>)
      call(i);
    else
      call();
  };
  for (int i = 0; i < 10; ++i) once(i);
  std::vector<double> ms(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    once(i);
    ms[static_cast<std::size_t>(i)] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}
