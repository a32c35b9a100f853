// SaveAsPNG on two synthetic 1920x1080 screens, a desktop and a photo (noise), against the
// same writer on one thread and against ImageMagick's convert from the same pixels.
//   bench_png [runs] [--explore]
// --explore adds the deflate settings that were weighed (memory level, strategy, stripe
// size) for the record.
#include <zlib.h>

#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "output/Pixels.h"
#include "output/Save.h"

using pictaro::output::SavePngWith;
using pictaro::output::TDeflateParams;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Clips the rectangle to the bitmap, so negative X or Y (a frame one pixel outside a window) or a
// width past the edge is safe, and a zero or negative W or H writes nothing; the colour's four
// bytes go in the machine's own byte order.
void fillRect(TBitmap& B, int X, int Y, int W, int H, std::uint32_t Colour) {
  for (int y = std::max(Y, 0); y < std::min(Y + H, B.Height); ++y)
    for (int x = std::max(X, 0); x < std::min(X + W, B.Width); ++x)
      std::memcpy(B.Row(y) + 4 * x, &Colour, 4);
}

// Blends the low three bytes channel by channel and forces the top byte to 0xFF. For example,
// channel 0 in A, 255 in B and Alpha 90 give (0*165 + 255*90)/255 = 90.
std::uint32_t mix(std::uint32_t A, std::uint32_t B, int Alpha) {  // Alpha 0..255 of B
  std::uint32_t out = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = A >> shift & 0xFF, b = B >> shift & 0xFF;
    out |= static_cast<std::uint32_t>((a * (255 - Alpha) + b * Alpha) / 255) << shift;
  }
  return out;
}

// A desktop: a gradient wallpaper, a taskbar with icons, and windows with title bars,
// frames, toolbars and lines of anti-aliased text in a few fonts' worth of glyphs.
TBitmap desktop() {
  TBitmap b;
  b.SetSize(kWidth, kHeight, 32);
  // A fixed seed draws the same desktop on every run, so sizes and times are comparable between
  // runs and variants.
  std::mt19937 random(12);
  // The diagonal gradient's weight runs from 0 at the top left to (1919+1079)*255/3000 = 254 at
  // the bottom right, so B is never fully reached.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      fillRect(b, x, y, 1, 1, mix(0xFF1E3A5F, 0xFF6A8CAF, (x + y) * 255 / (kWidth + kHeight)));

  // 96 glyphs of 7x12 pixels: strokes with grey edges, like hinted anti-aliased text.
  std::vector<std::array<std::uint8_t, 84>> glyphs(96);
  // Each glyph is a 7x12 coverage map indexed y*7+x. A vertical stroke sits in columns 1..6 over
  // rows 2..10, and a horizontal one sits in rows 1..10 over columns 2..5.
  for (auto& g : glyphs) {
    g.fill(0);
    for (int stroke = 0; stroke < 3; ++stroke) {
      const bool vertical = random() % 2;
      const int at = static_cast<int>(random() % (vertical ? 6 : 10)) + 1;
      for (int i = 2; i < (vertical ? 11 : 6); ++i) {
        const int x = vertical ? at : i, y = vertical ? i : at;
        g[static_cast<std::size_t>(y * 7 + x)] = 255;
        // Gives the right neighbour a grey edge of 90. std::max keeps a pixel at 255 where another
        // stroke already covered it, and the bound keeps the edge inside the glyph's row.
        if (x + 1 < 7)
          g[static_cast<std::size_t>(y * 7 + x + 1)] =
              std::max<std::uint8_t>(g[static_cast<std::size_t>(y * 7 + x + 1)], 90);
      }
    }
  }
  // Lines are 16 pixels apart and only whole 12-pixel lines that fit in H are drawn, so H = 12
  // gives exactly one line. Words of 2..9 glyphs are followed by one empty cell, a 1-in-12 chance
  // ends a line early, and zero coverage leaves the paper unpainted.
  auto text = [&](int X, int Y, int W, int H, std::uint32_t Ink, std::uint32_t Paper) {
    for (int line = Y; line + 12 <= Y + H; line += 16) {
      int x = X;
      while (x + 7 <= X + W) {
        const int word = 2 + static_cast<int>(random() % 8);
        for (int c = 0; c < word && x + 7 <= X + W; ++c, x += 7) {
          const auto& g = glyphs[random() % glyphs.size()];
          for (int gy = 0; gy < 12; ++gy)
            for (int gx = 0; gx < 7; ++gx)
              if (g[static_cast<std::size_t>(gy * 7 + gx)])
                fillRect(b, x + gx, line + gy, 1, 1,
                         mix(Paper, Ink, g[static_cast<std::size_t>(gy * 7 + gx)]));
        }
        x += 7;
        if (random() % 12 == 0) break;  // a short line
      }
    }
  };

  struct Window {
    int X, Y, W, H;
  };
  // Windows are painted in order, so later ones cover the earlier ones where they overlap.
  for (const Window& w :
       {Window{60, 40, 1100, 760}, Window{700, 200, 1000, 700}, Window{300, 520, 760, 460}}) {
    fillRect(b, w.X - 1, w.Y - 1, w.W + 2, w.H + 2, 0xFF505050);  // frame
    // The title bar's blend weight is y*8, from 0 to 232 over its 30 rows.
    for (int y = 0; y < 30; ++y)                                  // title bar
      fillRect(b, w.X, w.Y + y, w.W, 1, mix(0xFF2B579A, 0xFF3C6EC0, y * 8));
    text(w.X + 12, w.Y + 9, 300, 12, 0xFFFFFFFF, 0xFF34629F);
    fillRect(b, w.X, w.Y + 30, w.W, 34, 0xFFF0F0F0);  // toolbar
    for (int i = 0; i < 12; ++i)
      fillRect(b, w.X + 8 + i * 30, w.Y + 35, 24, 24, 0xFF000000 | random());
    fillRect(b, w.X, w.Y + 64, 220, w.H - 64, 0xFFF7F7F7);  // side panel
    text(w.X + 10, w.Y + 72, 200, w.H - 80, 0xFF202020, 0xFFF7F7F7);
    fillRect(b, w.X + 220, w.Y + 64, w.W - 220, w.H - 64, 0xFFFFFFFF);  // document
    text(w.X + 236, w.Y + 76, w.W - 260, w.H - 90, 0xFF000000, 0xFFFFFFFF);
  }
  fillRect(b, 0, kHeight - 40, kWidth, 40, 0xFF202428);  // taskbar
  for (int i = 0; i < 14; ++i) fillRect(b, 8 + i * 44, kHeight - 34, 28, 28, 0xFF000000 | random());
  text(kWidth - 120, kHeight - 28, 100, 12, 0xFFE0E0E0, 0xFF202428);
  return b;
}

