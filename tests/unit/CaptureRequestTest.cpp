/*
 * Checks three layers of a capture request. Command-line arguments are parsed into CaptureOptions,
 * with refusals explained in the interface language. CaptureOptions are encoded into a line-based
 * "key=value\n" payload and decoded back, with malformed payloads refused. Finally, byte frames
 * carry requests and answers: a frame must parse whole, prefixes wait for more, unknown leading
 * bytes are invalid, and oversized data is refused or cut. Each layer is tested on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CaptureOptions.h"
#include "base/InstanceProtocol.h"
#include "lib/Translate.h"

using pictaro::CaptureOptions;
using namespace pictaro::platform;

namespace {

// Each int becomes one char, so values up to 255 give raw bytes such as 0xFF in frame headers.
std::string bytes(std::initializer_list<int> Values) {
  std::string text;
  for (int value : Values) text += static_cast<char>(value);
  return text;
}

}  // namespace

TEST(CaptureArgs, ReadsEachOptionInBothFormsAndRefusesTheRestWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::optional<CaptureOptions> expected;
    const char* error;  // a part of the reason, when refused
  };
  // The arguments follow CaptureOptions' field order: area, target, delay in milliseconds, folder.
  // An empty optional means the option was not given.
  const auto options = [](std::optional<int> Area, std::optional<int> Target, int Delay,
                          const char* Folder) {
    return std::optional<CaptureOptions>(CaptureOptions{Area, Target, Delay, Folder});
  };
  // Both "--opt value" and "--opt=value" forms are accepted, and "--folder=/tmp/x=y" splits only
  // at the first '='. Delays are seconds with at most three decimals, turned into milliseconds:
  // 0.5 gives 500 and 1.25 gives 1250. 3600 is the largest, giving 3600000; 3600.001, "1.",
  // "0.1234", "1e3" and a 20-digit number are refused.
  const Case cases[] = {
      {{}, options({}, {}, 0, ""), ""},
      {{"--area", "region", "--to", "clipboard"}, options(1, 5, 0, ""), ""},
      {{"--area=color", "--to=mp4"}, options(5, 4, 0, ""), ""},
      {{"--to", "printer", "--area", "web"}, options(4, 7, 0, ""), ""},
      {{"--delay", "2"}, options({}, {}, 2000, ""), ""},
      {{"--delay=0.5"}, options({}, {}, 500, ""), ""},
      {{"--delay", "1.25"}, options({}, {}, 1250, ""), ""},
      {{"--delay", "3600"}, options({}, {}, 3600000, ""), ""},
      {{"--folder", "shots/a b"}, options({}, {}, 0, "shots/a b"), ""},
      {{"--folder=/tmp/x=y"}, options({}, {}, 0, "/tmp/x=y"), ""},
      {{"--to", "bogus"}, std::nullopt, "Unknown save target \"bogus\" (one of: png, jpg"},
      {{"--area", "Screen"}, std::nullopt, "Unknown capture area"},
      {{"--area"}, std::nullopt, "--area needs a value"},
      {{"--to", "png", "--to", "jpg"}, std::nullopt, "--to is given twice"},
      {{"--delay", "-1"}, std::nullopt, "--delay takes seconds"},
      {{"--delay", "3600.001"}, std::nullopt, "--delay takes seconds"},
      {{"--delay", "1."}, std::nullopt, "--delay takes seconds"},
      {{"--delay", "0.1234"}, std::nullopt, "--delay takes seconds"},
      {{"--delay", "1e3"}, std::nullopt, "--delay takes seconds"},
      {{"--delay", "99999999999999999999"}, std::nullopt, "--delay takes seconds"},
      {{"--folder", ""}, std::nullopt, "--folder needs"},
      {{"--folder", "a\nb"}, std::nullopt, "--folder needs"},
      {{"png"}, std::nullopt, "Unknown option \"png\""},
      {{"--start"}, std::nullopt, "Unknown option"},
  };
  // English, so the expected reason fragments below match.
  TranslateComponents(nullptr, QStringLiteral("en"));
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + ' ';
    UserText reason;
    EXPECT_EQ(pictaro::ParseCaptureArgs(c.args, reason), c.expected) << joined;
    // Accepted cases have c.error "" and an empty error; find("") returns 0, so the check below
    // passes for them.
    const std::string error = c.expected ? std::string() : TranslatedUtf8(reason);
    EXPECT_NE(error.find(c.error), std::string::npos) << joined << ": " << error;
  }
  // The reason is in the interface's language, the value as it was given.
  TranslateComponents(nullptr, QStringLiteral("ru"));
  UserText reason;
  // A value that looks like a "%2" argument marker must appear literally in the Russian reason,
  // not be replaced.
  EXPECT_FALSE(pictaro::ParseCaptureArgs({"--to", "%2"}, reason));
  EXPECT_EQ(TranslatedUtf8(reason),
            "Неизвестный способ сохранения \"%2\" (один из: png, jpg, gif, bmp, mp4, "
            "clipboard, upload, printer)");
  ResetTranslationsForTest();
}

TEST(CaptureOptionsPayload, EveryOptionComesBackAsSentAndNothingElseIsTaken) {
  // The last case holds non-ASCII bytes in the folder, and other cases leave area or target unset;
  // every one must decode to the same options.
  for (const CaptureOptions& options :
       {CaptureOptions{}, CaptureOptions{0, 0, 0, "/"}, CaptureOptions{5, 7, 3600000, "/a b/c=d"},
        CaptureOptions{1, {}, 2000, ""}, CaptureOptions{{}, 4, 0, "/tmp/\xed\x95\x9c"}})
    EXPECT_EQ(pictaro::DecodeCaptureOptions(pictaro::EncodeCaptureOptions(options)), options)
        << pictaro::EncodeCaptureOptions(options);

  // Refused payloads: values past those the round trip uses (area 7, to 8, delay 3600001), a
  // negative area, a missing final newline, repeated keys, a relative or empty folder, an unknown
  // key, a line without '=', blank lines, and a space before a number.
  for (const char* payload :
       {"area=7\n", "to=8\n", "area=-1\n", "area=1", "area=1\narea=2\n", "delay=3600001\n",
        "delay=x\n", "folder=relative\n", "folder=\n", "size=3\n", "area\n", "\n", "area=1\n\n",
        "to= 1\n", "delay=1\ndelay=1\n"})
    EXPECT_EQ(pictaro::DecodeCaptureOptions(payload), std::nullopt) << payload;
}

TEST(InstanceFrames, RequestsAreReadWholeAndAnOversizedOneIsRefusedOnItsLength) {
  const std::string capture = EncodeCaptureFrame("area=1\n");
  // The frame is one request byte, then the bytes 0, 7 for the 7-byte "area=1\n", then the
  // payload.
  EXPECT_EQ(capture, bytes({3, 0, 7}) + "area=1\n");

  // The trailing byte belongs to the next frame: Size stops at the capture frame's end.
  RequestFrame frame = ParseRequestFrame(capture + bytes({1}));
  EXPECT_EQ(frame.Status, FrameStatus::Complete);
  EXPECT_EQ(frame.Request, kCaptureRequest);
  EXPECT_EQ(frame.Payload, "area=1\n");
  EXPECT_EQ(frame.Size, capture.size());
  // Every cut short of the end waits for more.
  for (std::size_t cut = 0; cut < capture.size(); ++cut)
    EXPECT_EQ(ParseRequestFrame(capture.substr(0, cut)).Status, FrameStatus::Incomplete) << cut;

  // Requests 1 and 2 are one byte long; the following byte is not consumed, so Size is 1.
  for (int request : {1, 2}) {
    frame = ParseRequestFrame(bytes({request, 2}));
    EXPECT_EQ(frame.Status, FrameStatus::Complete);
    EXPECT_EQ(frame.Request, request);
    EXPECT_EQ(frame.Size, 1u);
  }
  for (int other : {0, 4, 255, int('G')})
    EXPECT_EQ(ParseRequestFrame(bytes({other})).Status, FrameStatus::Invalid) << other;

  // A payload of exactly kMaxCapturePayload bytes round-trips; one byte more makes the encoder
  // return an empty string.
  const std::string largest(kMaxCapturePayload, 'x');
  EXPECT_EQ(ParseRequestFrame(EncodeCaptureFrame(largest)).Payload, largest);
  EXPECT_EQ(EncodeCaptureFrame(largest + 'x'), "");
  // Known too long from the three bytes that say so, before any of it has come.
  EXPECT_EQ(ParseRequestFrame(bytes({3, 0x10, 0x01})).Status, FrameStatus::Invalid);
  // The largest length the two bytes can state is refused in the same way.
  EXPECT_EQ(ParseRequestFrame(bytes({3, 0xFF, 0xFF})).Status, FrameStatus::Invalid);
}

TEST(InstanceFrames, AnswersCarryTheirTextAndALongOneIsCutBetweenCharacters) {
  // Covers a done answer with a path, a not-done one with multibyte text, and an empty text.
  for (const auto& [done, text] : {std::pair{true, std::string("/home/u/Desktop/P-001.png")},
                                   std::pair{false, std::string("\xec\xb7\xa8\xec\x86\x8c")},
                                   std::pair{true, std::string()}}) {
    const std::string answer = EncodeAnswerFrame(done, text);
    const AnswerFrame frame = ParseAnswerFrame(answer);
    EXPECT_EQ(frame.Status, FrameStatus::Complete);
    EXPECT_EQ(frame.Done, done);
    EXPECT_EQ(frame.Text, text);
    for (std::size_t cut = 0; cut < answer.size(); ++cut)
      EXPECT_EQ(ParseAnswerFrame(answer.substr(0, cut)).Status, FrameStatus::Incomplete);
    // The signs that the instance still works come before the answer and are no part of it.
    const std::string working(3, static_cast<char>(kStillWorking));
    // Still-working bytes alone are not an answer; the parser keeps waiting.
    EXPECT_EQ(ParseAnswerFrame(working).Status, FrameStatus::Incomplete);
    EXPECT_EQ(ParseAnswerFrame(working + answer).Text, text);
    EXPECT_EQ(ParseAnswerFrame(working + answer).Done, done);
  }
  // A frame starting with byte 2 is not an answer frame.
  EXPECT_EQ(ParseAnswerFrame(bytes({2, 0, 0})).Status, FrameStatus::Invalid);

  // Three-byte characters across the limit: the last whole one ends the text.
  std::string korean;
  while (korean.size() <= kMaxAnswerText) korean += "\xed\x95\x9c";
  const AnswerFrame cut = ParseAnswerFrame(EncodeAnswerFrame(false, korean));
  // The text is cut to the largest multiple of three not above the limit, so no character is
  // split. With a limit of 1000, 999 bytes, or 333 characters, would remain.
  EXPECT_EQ(cut.Text.size(), kMaxAnswerText / 3 * 3);
  // What remains is the start of the text as sent.
  EXPECT_EQ(cut.Text, korean.substr(0, cut.Text.size()));
}
