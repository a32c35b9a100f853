// Press-to-file latency: from the capture request to the PNG closed on disk, for the
// whole monitor under the pointer, as the capture controller does it (next file name,
// one grab, the PNG writer). Runs on whatever display DISPLAY names.
//
//   DISPLAY=:N bench_capture FOLDER [captures]
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Naming.h"
#include "capture/Capture.h"
#include "output/Save.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_capture FOLDER [captures]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  try {
    TCapture capture;
    capture.SetShowCursor(false);
    std::vector<double> ms;
    qint64 bytes = 0;
    for (int i = 0; i < count + 2; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const QString path =
          NewFilenameIn(folder, TNaming::Sequential1, QStringLiteral("png"), QDateTime());
      TBitmap bitmap;
      capture.Capture(bitmap, 0u);
      SaveAsPNG(bitmap, path);
      const double elapsed =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      if (i >= 2) ms.push_back(elapsed);  // the first two warm the caches
      bytes = QFileInfo(path).size();
      ::unlink(QFile::encodeName(path).constData());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.1f %lld\n", ms[ms.size() / 2], static_cast<long long>(bytes));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_capture: %s\n", error.what());
    return 1;
  }
  return 0;
}
