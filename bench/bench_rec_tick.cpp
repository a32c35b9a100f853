// One copy tick of a region recording: the region grabbed, with and without the pointer
// drawn in, and packed into the 24 bpp frame that goes into the pipe; then the frame feed running
// for a few seconds against a reader that drains the pipe as ffmpeg would, with the frames it sent
// and repeated; then again with each grab slowed on purpose past its frame time.
//
//   DISPLAY=:N bench_rec_tick [ticks] [width] [height]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Timing.h"
#include "capture/Capture.h"
#include "recording/FrameFeed.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int width = argc > 2 ? std::atoi(argv[2]) : 1280;
  const int height = argc > 3 ? std::atoi(argv[3]) : 720;
  try {
    TCapture capture;
    const TRect rect{100, 100, 100 + width, 100 + height};
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    auto frame = std::make_unique<std::uint8_t[]>(stride * static_cast<std::size_t>(height));
    auto packed = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * 3 *
                                                   static_cast<std::size_t>(height));
    std::printf("%d ticks of %dx%d (ms per tick)\n", count, width, height);
    std::printf("%-16s %8s %8s\n", "", "median", "p90");
    for (const bool cursor : {false, true}) {
      capture.SetShowCursor(cursor);
      // What a tick does: the grab, the pointer, the pixels packed for the pipe.
      std::size_t grabStride = 0;
      const Timing t = measure(count, [&] {
        const std::uint8_t* pixels = capture.Grab(rect, grabStride);
        if (!pixels) {
          capture.CaptureInto(frame.get(), stride, rect);
          pixels = frame.get();
        }
        PackBgr(pixels, packed.get(), static_cast<std::size_t>(width) * height);
      });
      std::printf("%-16s %8.3f %8.3f\n", cursor ? "with pointer" : "without pointer", t.median,
                  t.p90);
    }

    TCapture feedCapture;
    TFrameFeed feed(width, height, [&](std::size_t& Stride) -> const std::uint8_t* {
      return feedCapture.Grab(rect, Stride);
    });
    std::thread reader([&] {
      std::vector<char> buffer(1 << 20);
      while (::read(feed.ReaderFd(), buffer.data(), buffer.size()) > 0) {
      }
    });
    const int seconds = 5;
    feed.Begin();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    feed.End();
    reader.join();
    std::printf("feed, %d s: %llu frames sent (%.2f a second), %llu of them repeats\n", seconds,
                static_cast<unsigned long long>(feed.FramesSent()),
                static_cast<double>(feed.FramesSent()) / seconds,
                static_cast<unsigned long long>(feed.FramesRepeated()));

    // The same feed with every grab slowed on purpose past its 1/30 s (a busy machine, a
    // huge region): each grab stands for every slot it took, so the frames still come
    // 30 a second and the film keeps the length of the time recorded.
    for (const int slowMs : {50, 100}) {
      TFrameFeed slow(width, height, [&](std::size_t& Stride) -> const std::uint8_t* {
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
        return feedCapture.Grab(rect, Stride);
      });
      std::thread drain([&] {
        std::vector<char> buffer(1 << 20);
        while (::read(slow.ReaderFd(), buffer.data(), buffer.size()) > 0) {
        }
      });
      slow.Begin();
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      slow.End();
      drain.join();
      std::printf("grab slowed to %d ms, %d s: %llu frames sent (%.2f a second), %llu repeats\n",
                  slowMs, seconds, static_cast<unsigned long long>(slow.FramesSent()),
                  static_cast<double>(slow.FramesSent()) / seconds,
                  static_cast<unsigned long long>(slow.FramesRepeated()));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_rec_tick: %s\n", error.what());
    return 1;
  }
  return 0;
}
