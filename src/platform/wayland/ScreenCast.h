#pragma once

#include <cstdint>
#include <string>

#include "base/Posix.h"
#include "platform/Desktop.h"

// A monitor shared by the desktop through its ScreenCast portal, for a recording: the
// desktop's session, which it may first put to its user (its chooser of what to share),
// and the PipeWire stream it opens for the monitor. The desktop shows that the screen is
// shared for as long as the object lives.
namespace pictaro::platform {

class ScreenCast {
 public:
  struct Options {
    // The pointer drawn into the frames, or left out.
    bool Cursor = true;
    // The desktop's leave from an earlier cast to share the same monitor again without
    // asking; empty asks the user.
    std::string RestoreToken;
  };

  // Opens the session and starts the stream of one monitor. Throws DesktopRefused when
  // the desktop's user says no, DesktopFailed when the desktop could not start the cast
  // (xdg-desktop-portal-wlr without DMA-BUF), std::runtime_error when the desktop offers
  // no screen cast or no stream.
  explicit ScreenCast(const Options& Asked);
  // Ends the session: the desktop stops the stream and its "screen is shared" sign.
  ~ScreenCast();
  ScreenCast(const ScreenCast&) = delete;
  ScreenCast& operator=(const ScreenCast&) = delete;

  // The desktop's leave to share the same monitor again without asking, given for this
  // cast (a token is good for one cast); empty when it gave none.
  const std::string& RestoreToken() const { return FToken; }
  // The stream's PipeWire node.
  std::uint32_t Node() const { return FNode; }
  // Where the monitor lies on the desktop; a width of 0 when the desktop does not say.
  const ScreenBox& Place() const { return FPlace; }
  // The connection to PipeWire on which the stream can be read; taken once.
  UniqueFd TakeRemote() { return std::move(FRemote); }

 private:
  void Close() noexcept;

  std::string FSession;  // the session's object path
  std::string FToken;
  std::uint32_t FNode = 0;
  ScreenBox FPlace;
  UniqueFd FRemote;
};

}  // namespace pictaro::platform