// Every pixel is an independent random opaque colour, which deflate can hardly shrink: the worst
// case for size and time.
TBitmap noise() {
  TBitmap b;
  b.SetSize(kWidth, kHeight, 32);
  std::mt19937 random(5);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) fillRect(b, x, y, 1, 1, 0xFF000000 | random());
  return b;
}

struct Result {
  double Ms = 0;     // wall time, median
  double CpuMs = 0;  // processor time of all threads, median
  std::uintmax_t Bytes = 0;
};

// This clock counts the processor time of every thread of this process, so parallel writers can
// show more cpu ms than wall ms. Child processes are not counted.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Takes a copy so that nth_element may reorder it. For an even count it picks the upper of the two
// middle samples.
double median(std::vector<double> V) {
  std::nth_element(V.begin(), V.begin() + static_cast<std::ptrdiff_t>(V.size() / 2), V.end());
  return V[V.size() / 2];
}

// Runs the writers in turn, Runs rounds, so that load from other programs on the machine
// falls on all of them alike rather than on whichever ran at the time.
std::vector<Result> measure(int Runs, const std::string& Out,
                            const std::vector<std::function<void()>>& Writers) {
  std::vector<std::vector<double>> wall(Writers.size()), cpu(Writers.size());
  std::vector<Result> results(Writers.size());
  for (int round = 0; round < Runs; ++round)
    for (std::size_t w = 0; w < Writers.size(); ++w) {
      const double cpuStart = cpuMs();
      const auto start = std::chrono::steady_clock::now();
      Writers[w]();
      wall[w].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      cpu[w].push_back(cpuMs() - cpuStart);
      // Every writer overwrites the same file, so its size is read right after that writer and
      // before the next one replaces it.
      results[w].Bytes = fs::file_size(Out);
    }
  for (std::size_t w = 0; w < Writers.size(); ++w) {
    results[w].Ms = median(wall[w]);
    results[w].CpuMs = median(cpu[w]);
  }
  return results;
}

void row(const char* Content, const std::string& Writer, const Result& R, const Result& Base) {
  std::printf("%-8s %-36s %8.1f %8.1f %10ju %7.2f %7.3f\n", Content, Writer.c_str(), R.Ms, R.CpuMs,
              R.Bytes, R.Ms / Base.Ms,
              static_cast<double>(R.Bytes) / static_cast<double>(Base.Bytes));
}

}  // namespace

