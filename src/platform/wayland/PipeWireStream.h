#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Posix.h"

// The frames of a screen cast's PipeWire video stream. PipeWire hands them over on a
// thread of its own, and only when the picture changes (a still screen sends none for
// seconds); the newest is kept for one reader, who takes it whenever it wants a frame,
// as often as it likes, without waiting.
namespace pictaro::platform {

class PipeWireStream {
 public:
  // A frame as 32 bpp B,G,R,X rows top-down.
  struct Frame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
  };

  // Reads the node Node on the PipeWire connection Remote. Throws std::runtime_error
  // when PipeWire cannot be reached.
  PipeWireStream(UniqueFd Remote, std::uint32_t Node);
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  // Waits up to Milliseconds for the first frame; false when none came, or the stream
  // ended first.
  bool WaitFirstFrame(int Milliseconds);
  // The newest frame; no pixels before the first. Valid until the next call, which is
  // made on the same thread.
  Frame Take();
  // Whether the stream has ended: the desktop stopped sharing, PipeWire went away, or the
  // stream failed.
  bool Ended() const;
  // Why the stream failed, once it has ended by a failure of its own; empty otherwise.
  std::string Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace pictaro::platform
