#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes a later start and the running instance exchange on the instance socket.
//
// A request is one byte: 1 shows the main window, 2 quits; each is answered with one 0
// byte once handled. A capture request is the byte 3, the length of its payload in two
// bytes (most significant first, at most kMaxCapturePayload) and the payload; it is
// answered once the capture is done, however long that takes, with a status byte (0 done,
// 1 failed), the length of a text in two bytes and the text (UTF-8): what the capture
// gave, or why it failed. Until then, while the instance works on it (a delay, the
// overlay, an upload), a byte kStillWorking comes every kStillWorkingIntervalMs: an asker
// that hears nothing for many of those knows the instance hangs, and one whose
// connection ends knows at once that it has gone. Anything else ends the connection
// unanswered.
namespace pictaro::platform {

inline constexpr unsigned char kShowRequest = 1;
inline constexpr unsigned char kQuitRequest = 2;
inline constexpr unsigned char kCaptureRequest = 3;
// Sent before a capture's answer, any number of times (ASCII's synchronous idle).
inline constexpr unsigned char kStillWorking = 0x16;
inline constexpr int kStillWorkingIntervalMs = 1000;
// A capture request names an area, a target, a delay and a folder: a folder path is the
// only part of any length, and a path longer than this is no folder the system can open.
inline constexpr std::size_t kMaxCapturePayload = 4096;
inline constexpr std::size_t kMaxAnswerText = 0xFFFF;

// What the start of a buffer holds.
enum class FrameStatus { Incomplete, Complete, Invalid };

struct RequestFrame {
  FrameStatus Status = FrameStatus::Incomplete;
  int Request = 0;       // 1, 2 or kCaptureRequest, when Complete
  std::string Payload;   // a capture request's
  std::size_t Size = 0;  // the bytes the frame took, when Complete
};
RequestFrame ParseRequestFrame(std::string_view Buffer);
// Empty when Payload is longer than kMaxCapturePayload.
std::string EncodeCaptureFrame(std::string_view Payload);

struct AnswerFrame {
  FrameStatus Status = FrameStatus::Incomplete;
  bool Done = false;
  std::string Text;
};
// The kStillWorking bytes before the answer are passed over.
AnswerFrame ParseAnswerFrame(std::string_view Buffer);
// A text longer than kMaxAnswerText bytes is cut there, never within a UTF-8 sequence.
std::string EncodeAnswerFrame(bool Done, std::string_view Text);

}  // namespace pictaro::platform
