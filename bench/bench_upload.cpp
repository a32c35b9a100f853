// One upload's request to a loopback store, the body sent in the program's 1024-byte
// pieces with a report before each, against the same body in 64 KiB pieces.
//   bench_upload [runs] [megabytes]
// The body is as large as a noisy full-HD capture's PNG (6 MB) unless told otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Timing.h"
#include "platform/Http.h"

namespace {

// Answers every request with 200 once it has read the announced body.
class Store {
 public:
  Store() {
    Listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(Listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(Listener_, 8) != 0 ||
        ::getsockname(Listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      std::abort();
    Port_ = ntohs(address.sin_port);
    Thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(Listener_, nullptr, nullptr);
        if (c < 0) return;
        Serve(c);
        ::close(c);
      }
    });
  }
  ~Store() {
    ::shutdown(Listener_, SHUT_RDWR);
    Thread_.join();
    ::close(Listener_);
  }
  int Port() const { return Port_; }

 private:
  static void Serve(int C) {
    std::string head;
    char buffer[65536];
    std::size_t left = 0;
    for (;;) {
      const ssize_t n = ::read(C, buffer, sizeof buffer);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const std::size_t at = head.find("Content-Length: ");
      left = std::stoul(head.substr(at + 16)) - (head.size() - end - 4);
      break;
    }
    while (left > 0) {
      const ssize_t n = ::read(C, buffer, sizeof buffer);
      if (n <= 0) return;
      left -= static_cast<std::size_t>(n);
    }
    const char reply[] = "HTTP/1.0 200 OK\r\n\r\n{\"status\":\"success\"}";
    (void)!::write(C, reply, sizeof reply - 1);
  }

  int Listener_ = -1;
  int Port_ = 0;
  std::thread Thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 6.0;
  Store store;
  pictaro::platform::HttpRequest request;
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
      if (!pictaro::platform::PerformHttp(request).Completed) std::abort();
    });
    std::printf("%.1f MB in %zu-byte pieces: median %.1f ms, p90 %.1f ms (%zu reports each)\n",
                megabytes, piece, t.median, t.p90, reports / static_cast<std::size_t>(runs + 10));
  }
  return 0;
}
