#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Posix.h"
#include "lib/HugeMemory.h"

// Packs Pixels pixels of 32 bpp B,G,R,X into 24 bpp B,G,R, the frames' format in the pipe.
void PackBgr(const std::uint8_t* Bgrx, std::uint8_t* Bgr, std::size_t Pixels);

// Hands a region's frames to ffmpeg through a pipe, as raw 24 bpp B,G,R rows, at an even
// 30 frames a second of wall-clock time. A thread of its own grabs each frame at its own
// time, so every frame is a fresh grab one frame time after the one before, whatever the
// user-interface thread is doing. The clock starts when ffmpeg has taken the first frame.
// A few frames wait for a reader that is busy for a moment; past that a frame is the one
// before again, so the film lasts as long as the recording from there on; so is a frame
// whose grab overran its time, once for every frame time it took.
//
// Each grab is packed once into a buffer of the feed's own, and the pipe is handed that
// buffer's pages (vmsplice) rather than a copy of them: ffmpeg's read is the only copy.
// A buffer is used again only once ffmpeg has read it.
class TFrameFeed {
 public:
  // Hands back a Width x Height frame of 32 bpp B,G,R,X rows, Stride bytes a row, valid
  // until the next call. Called on the feed's thread; nullptr or an exception makes the
  // frame the one before again.
  using TGrab = std::function<const std::uint8_t*(std::size_t& Stride)>;

  // Throws std::system_error when the pipe or the buffers cannot be made.
  TFrameFeed(int Width, int Height, TGrab Grab);
  ~TFrameFeed();  // stops at once
  TFrameFeed(const TFrameFeed&) = delete;
  TFrameFeed& operator=(const TFrameFeed&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The bytes of a grabbed row without padding (32 bpp).
  std::size_t Stride() const { return static_cast<std::size_t>(FWidth) * 4; }
  // The reading end, for the child; closed here once the child holds its own copy.
  int ReaderFd() const { return FReader.get(); }
  void CloseReader() { FReader = pictaro::platform::UniqueFd(); }

  // Starts the thread: it sends the first frame, and once the reader has taken it,
  // frame n is grabbed n/30 s later.
  void Begin();
  // Takes no more frames; the thread sends those still waiting and waits for the reader
  // to read them (for a few seconds at most), then closes the pipe, so the reader sees
  // the end of its input.
  void Finish();
  // Whether the pipe is closed: after Finish, or when the reader has gone.
  bool Finished() const { return FFinished.load(); }
  // Stops the thread at once and closes the pipe.
  void End();

  // What the thread did: frames sent, of which repeats of the frame before.
  std::uint64_t FramesSent() const { return FSent.load(); }
  std::uint64_t FramesRepeated() const { return FRepeated.load(); }

 private:
  struct TBuffer {
    std::uint64_t Until = 0;  // the pipe holds its pages until the reader has read this far
    bool Queued = false;
    bool Free = true;
  };
  struct TQueued {
    std::size_t Buffer = 0;
    int Times = 1;  // sent this many times: more than once when it stands for later ones
  };

  void Run();
  void Feed();
  // Sends waiting frames until the time Until, or with UntilSent until none waits;
  // false when the reader has gone or the feed is stopped.
  bool Send(std::chrono::steady_clock::time_point Until, bool UntilSent = false);
  void Close();
  std::uint8_t* BufferAt(std::size_t Index) const { return FFrames + Index * FPitch; }
  std::size_t FrameBytes() const;
  // A buffer no frame uses and the pipe no longer holds; none when all are in use.
  bool TakeBuffer(std::size_t& Index);
  // Packs the grab at Pixels into the buffer Index and queues it.
  void Enqueue(std::size_t Index, const std::uint8_t* Pixels, std::size_t PixelsStride);
  // Makes the last frame stand for one more slot; a black frame when there is none yet.
  void Repeat();
  // Frees the buffers that the reader has read out of the pipe.
  void Release();

  int FWidth;
  int FHeight;
  TGrab FGrab;
  pictaro::platform::UniqueFd FReader;
  pictaro::platform::UniqueFd FWriter;
  // The buffers, each on whole pages of its own, so that the pipe holds only its frames'
  // pages; unmapped at the end, which leaves pages the pipe still holds to the reader.
  std::size_t FPitch = 0;
  std::unique_ptr<THugeMemory> FMemory;
  std::uint8_t* FFrames = nullptr;  // the first buffer, on a huge page's edge
  std::vector<TBuffer> FBuffers;
  std::deque<TQueued> FQueue;
  std::size_t FOffset = 0;    // bytes of the first waiting frame already sent
  std::uint64_t FStream = 0;  // bytes put into the pipe
  std::size_t FLast = 0;      // the buffer of the last frame grabbed
  bool FHasLast = false;
  bool FStop = false;
  bool FFinish = false;
  std::mutex FLock;
  std::condition_variable FWake;
  std::thread FThread;
  std::chrono::steady_clock::time_point FStart;
  std::atomic<bool> FFinished{false};
  std::atomic<std::uint64_t> FSent{0};
  std::atomic<std::uint64_t> FRepeated{0};
};
