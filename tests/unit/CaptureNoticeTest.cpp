/*
 * Checks how NoticeFor turns each TCaptureOutcome into a notice: its title, its text, what a click
 * does and on what target, and which image is shown beside it. The checks run in English and then
 * across the interface languages. The fixture resets translations and loads English before each
 * test, and resets them again after, so no language chosen by TranslateComponents carries over to
 * the next test.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/CaptureNotice.h"
#include "lib/Messages.h"
#include "lib/Translate.h"

namespace {

class CaptureNotice : public ::testing::Test {
 protected:
  // The reset must come first, so that English is loaded over nothing left from an earlier test.
  void SetUp() override {
    ResetTranslationsForTest();
    TranslateComponents(nullptr, QStringLiteral("en"));
  }
  void TearDown() override { ResetTranslationsForTest(); }
};

TEST_F(CaptureNotice, EachOutcomeNamesWhereTheCaptureWentAndWhatAClickOpens) {
  // Target is what a click acts on; Image is the file shown beside the text, empty when none is
  // shown.
  struct Case {
    TCaptureOutcome Outcome;
    const char* Title;
    const char* Text;
    TNotice::TClick Click;
    const char* Target;
    const char* Image;
  };
  // Files get "Saved" with the file name as title, the folder as text, and ShowFile on the full
  // path. An mp4 has no image. A link is both text and click target. A Failed outcome built
  // without a third value gets an empty title, whereas one built with false is shown.
  // RecordingStarted names its key only when one is given, and otherwise says "the hotkey".
  const Case cases[] = {
      {{TCaptureOutcome::File, "/home/u/Desktop/P-001.png"},
       "Saved P-001.png",
       "/home/u/Desktop",
       TNotice::ShowFile,
       "/home/u/Desktop/P-001.png",
       "/home/u/Desktop/P-001.png"},
      {{TCaptureOutcome::File, "/home/u/Bilder/P-20261213-054500.JPG"},
       "Saved P-20261213-054500.JPG",
       "/home/u/Bilder",
       TNotice::ShowFile,
       "/home/u/Bilder/P-20261213-054500.JPG",
       "/home/u/Bilder/P-20261213-054500.JPG"},
      // A film: no picture of it beside the text.
      {{TCaptureOutcome::File, "/tmp/a & b/P-002.mp4"},
       "Saved P-002.mp4",
       "/tmp/a & b",
       TNotice::ShowFile,
       "/tmp/a & b/P-002.mp4",
       ""},
      {{TCaptureOutcome::Clipboard, {}}, "Copied to the clipboard", "", TNotice::None, "", ""},
      {{TCaptureOutcome::Printer, {}}, "Sent to the printer", "", TNotice::None, "", ""},
      {{TCaptureOutcome::Link, "https://img.example/a1"},
       "Image uploaded",
       "https://img.example/a1",
       TNotice::OpenLink,
       "https://img.example/a1",
       ""},
      {{TCaptureOutcome::Color, "#FF8000"},
       "Copied the colour code #FF8000",
       "",
       TNotice::None,
       "",
       ""},
      {{TCaptureOutcome::RecordingStarted, "/home/u/Desktop/P-003.mp4"},
       "Recording started",
       "Press the hotkey again to finish P-003.mp4.",
       TNotice::None,
       "",
       ""},
      // The key that stops it, where the program knows it.
      {{TCaptureOutcome::RecordingStarted, "/home/u/Desktop/P-003.mp4", true, "Ctrl+F9"},
       "Recording started",
       "Press Ctrl+F9 again to finish P-003.mp4.",
       TNotice::None,
       "",
       ""},
      // A film that did not finish is told here as well as in its message box.
      {{TCaptureOutcome::RecordingUnfinished, "The file /d/P-1.mp4 holds 2.0 seconds of it."},
       "The recording did not finish properly",
       "The file /d/P-1.mp4 holds 2.0 seconds of it.",
       TNotice::None,
       "",
       ""},
      // The program shows a failure's reason in a message box; a notice would say it twice.
      {{TCaptureOutcome::Failed, "The folder does not exist."}, "", "", TNotice::None, "", ""},
      // A failure that nothing else shows, such as a film ffmpeg never made.
      {{TCaptureOutcome::Failed, "No file /d/P-1.mp4 was made.", false},
       "Capture failed",
       "No file /d/P-1.mp4 was made.",
       TNotice::None,
       "",
       ""},
      {{TCaptureOutcome::Nothing, {}}, "", "", TNotice::None, "", ""},
  };
  for (const Case& c : cases) {
    const TNotice notice = NoticeFor(c.Outcome);
    // The trace names the outcome's text and its kind as a number, so a failing row can be found
    // in the table.
    SCOPED_TRACE(c.Outcome.Text.toStdString() + " kind " + std::to_string(c.Outcome.Kind));
    EXPECT_EQ(notice.Title, QString::fromUtf8(c.Title));
    EXPECT_EQ(notice.Text, QString::fromUtf8(c.Text));
    EXPECT_EQ(notice.Click, c.Click);
    EXPECT_EQ(notice.Target, QString::fromUtf8(c.Target));
    EXPECT_EQ(notice.Image, QString::fromUtf8(c.Image));
    // A click label exists exactly when the notice has a click action.
    EXPECT_EQ(notice.ClickLabel.isEmpty(), c.Click == TNotice::None);
  }
}

TEST_F(CaptureNotice, EveryTextIsInEachLanguageOfTheInterface) {
  const TCaptureOutcome outcomes[] = {
      {TCaptureOutcome::File, "/d/P-001.png"},
      {TCaptureOutcome::Clipboard, {}},
      {TCaptureOutcome::Printer, {}},
      {TCaptureOutcome::Link, "https://x.example/1"},
      {TCaptureOutcome::Color, "#000000"},
      {TCaptureOutcome::RecordingStarted, "/d/P-1.mp4", true, "Ctrl+F9"},
      {TCaptureOutcome::Failed, "reason", false},
  };
  const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));
  for (const char* language : {"en", "ja", "ru"}) {
    TranslateComponents(nullptr, QString::fromLatin1(language));
    for (const TCaptureOutcome& outcome : outcomes) {
      const TNotice notice = NoticeFor(outcome);
      for (const QString& text : {notice.Title, notice.Text, notice.ClickLabel})
        EXPECT_FALSE(text.contains(hangul)) << language << ": " << text.toStdString();
      // The file, link or colour is named in every language.
      if (!outcome.Text.isEmpty() && outcome.Kind != TCaptureOutcome::Link) {
        // section('/', -1) keeps what follows the last slash: "/d/P-001.png" gives "P-001.png",
        // while "#000000" and "reason" stay whole. Link outcomes are skipped by the condition
        // above.
        EXPECT_TRUE((notice.Title + notice.Text).contains(outcome.Text.section('/', -1)))
            << language << ": " << notice.Title.toStdString();
      }
    }
  }
  // What a recording that did not finish tells, each way ffmpeg can end, and the tray's
  // tooltip while one runs.
  for (const char* language : {"en", "ja", "ru"}) {
    TranslateComponents(nullptr, QString::fromLatin1(language));
    // The first four texts are built from different RecordingEndText arguments and must each name
    // the film's path. texts[0] must show its duration as "2.0", and texts[5] must show the hint's
    // time and key.
    const QString texts[] = {
        RecordingUnfinishedText("/d/P-1.mp4", RecordingEndText(false, 1, 0), 2.0),
        RecordingUnfinishedText("/d/P-1.mp4", RecordingEndText(true, -1, 9), -1),
        RecordingUnfinishedText("/d/P-1.mp4", RecordingEndText(false, -1, 9), 0.5),
        RecordingUnfinishedText("/d/P-1.mp4", RecordingEndText(false, -1, 0), -1),
        NoticeFor({TCaptureOutcome::RecordingUnfinished, "x"}).Title,
        RecordingHintText("00:00:01", "F9"),
    };
    for (const QString& text : texts)
      EXPECT_FALSE(text.contains(hangul)) << language << ": " << text.toStdString();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(texts[i].contains("/d/P-1.mp4")) << language << i;
    EXPECT_TRUE(texts[0].contains("2.0")) << texts[0].toStdString();
    EXPECT_TRUE(texts[5].contains("00:00:01") && texts[5].contains("F9")) << language;
  }
  // Korean, by contrast, yields a title in the checked range, for the same outcome used above.
  TranslateComponents(nullptr, QStringLiteral("ko"));
  EXPECT_EQ(NoticeFor({TCaptureOutcome::File, "/d/P-001.png"}).Title,
            QStringLiteral("P-001.png 파일을 저장했습니다"));
}

}  // namespace
