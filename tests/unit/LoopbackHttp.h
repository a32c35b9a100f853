#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

// Opens Listener as a listening socket on a free loopback port and returns the port.
inline int ListenOnLoopback(int& Listener) {
  Listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(Listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(Listener, 8) != 0 ||
      ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("no loopback port");
  return ntohs(address.sin_port);
}

// An HTTP server on a loopback port for tests and benchmarks: takes each request whole
// (head and the announced body) and answers it with Reply. With Keep, the last request's
// bytes are kept for a look.
class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(std::string Reply, bool Keep = true)
      : Reply_(std::move(Reply)), Keep_(Keep) {
    Port_ = ListenOnLoopback(Listener_);
    Thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(Listener_, nullptr, nullptr);
        if (c < 0) return;
        Serve(c);
        ::close(c);
      }
    });
  }
  ~LoopbackHttpServer() {
    ::shutdown(Listener_, SHUT_RDWR);
    Thread_.join();
    ::close(Listener_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int Port() const { return Port_; }
  // The last request's bytes; read once the client has its answer.
  std::string Request() const {
    std::lock_guard lock(Mutex_);
    return Request_;
  }

 private:
  void Serve(int C) {
    std::string request;
    char buffer[65536];
    std::size_t have = 0;
    std::size_t want = std::string::npos;
    while (have < want) {
      const ssize_t n = ::read(C, buffer, sizeof buffer);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
      // The head is kept always, to find the body's length; the body only with Keep.
      if (Keep_ || want == std::string::npos) request.append(buffer, static_cast<std::size_t>(n));
      const std::size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos && want == std::string::npos) {
        const std::size_t at = request.find("Content-Length: ");
        want = end + 4 + (at < end ? std::stoul(request.substr(at + 16)) : 0);
      }
    }
    // Kept before the answer goes: a client that has its answer may look at once.
    if (Keep_) {
      std::lock_guard lock(Mutex_);
      Request_ = std::move(request);
    }
    (void)!::write(C, Reply_.data(), Reply_.size());
  }

  const std::string Reply_;
  const bool Keep_;
  int Listener_ = -1;
  int Port_ = 0;
  mutable std::mutex Mutex_;
  std::string Request_;
  std::thread Thread_;
};
