// Screen grab speed and memory: the shared-memory grab against the plain GetImage one,
// on whatever display DISPLAY names, and resident memory across many captures with the
// cursor drawn in.
//
//   DISPLAY=:N bench_grab [captures]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Timing.h"
#include "capture/Capture.h"
#include "platform/x11/X11Desktop.h"

namespace {

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  try {
    TCapture shm(true);
    TCapture plain(false);
    if (!shm.UsesSharedMemory())
      std::printf("note: no shared memory (PICTARO_NO_SHM set, or refused by the server)\n");
    const TRect screen = shm.HandleRect(0);
    std::printf("%d grabs of %dx%d, cursor off (ms per grab)\n", count, screen.Width(),
                screen.Height());
    std::printf("%-22s %8s %8s\n", "", "median", "p90");

    TBitmap bitmap;
    shm.SetShowCursor(false);
    plain.SetShowCursor(false);
    const Timing fast = measure(count, [&] { shm.Capture(bitmap, screen); });
    std::printf("%-22s %8.3f %8.3f\n", "MIT-SHM", fast.median, fast.p90);
    const Timing slow = measure(count, [&] { plain.Capture(bitmap, screen); });
    std::printf("%-22s %8.3f %8.3f\n", "GetImage", slow.median, slow.p90);

    // Where the time goes: the server's copy into the segment, and ours out of it.
    pictaro::platform::X11Desktop raw(true);
    const pictaro::platform::ScreenBox box{screen.Left, screen.Top, screen.Width(),
                                           screen.Height()};
    pictaro::platform::ScreenPixels pixels = raw.grab(box);
    const Timing server = measure(count, [&] { pixels = raw.grab(box); });
    std::printf("%-22s %8.3f %8.3f\n", "  of it: server grab", server.median, server.p90);
    const Timing copy = measure(count, [&] {
      std::memcpy(bitmap.Pixels.get(), pixels.data, pixels.stride * bitmap.Height);
    });
    std::printf("%-22s %8.3f %8.3f\n", "  of it: one memcpy", copy.median, copy.p90);

    // The recorder's path: into its own surface, cursor included.
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(screen.Width()) * 4 *
                                      static_cast<std::size_t>(screen.Height()));
    shm.SetShowCursor(true);
    const Timing canvas = measure(count, [&] {
      shm.CaptureInto(surface.data(), static_cast<std::size_t>(screen.Width()) * 4, screen);
    });
    std::printf("%-22s %8.3f %8.3f\n", "MIT-SHM canvas+cursor", canvas.median, canvas.p90);

    // Resident memory, once the first capture has put the bitmap and the segment's pages
    // in place.
    std::printf("\nresident memory over %d captures with the cursor (KiB)\n", count);
    std::printf("%-22s %8s %8s %8s\n", "", "before", "after", "growth");
    for (TCapture* capture : {&shm, &plain}) {
      TCapture fresh(capture->UsesSharedMemory());
      TBitmap image;
      fresh.Capture(image, 0u);
      const long before = residentKiB();
      for (int i = 0; i < count; ++i) fresh.Capture(image, 0u);
      const long after = residentKiB();
      std::printf("%-22s %8ld %8ld %8ld\n", capture == &shm ? "MIT-SHM" : "GetImage", before, after,
                  after - before);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_grab: %s\n", e.what());
    return 1;
  }
  return 0;
}
