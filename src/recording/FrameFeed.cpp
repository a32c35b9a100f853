#include "recording/FrameFeed.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 30);
// A pipe of 1 MiB takes a frame in a few writes instead of dozens.
constexpr int kPipeSize = 1 << 20;
// Frames waiting for the reader: a few, in buffers used again and again (fresh memory
// for every frame costs more than the grab itself).
constexpr std::size_t kMostFrames = 3;
// How long ffmpeg may take to start reading.
constexpr auto kStartTime = std::chrono::seconds(20);
// How long the frames still waiting at the end may take to go out.
constexpr auto kFinishTime = std::chrono::seconds(3);

}  // namespace

TFrameFeed::TFrameFeed(int Width, int Height, TGrab Grab)
    : FWidth(Width), FHeight(Height), FGrab(std::move(Grab)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot make the recording's pipe");
  FReader = pictaro::platform::UniqueFd(fds[0]);
  FWriter = pictaro::platform::UniqueFd(fds[1]);
  // The smallest pipe until the reader has taken the first frame: then it has started.
  ::fcntl(FWriter.get(), F_SETPIPE_SZ, 4096);
  ::fcntl(FWriter.get(), F_SETFL, ::fcntl(FWriter.get(), F_GETFL) | O_NONBLOCK);
}

TFrameFeed::~TFrameFeed() { End(); }

void TFrameFeed::Begin() {
  if (FThread.joinable()) return;
  FThread = std::thread([this] { Run(); });
}

void TFrameFeed::Finish() {
  {
    std::lock_guard lock(FLock);
    FFinish = true;
  }
  FWake.notify_all();
  if (!FThread.joinable()) Close();
}

void TFrameFeed::End() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
  Close();
}

void TFrameFeed::Close() {
  FWriter = pictaro::platform::UniqueFd();
  FFinished = true;
}

void TFrameFeed::Run() {
  // Nothing leaves the thread: a failure of its own (no memory for a 4K frame) ends the
  // feed as a reader that has gone does, and ffmpeg finishes the film with what it has.
  try {
    Feed();
  } catch (...) {
    std::fprintf(stderr, "pictaro: the recording's frames ended early\n");
  }
  Close();
}

void TFrameFeed::Feed() {
  // A reader that has gone makes write fail with EPIPE; the signal that comes with it
  // stays pending on this thread instead of ending the program.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  const std::size_t frameBytes = Stride() * static_cast<std::size_t>(FHeight);
  // The first frame waits for ffmpeg to start; the clock starts when it has taken it,
  // as the sound does, so picture and sound begin together and no frame stands for the
  // start-up.
  {
    std::size_t stride = 0;
    const std::uint8_t* pixels = nullptr;
    try {
      pixels = FGrab(stride);
    } catch (...) {
    }
    // A frame that cannot be had starts the film black.
    const std::vector<std::uint8_t> black(pixels ? 0 : frameBytes);
    Enqueue(pixels ? pixels : black.data(), pixels ? stride : Stride(), 0);
    if (!Send(Clock::now() + kStartTime, true) || !FQueue.empty()) return;
    FStart = Clock::now();
    ::fcntl(FWriter.get(), F_SETPIPE_SZ, kPipeSize);
  }
  for (std::uint64_t n = 1;; ++n) {
    if (!Send(FStart + n * kFramePeriod)) break;
    {
      std::lock_guard lock(FLock);
      if (FStop || FFinish) break;
    }
    if (FQueue.size() >= kMostFrames) {
      // Too far behind: this frame is the last one again.
      ++FQueue.back().Times;
      FRepeated.fetch_add(1);
      continue;
    }
    std::size_t stride = 0;
    const std::uint8_t* pixels = nullptr;
    try {
      pixels = FGrab(stride);
    } catch (...) {
      // A grab that fails (the display going away) repeats the frame before.
    }
    // A grab that overran its slot leaves the slots it took without a frame of their own:
    // the frame stands for them too, so the film keeps the length of the time recorded
    // and the sound stays with the picture.
    const auto late = Clock::now() - (FStart + n * kFramePeriod);
    const std::uint64_t missed =
        late > Clock::duration::zero() ? static_cast<std::uint64_t>(late / kFramePeriod) : 0;
    if (missed > 0) {
      n += missed;
      FRepeated.fetch_add(missed);
      if (pixels) {
        Enqueue(pixels, stride, 0);
      } else if (FQueue.empty()) {
        const std::vector<std::uint8_t> black(frameBytes);
        Enqueue(black.data(), Stride(), 0);
      } else {
        ++FQueue.back().Times;
        FRepeated.fetch_add(1);
      }
      FQueue.back().Times += static_cast<int>(missed);
      continue;
    }
    if (!pixels) {
      if (!FQueue.empty()) {
        ++FQueue.back().Times;
        FRepeated.fetch_add(1);
      } else {
        const std::vector<std::uint8_t> black(frameBytes);
        Enqueue(black.data(), Stride(), 0);
      }
      continue;
    }
    // Nothing waits: straight from the grab into the pipe, without a copy, and only what
    // the pipe does not take at once is copied to wait.
    std::size_t sent = 0;
    if (FQueue.empty() && stride == Stride()) {
      while (sent < frameBytes) {
        const ssize_t wrote = ::write(FWriter.get(), pixels + sent, frameBytes - sent);
        if (wrote > 0) {
          sent += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
          continue;
        } else if (wrote < 0 && errno != EAGAIN) {
          return;
        } else {
          break;
        }
      }
      if (sent == frameBytes) {
        FSent.fetch_add(1);
        continue;
      }
    }
    Enqueue(pixels, stride, sent);
  }
  // Told to finish: what waits still goes out, for a while.
  Send(Clock::now() + kFinishTime, true);
}

