#include "recording/FrameFeed.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 30);
// A pipe of 1 MiB (the most an unprivileged process may ask for) takes a frame's pages
// in a few calls instead of dozens.
constexpr int kPipeSize = 1 << 20;
// Frames waiting for the reader: a few.
constexpr std::size_t kMostFrames = 3;
// Buffers: the frames waiting, and those the pipe still holds while the next are grabbed.
constexpr std::size_t kBuffers = kMostFrames + 3;
constexpr std::size_t kPage = 4096;
// How long ffmpeg may take to start reading.
constexpr auto kStartTime = std::chrono::seconds(20);
// How long the frames still waiting at the end may take to go out and be read.
constexpr auto kFinishTime = std::chrono::seconds(3);

void packPortable(const std::uint8_t* Bgrx, std::uint8_t* Bgr, std::size_t Pixels) {
  std::size_t i = 0;
  // Four pixels at a time through two 64-bit words.
  for (; i + 4 <= Pixels; i += 4, Bgrx += 16, Bgr += 12) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, Bgrx, 8);
    std::memcpy(&b, Bgrx + 8, 8);
    const std::uint64_t low = (a & 0xFFFFFF) | ((a >> 8) & 0xFFFFFF000000ull) | (b << 48);
    const auto high = static_cast<std::uint32_t>(((b >> 16) & 0xFF) | ((b >> 24) & 0xFFFFFF00u));
    std::memcpy(Bgr, &low, 8);
    std::memcpy(Bgr + 8, &high, 4);
  }
  for (; i < Pixels; ++i, Bgrx += 4, Bgr += 3) {
    Bgr[0] = Bgrx[0];
    Bgr[1] = Bgrx[1];
    Bgr[2] = Bgrx[2];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time, a third of the portable loop's time on a 720p frame.
__attribute__((target("ssse3"))) void packSsse3(const std::uint8_t* Bgrx, std::uint8_t* Bgr,
                                                std::size_t Pixels) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 16 <= Pixels; i += 16, Bgrx += 64, Bgr += 48) {
    const auto* in = reinterpret_cast<const __m128i*>(Bgrx);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), order);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), order);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), order);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Bgr), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Bgr + 16),
                     _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Bgr + 32),
                     _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  packPortable(Bgrx, Bgr, Pixels - i);
}
#endif

}  // namespace

void PackBgr(const std::uint8_t* Bgrx, std::uint8_t* Bgr, std::size_t Pixels) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return packSsse3(Bgrx, Bgr, Pixels);
#endif
  packPortable(Bgrx, Bgr, Pixels);
}

TFrameFeed::TFrameFeed(int Width, int Height, TGrab Grab)
    : FWidth(Width), FHeight(Height), FGrab(std::move(Grab)) {
  FPitch = (FrameBytes() + kPage - 1) / kPage * kPage;
  // On huge pages where the system gives them: the kernel then finds a frame's pages for
  // the pipe in far fewer steps, which was most of what handing them over cost.
  FMemory = THugeMemory::Map(FPitch * kBuffers);
  if (!FMemory)
    throw std::system_error(errno, std::generic_category(), "Cannot make the recording's frames");
  FFrames = FMemory->Data();
  FBuffers.resize(kBuffers);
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

std::size_t TFrameFeed::FrameBytes() const {
  return static_cast<std::size_t>(FWidth) * 3 * static_cast<std::size_t>(FHeight);
}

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
  // Nothing leaves the thread: a failure of its own ends the feed as a reader that has
  // gone does, and ffmpeg finishes the film with what it has.
  try {
    Feed();
  } catch (...) {
    std::fprintf(stderr, "pictaro: the recording's frames ended early\n");
  }
  Close();
}

