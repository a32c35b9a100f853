// One upload's request to a loopback store, the body sent in the program's 1024-byte
// pieces with a report before each, against the same body in 64 KiB pieces.
//   bench_upload [runs] [megabytes]
// The body is as large as a noisy full-HD capture's PNG (6 MB) unless told otherwise.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LoopbackHttp.h"
#include "Timing.h"
#include "http/Http.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 6.0;
  // Answers every request once it has read the announced body.
  LoopbackHttpServer store("HTTP/1.0 200 OK\r\n\r\n{\"status\":\"success\"}", false);
  pictaro::http::HttpRequest request;
  request.Url = "http://127.0.0.1:" + std::to_string(store.Port()) + "/image";
  request.Method = "POST";
  request.Http10 = true;
  request.Body.assign(static_cast<std::size_t>(megabytes * 1e6), 'x');
  std::atomic<std::size_t> reports = 0;
  request.Progress = [&](std::size_t, std::size_t) { ++reports; };
  for (const std::size_t piece : {std::size_t{1024}, std::size_t{65536}}) {
    request.PieceSize = piece;
    reports = 0;
    const Timing t = measure(runs, [&] {
      if (!pictaro::http::PerformHttp(request).Completed) std::abort();
    });
    std::printf("%.1f MB in %zu-byte pieces: median %.1f ms, p90 %.1f ms (%zu reports each)\n",
                megabytes, piece, t.median, t.p90, reports / static_cast<std::size_t>(runs + 10));
  }
  return 0;
}
