#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Posix.h"

// Hands a region's frames to ffmpeg through a pipe, as raw 32 bpp B,G,R,X rows, at an
// even 30 frames a second of wall-clock time. The user-interface thread grabs into the
// back buffer and publishes it; a thread of its own writes the latest published frame
// every 1/30 s, the same one again when no newer one came in time, so the film lasts as
// long as the recording however the grabs are timed, and a slow reader never holds up
// the window.
class TFrameFeed {
 public:
  // Throws std::system_error when the pipe cannot be made.
  TFrameFeed(int Width, int Height);
  ~TFrameFeed();
  TFrameFeed(const TFrameFeed&) = delete;
  TFrameFeed& operator=(const TFrameFeed&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  std::size_t Stride() const { return static_cast<std::size_t>(FWidth) * 4; }
  // The reading end, for the child; closed here once the child holds its own copy.
  int ReaderFd() const { return FReader.get(); }
  void CloseReader() { FReader = pictaro::platform::UniqueFd(); }

  // Where the next frame is grabbed; black until the first grab.
  std::uint8_t* Back() { return FBuffers[FBack].get(); }
  // The back buffer becomes the frame the writer sends next.
  void Publish();
  // Starts the clock: frame n leaves at the start plus n/30 s.
  void Begin();
  // Stops the writer and closes the pipe, so the reader sees the end of its input.
  void End();

  // What the writer did: frames sent, of which repeats of an earlier grab.
  std::uint64_t FramesSent() const { return FSent.load(); }
  std::uint64_t FramesRepeated() const { return FRepeated.load(); }

 private:
  void Run();
  // Writes one whole frame; false when the reader is gone or the feed stops.
  bool WriteFrame(const std::uint8_t* Data);

  int FWidth;
  int FHeight;
  pictaro::platform::UniqueFd FReader;
  pictaro::platform::UniqueFd FWriter;
  std::unique_ptr<std::uint8_t[]> FBuffers[3];
  int FBack = 0;
  int FLatest = 1;
  int FSending = 2;
  bool FFresh = false;
  bool FStop = false;
  std::mutex FLock;
  std::condition_variable FWake;
  std::thread FThread;
  std::chrono::steady_clock::time_point FStart;
  std::atomic<std::uint64_t> FSent{0};
  std::atomic<std::uint64_t> FRepeated{0};
};