int main(int argc, char** argv) {
  // The run count is the first argument unless that starts with '-', with at least 1 and 15 by
  // default. So "bench_png --explore" gives 15 runs with exploring on.
  const int runs = argc > 1 && argv[1][0] != '-' ? std::max(1, std::atoi(argv[1])) : 15;
  const bool explore = argc > 1 && std::string(argv[argc - 1]) == "--explore";
  // /dev/shm is memory-backed on Linux, which keeps disk speed out of the timings.
  const std::string folder = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  const std::string png = folder + "/pictaro-bench.png";
  const std::string raw = folder + "/pictaro-bench.bgra";
  const char* convert = "/usr/bin/convert";

  std::printf("%-8s %-36s %8s %8s %10s %7s %7s\n", "content", "writer", "ms", "cpu ms", "bytes",
              "time", "size");
  std::printf("%-8s %-36s %8s %8s %10s %7s %7s\n", "", "", "(median)", "(median)", "", "/1-thr",
              "/1-thr");
  for (const auto& [name, bitmap] :
       {std::pair{"desktop", desktop()}, std::pair{"photo", noise()}}) {
    const QString file = QString::fromStdString(png);
    struct Variant {
      std::string What;
      TDeflateParams Params;
    };
    // The order matters: row() divides by results[0] (one thread) and the ImageMagick comparison
    // uses results[1] (the default parameters).
    std::vector<Variant> variants{{"single thread, level 7", {.Threads = 1, .StripeBytes = 0}},
                                  {"SaveAsPNG (parallel stripes)", {}}};
    if (explore) {
      // One stripe per thread: the stripe size that splits the rows evenly.
      const std::size_t half = (static_cast<std::size_t>(kWidth) * 3 + 1) * kHeight / 2 + 1;
      variants.insert(variants.end(),
                      {{"memLevel 9", {.MemLevel = 9}},
                       {"Z_FILTERED", {.Strategy = Z_FILTERED}},
                       {"one stripe per thread", {.StripeBytes = half}},
                       {"stripes of 128 KiB", {.StripeBytes = 128 * 1024}},
                       {"stripes of 2 MiB", {.StripeBytes = 2048 * 1024}},
                       {"level 6", {.Level = 6}},
                       {"level 6, single thread", {.Level = 6, .Threads = 1, .StripeBytes = 0}}});
    }
    std::vector<std::function<void()>> writers;
    for (const Variant& v : variants)
      writers.push_back([&bitmap, &file, &v] { SavePngWith(bitmap, file, v.Params); });
    const std::vector<Result> results = measure(runs, png, writers);
    for (std::size_t i = 0; i < variants.size(); ++i)
      row(name, variants[i].What, results[i], results[0]);
    const Result& base = results[0];
    const Result& ours = results[1];

    if (fs::exists(convert)) {
      // Opaque pixels, so that ImageMagick too writes RGB without alpha.
      std::vector<std::uint8_t> pixels(bitmap.Stride * kHeight);
      std::memcpy(pixels.data(), bitmap.Pixels.get(), pixels.size());
      // Byte 3 of each BGRA pixel is alpha; setting it to 0xFF in the copy leaves the bitmap
      // itself untouched.
      for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before convert reads the file.
      std::ofstream(raw, std::ios::binary)
          .write(reinterpret_cast<const char*>(pixels.data()),
                 static_cast<std::streamsize>(pixels.size()));
      // The command reads the raw file as 8-bit BGRA of 1920x1080 and writes the same PNG path as
      // the other writers, so the same size check applies.
      const std::string command = std::string(convert) + " -size " + std::to_string(kWidth) + "x" +
                                  std::to_string(kHeight) + " -depth 8 bgra:" + raw + " " + png;
      // Its processor time is in a child process: the column shows none.
      const Result magick = measure(std::min(runs, 5), png, {[&] {
                                      if (std::system(command.c_str()) != 0)
                                        std::fprintf(stderr, "convert failed\n");
                                    }})[0];
      row(name, "ImageMagick convert (whole process)", magick, base);
      // Ratios above 1 mean SaveAsPNG is slower or writes the larger file than ImageMagick.
      std::printf("%-8s SaveAsPNG vs ImageMagick: time %.2f, size %.3f\n", name,
                  ours.Ms / magick.Ms,
                  static_cast<double>(ours.Bytes) / static_cast<double>(magick.Bytes));
      fs::remove(raw);
    }
  }
  // The PNG is removed only once both contents are done, because every writer reuses the same
  // path.
  fs::remove(png);
  return 0;
}