void TFrameFeed::Enqueue(const std::uint8_t* Pixels, std::size_t PixelsStride, std::size_t Sent) {
  std::unique_ptr<std::uint8_t[]> buffer;
  if (!FSpare.empty()) {
    buffer = std::move(FSpare.back());
    FSpare.pop_back();
  } else {
    buffer = std::make_unique_for_overwrite<std::uint8_t[]>(Stride() *
                                                            static_cast<std::size_t>(FHeight));
  }
  if (PixelsStride == Stride()) {
    std::memcpy(buffer.get(), Pixels, Stride() * static_cast<std::size_t>(FHeight));
  } else {
    for (int y = 0; y < FHeight; ++y)
      std::memcpy(buffer.get() + Stride() * static_cast<std::size_t>(y),
                  Pixels + PixelsStride * static_cast<std::size_t>(y), Stride());
  }
  if (FQueue.empty()) FOffset = Sent;
  FQueue.push_back({std::move(buffer), 1});
}

bool TFrameFeed::Send(Clock::time_point Until, bool UntilSent) {
  const std::size_t frameBytes = Stride() * static_cast<std::size_t>(FHeight);
  for (;;) {
    {
      std::unique_lock lock(FLock);
      if (FStop) return false;
      if (FQueue.empty()) {
        if (UntilSent) return true;
        // Nothing to send: wait for the time, or to be told to finish or stop.
        FWake.wait_until(lock, Until, [this] { return FStop || FFinish; });
        return !FStop;
      }
    }
    const ssize_t n =
        ::write(FWriter.get(), FQueue.front().Pixels.get() + FOffset, frameBytes - FOffset);
    if (n > 0) {
      FOffset += static_cast<std::size_t>(n);
      if (FOffset == frameBytes) {
        FOffset = 0;
        FSent.fetch_add(1);
        if (--FQueue.front().Times == 0) {
          FSpare.push_back(std::move(FQueue.front().Pixels));
          FQueue.pop_front();
        }
      }
      if (Clock::now() >= Until) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    const auto now = Clock::now();
    if (now >= Until) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - now);
    pollfd wait{FWriter.get(), POLLOUT, 0};
    ::poll(&wait, 1, static_cast<int>(std::clamp<long long>(left.count(), 1, 20)));
  }
}
