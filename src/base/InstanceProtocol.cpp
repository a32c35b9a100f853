/*
 * Builds and reads the frames on the instance socket. The parsers look only at the start of the
 * buffer and report Incomplete until enough bytes have arrived, so a reader can parse again as
 * data accumulates. For a request, Size says how many bytes to drop before the next one.
 */
#include "base/InstanceProtocol.h"

namespace pictaro::platform {
namespace {

// Two bytes at At, most significant first: 0x01 0x2C gives 300. The caller has checked that At + 1
// lies inside the buffer.
std::size_t lengthAt(std::string_view Buffer, std::size_t At) {
  return static_cast<std::size_t>(static_cast<unsigned char>(Buffer[At])) << 8 |
         static_cast<unsigned char>(Buffer[At + 1]);
}

// The length must fit in 16 bits, or it would wrap. Callers cap Body at kMaxCapturePayload or
// kMaxAnswerText.
std::string withLength(char First, std::string_view Body) {
  std::string frame;
  frame.reserve(3 + Body.size());
  frame += First;
  frame += static_cast<char>(Body.size() >> 8);
  frame += static_cast<char>(Body.size() & 0xFF);
  frame += Body;
  return frame;
}

}  // namespace

RequestFrame ParseRequestFrame(std::string_view Buffer) {
  RequestFrame frame;
  if (Buffer.empty()) return frame;
  const auto request = static_cast<unsigned char>(Buffer[0]);
  // Show and quit carry no body, so the frame is the single byte.
  if (request == 1 || request == 2) {
    frame.Status = FrameStatus::Complete;
    frame.Request = request;
    frame.Size = 1;
    return frame;
  }
  if (request != kCaptureRequest) {
    frame.Status = FrameStatus::Invalid;
    return frame;
  }
  // With fewer than three bytes the length is not known yet, so the frame stays Incomplete.
  if (Buffer.size() < 3) return frame;
  const std::size_t length = lengthAt(Buffer, 1);
  // Refused on the length alone: nothing of an oversized request is read or kept.
  if (length > kMaxCapturePayload) {
    frame.Status = FrameStatus::Invalid;
    return frame;
  }
  if (Buffer.size() < 3 + length) return frame;
  frame.Status = FrameStatus::Complete;
  frame.Request = request;
  frame.Payload = std::string(Buffer.substr(3, length));
  frame.Size = 3 + length;
  return frame;
}

std::string EncodeCaptureFrame(std::string_view Payload) {
  if (Payload.size() > kMaxCapturePayload) return {};
  return withLength(static_cast<char>(kCaptureRequest), Payload);
}

AnswerFrame ParseAnswerFrame(std::string_view Buffer) {
  AnswerFrame frame;
  // A buffer that is empty or holds only kStillWorking bytes is still Incomplete.
  const std::size_t start = Buffer.find_first_not_of(static_cast<char>(kStillWorking));
  if (start == std::string_view::npos) return frame;
  Buffer.remove_prefix(start);
  const auto status = static_cast<unsigned char>(Buffer[0]);
  // Only 0 (done) and 1 (failed) are status bytes.
  if (status > 1) {
    frame.Status = FrameStatus::Invalid;
    return frame;
  }
  if (Buffer.size() < 3) return frame;
  const std::size_t length = lengthAt(Buffer, 1);
  if (Buffer.size() < 3 + length) return frame;
  frame.Status = FrameStatus::Complete;
  frame.Done = status == 0;
  frame.Text = std::string(Buffer.substr(3, length));
  return frame;
}

std::string EncodeAnswerFrame(bool Done, std::string_view Text) {
  if (Text.size() > kMaxAnswerText) {
    // Text[cut] exists because Text is longer than the cut. Stepping back over continuation bytes
    // (10xxxxxx) ends the text before a lead byte. For example, a 3-byte character starting at
    // 65534 makes the cut 65534.
    std::size_t cut = kMaxAnswerText;
    // Back to the start of the UTF-8 sequence the cut falls in.
    while (cut > 0 && (static_cast<unsigned char>(Text[cut]) & 0xC0) == 0x80) --cut;
    Text = Text.substr(0, cut);
  }
  return withLength(Done ? '\0' : '\1', Text);
}

}  // namespace pictaro::platform