void TFrameFeed::Feed() {
  // A reader that has gone makes vmsplice fail with EPIPE; the signal that comes with it
  // stays pending on this thread instead of ending the program.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  const auto grab = [this](std::size_t& Stride) -> const std::uint8_t* {
    try {
      return FGrab(Stride);
    } catch (...) {
      // A grab that fails (the display going away) repeats the frame before.
      return nullptr;
    }
  };
  // The first frame waits for ffmpeg to start; the clock starts when it has taken it,
  // as the sound does, so picture and sound begin together and no frame stands for the
  // start-up. A frame that cannot be had starts the film black.
  {
    std::size_t stride = 0;
    const std::uint8_t* pixels = grab(stride);
    if (pixels) {
      std::size_t buffer = 0;
      TakeBuffer(buffer);
      Enqueue(buffer, pixels, stride);
    } else {
      Repeat();
    }
    if (!Send(Clock::now() + kStartTime, true) || !FQueue.empty()) return;
    FStart = Clock::now();
    ::fcntl(FWriter.get(), F_SETPIPE_SZ, kPipeSize);
  }
  for (std::uint64_t n = 1;; ++n) {
    if (!Send(FStart + n * kFramePeriod)) return;
    {
      std::lock_guard lock(FLock);
      if (FStop) return;
      if (FFinish) break;
    }
    std::size_t buffer = 0;
    if (FQueue.size() >= kMostFrames || !TakeBuffer(buffer)) {
      // Too far behind: this frame is the last one again.
      Repeat();
      continue;
    }
    std::size_t stride = 0;
    const std::uint8_t* pixels = grab(stride);
    if (pixels)
      Enqueue(buffer, pixels, stride);
    else
      Repeat();
    // A grab that overran its slot leaves the slots it took without a frame of their own:
    // the frame stands for them too, so the film keeps the length of the time recorded
    // and the sound stays with the picture.
    const auto late = Clock::now() - (FStart + n * kFramePeriod);
    if (late >= kFramePeriod) {
      const auto missed = static_cast<std::uint64_t>(late / kFramePeriod);
      n += missed;
      FRepeated.fetch_add(missed);
      FQueue.back().Times += static_cast<int>(missed);
    }
  }
  // Told to finish: what waits still goes out, for a while, and its buffers stay as they
  // are until the reader has read them.
  const auto finishBy = Clock::now() + kFinishTime;
  if (!Send(finishBy, true)) return;
  for (;;) {
    Release();
    if (std::all_of(FBuffers.begin(), FBuffers.end(), [](const TBuffer& b) { return b.Free; }) ||
        Clock::now() >= finishBy)
      return;
    {
      std::lock_guard lock(FLock);
      if (FStop) return;
    }
    ::usleep(2000);
  }
}

bool TFrameFeed::TakeBuffer(std::size_t& Index) {
  for (int pass = 0; pass < 2; ++pass) {
    // The last frame's buffer goes last: a repeat may still need it.
    for (std::size_t i = 0; i < FBuffers.size(); ++i) {
      if (FBuffers[i].Free && !(FHasLast && i == FLast)) {
        Index = i;
        return true;
      }
    }
    if (pass == 0) Release();
  }
  if (FHasLast && FBuffers[FLast].Free) {
    Index = FLast;
    return true;
  }
  return false;
}

void TFrameFeed::Enqueue(std::size_t Index, const std::uint8_t* Pixels, std::size_t PixelsStride) {
  std::uint8_t* target = BufferAt(Index);
  const auto width = static_cast<std::size_t>(FWidth);
  if (PixelsStride == width * 4) {
    PackBgr(Pixels, target, width * static_cast<std::size_t>(FHeight));
  } else {
    for (int y = 0; y < FHeight; ++y)
      PackBgr(Pixels + PixelsStride * static_cast<std::size_t>(y),
              target + width * 3 * static_cast<std::size_t>(y), width);
  }
  if (FQueue.empty()) FOffset = 0;
  FBuffers[Index].Free = false;
  FBuffers[Index].Queued = true;
  FQueue.push_back({Index, 1});
  FLast = Index;
  FHasLast = true;
}

void TFrameFeed::Repeat() {
  if (!FQueue.empty()) {
    ++FQueue.back().Times;
    FRepeated.fetch_add(1);
    return;
  }
  // Everything has gone out: the last frame's buffer still holds it (a buffer is written
  // only for a new frame).
  if (FHasLast) {
    FBuffers[FLast].Free = false;
    FBuffers[FLast].Queued = true;
    FQueue.push_back({FLast, 1});
    FOffset = 0;
    FRepeated.fetch_add(1);
    return;
  }
  std::size_t buffer = 0;
  TakeBuffer(buffer);
  std::memset(BufferAt(buffer), 0, FrameBytes());
  FBuffers[buffer].Free = false;
  FBuffers[buffer].Queued = true;
  FQueue.push_back({buffer, 1});
  FOffset = 0;
  FLast = buffer;
  FHasLast = true;
}

void TFrameFeed::Release() {
  int inPipe = 0;
  if (!FWriter || ::ioctl(FWriter.get(), FIONREAD, &inPipe) != 0) return;
  const std::uint64_t read = FStream - static_cast<std::uint64_t>(inPipe);
  for (TBuffer& buffer : FBuffers)
    if (!buffer.Free && !buffer.Queued && buffer.Until <= read) buffer.Free = true;
}

bool TFrameFeed::Send(Clock::time_point Until, bool UntilSent) {
  const std::size_t frameBytes = FrameBytes();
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
    TQueued& front = FQueue.front();
    // The pipe takes the buffer's pages themselves; the reader's read copies them out.
    iovec pages{BufferAt(front.Buffer) + FOffset, frameBytes - FOffset};
    const ssize_t n = ::vmsplice(FWriter.get(), &pages, 1, SPLICE_F_NONBLOCK);
    if (n > 0) {
      FOffset += static_cast<std::size_t>(n);
      FStream += static_cast<std::uint64_t>(n);
      if (FOffset == frameBytes) {
        FOffset = 0;
        FSent.fetch_add(1);
        FBuffers[front.Buffer].Until = FStream;
        if (--front.Times == 0) {
          FBuffers[front.Buffer].Queued = false;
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
