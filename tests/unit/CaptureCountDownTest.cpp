// The count down of a delayed capture, which shows only in the tray icon's tooltip: what
// it says, and what cancelling it puts back and answers.
#include <gtest/gtest.h>

#include <QAction>
#include <QStringList>
#include <memory>
#include <vector>

#include "MainControls.h"
#include "TempHome.h"
#include "app/Command.h"
#include "app/Pictaro.h"
#include "lib/Translate.h"
#include "lib/TrayIcon.h"

TEST(CaptureCountDown, CountsInTheTooltipInTheChosenLanguageAndCancellingPutsItBack) {
  TempHome home;
  qputenv("LANG", "en_US.UTF-8");
  auto window = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")});
  const QString hint = window->Tray()->Hint();
  window->Commands().SetReady();
  std::vector<TCaptureOutcome> answers;
  const auto answer = [&answers](const TCaptureOutcome& Outcome) { answers.push_back(Outcome); };

  pictaro::CaptureOptions options;
  options.DelayMs = 2500;
  window->Commands().Run(options, answer);
  EXPECT_EQ(window->Tray()->Hint(), QStringLiteral("Pictaro: Capture in 3…"));
  EXPECT_TRUE(Controls(*window).MnuCaptureDelayed->isChecked());
  EXPECT_EQ(Controls(*window).MnuCaptureDelayed->text(), QStringLiteral("Capture in 3 seconds"));

  // A second delayed capture while one counts is refused, and the first one goes on.
  window->Commands().Run(options, answer);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].Kind, TCaptureOutcome::Failed);
  EXPECT_EQ(answers[0].Text, QStringLiteral("Another delayed capture is already counting down."));
  EXPECT_TRUE(window->Commands().Counting());

  // The tray item chosen again, as a click: Qt unchecks it before the slot runs.
  Controls(*window).MnuCaptureDelayed->trigger();
  EXPECT_FALSE(window->Commands().Counting());
  EXPECT_FALSE(Controls(*window).MnuCaptureDelayed->isChecked());
  EXPECT_EQ(window->Tray()->Hint(), hint);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].Kind, TCaptureOutcome::Failed);
  EXPECT_EQ(answers[1].Text, QStringLiteral("The capture was cancelled."));

  window.reset();
  ResetTranslationsForTest();
}
