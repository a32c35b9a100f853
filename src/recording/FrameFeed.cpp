#include "recording/FrameFeed.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace {

constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 30);
// A pipe of 1 MiB takes a frame in a few writes instead of dozens.
constexpr int kPipeSize = 1 << 20;

}  // namespace

TFrameFeed::TFrameFeed(int Width, int Height) : FWidth(Width), FHeight(Height) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot make the recording's pipe");
  FReader = pictaro::platform::UniqueFd(fds[0]);
  FWriter = pictaro::platform::UniqueFd(fds[1]);
  ::fcntl(FWriter.get(), F_SETPIPE_SZ, kPipeSize);
  ::fcntl(FWriter.get(), F_SETFL, ::fcntl(FWriter.get(), F_GETFL) | O_NONBLOCK);
  const std::size_t size = Stride() * static_cast<std::size_t>(FHeight);
  for (auto& buffer : FBuffers) buffer = std::make_unique<std::uint8_t[]>(size);
}

TFrameFeed::~TFrameFeed() { End(); }

void TFrameFeed::Publish() {
  std::lock_guard lock(FLock);
  std::swap(FBack, FLatest);
  FFresh = true;
}

void TFrameFeed::Begin() {
  if (FThread.joinable()) return;
  FStart = std::chrono::steady_clock::now();
  FThread = std::thread([this] { Run(); });
}

void TFrameFeed::End() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  FWriter = pictaro::platform::UniqueFd();
}

void TFrameFeed::Run() {
  // A reader that has gone makes write fail with EPIPE; the signal that comes with it
  // stays pending on this thread instead of ending the program.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  for (std::uint64_t n = 0;; ++n) {
    const std::uint8_t* frame;
    {
      std::unique_lock lock(FLock);
      if (FWake.wait_until(lock, FStart + n * kFramePeriod, [this] { return FStop; })) return;
      if (FFresh) {
        std::swap(FLatest, FSending);
        FFresh = false;
      } else {
        FRepeated.fetch_add(1);
      }
      frame = FBuffers[FSending].get();
    }
    // Only this thread touches the buffer being sent.
    if (!WriteFrame(frame)) return;
    FSent.fetch_add(1);
  }
}

bool TFrameFeed::WriteFrame(const std::uint8_t* Data) {
  // A frame cut short would reach the reader as a damaged one: once asked to stop, the
  // writer still gives the reader a moment to take the rest.
  constexpr auto kFinishFrame = std::chrono::milliseconds(200);
  std::optional<std::chrono::steady_clock::time_point> giveUp;
  std::size_t left = Stride() * static_cast<std::size_t>(FHeight);
  while (left > 0) {
    const ssize_t n = ::write(FWriter.get(), Data, left);
    if (n > 0) {
      Data += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd wait{FWriter.get(), POLLOUT, 0};
    ::poll(&wait, 1, 20);
    std::lock_guard lock(FLock);
    if (!FStop) continue;
    const auto now = std::chrono::steady_clock::now();
    if (!giveUp) giveUp = now + kFinishFrame;
    if (now >= *giveUp) return false;
  }
  return true;
}
