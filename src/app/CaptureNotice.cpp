/*
 * Turns what a capture did into what the user is told, and shows it. NoticeFor picks the title,
 * text, picture and click target for each outcome. TCaptureNotifier::Show checks whether the user
 * wants notices, then hands the notice to the notification service with two callbacks: one for a
 * click, and a fallback that shows a tray balloon instead. The balloon's notice is kept in
 * FBalloon, so the tray's click signal can reach Click with the right target. No error escapes
 * Show.
 */
#include "app/CaptureNotice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "lib/ShellOpen.h"
#include "lib/Translate.h"
#include "lib/TrayIcon.h"
#include "lib/UserAction.h"
#include "lib/WebLink.h"
#include "platform/FileManager.h"

namespace {

// The key is the Korean source text as UTF-8; TranslateText gives it in the current language.
QString tr(const char* Korean) { return TranslateText(QString::fromUtf8(Korean)); }

// Files the notification service can show a picture of.
bool isPicture(const QString& Path) {
  // The suffix is lowercased, so "Shot.PNG" counts; only the part after the last dot is looked at.
  const QString ext = QFileInfo(Path).suffix().toLower();
  return ext == QLatin1String("png") || ext == QLatin1String("jpg") ||
         ext == QLatin1String("gif") || ext == QLatin1String("bmp");
}

}  // namespace

TNotice NoticeFor(const TCaptureOutcome& Outcome) {
  TNotice notice;
  const QString& text = Outcome.Text;
  switch (Outcome.Kind) {
    case TCaptureOutcome::File:
      // For "/home/u/a.png" the title names "a.png", and the text is the folder "/home/u" in the
      // platform's separators.
      notice.Title = tr("%1 파일을 저장했습니다").arg(QFileInfo(text).fileName());
      notice.Text = QDir::toNativeSeparators(QFileInfo(text).absolutePath());
      notice.Click = TNotice::ShowFile;
      notice.Target = text;
      notice.ClickLabel = tr("폴더에서 보기");
      if (isPicture(text)) notice.Image = text;
      break;
    case TCaptureOutcome::Clipboard:
      notice.Title = tr("클립보드에 복사했습니다");
      break;
    case TCaptureOutcome::Printer:
      notice.Title = tr("프린터로 보냈습니다");
      break;
    case TCaptureOutcome::Link:
      notice.Title = tr("이미지를 올렸습니다");
      notice.Text = text;
      notice.Click = TNotice::OpenLink;
      notice.Target = text;
      notice.ClickLabel = tr("링크 열기");
      break;
    case TCaptureOutcome::Color:
      notice.Title = tr("색상 코드를 복사했습니다: %1").arg(text);
      break;
    case TCaptureOutcome::RecordingStarted:
      notice.Title = tr("녹화를 시작했습니다");
      // Without a known hotkey the wording is generic; otherwise %1 is the file name and %2 the
      // key.
      notice.Text =
          Outcome.HotKey.isEmpty()
              ? tr("단축키를 다시 누르면 %1 녹화를 마칩니다.").arg(QFileInfo(text).fileName())
              : tr("%2 키를 다시 누르면 %1 녹화를 마칩니다.")
                    .arg(QFileInfo(text).fileName(), Outcome.HotKey);
      break;
    case TCaptureOutcome::RecordingUnfinished:
      // Told in a message box as well: a film cut short must not go unnoticed.
      notice.Title = tr("녹화가 제대로 끝나지 않았습니다");
      notice.Text = text;
      break;
    case TCaptureOutcome::Failed:
      // Shown defaults to true: the reason was already in a message box, so Title stays empty and
      // Show sends nothing.
      if (Outcome.Shown) break;
      notice.Title = tr("캡쳐하지 못했습니다");
      notice.Text = text;
      break;
    case TCaptureOutcome::Nothing:
      break;
  }
  return notice;
}

TCaptureNotifier::TCaptureNotifier(TTrayIconEx& TrayIcon, std::function<bool()> Enabled)
    : FTrayIcon(TrayIcon), FEnabled(std::move(Enabled)) {
  // The signal carries no notice, so FBalloon at the moment of the click decides what opens; a
  // newer balloon replaces the older one's target.
  connect(&FTrayIcon, &TTrayIconEx::MessageClicked, this,
          pictaro::UserSlot([this] { Click(FBalloon); }));
}

TCaptureNotifier::~TCaptureNotifier() = default;

void TCaptureNotifier::Show(const TCaptureOutcome& Outcome) noexcept {
  try {
    // An empty FEnabled counts as enabled.
    if (FEnabled && !FEnabled()) return;
    const TNotice notice = NoticeFor(Outcome);
    if (notice.Title.isEmpty()) return;
    pictaro::platform::Notification n;
    n.AppName = QApplication::applicationDisplayName();
    n.Icon = QStringLiteral("pictaro");
    n.Summary = notice.Title;
    n.Body = notice.Text;
    n.Image = notice.Image;
    if (notice.Click != TNotice::None) n.ActionLabel = notice.ClickLabel;
    // Each lambda holds its own copy of notice rather than a reference to this local.
    FService.Show(
        n, [this, notice] { pictaro::RunUserAction([this, &notice] { Click(notice); }); },
        [this, notice] {
          try {
            // The fallback has its own try: a balloon that cannot be shown is only logged.
            ShowBalloon(notice);
          } catch (const std::exception& error) {
            std::fprintf(stderr, "pictaro: no notification: %s\n", error.what());
          }
        });
  } catch (const std::exception& error) {
    // The capture is done; not telling of it must not undo it.
    std::fprintf(stderr, "pictaro: no notification: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "pictaro: no notification\n");
  }
}

void TCaptureNotifier::ShowBalloon(const TNotice& Notice) {
  // FBalloon changes only when the balloon was shown, so a failed one keeps the earlier target.
  if (FTrayIcon.ShowMessage(Notice.Title, Notice.Text)) FBalloon = Notice;
}

void TCaptureNotifier::Click(const TNotice& Notice) {
  switch (Notice.Click) {
    case TNotice::ShowFile: {
      const QString folder = QFileInfo(Notice.Target).absolutePath();
      // Without a file manager that takes the request, the folder opens as Open Folder
      // opens it.
      pictaro::platform::ShowInFileManager(Notice.Target, this, [folder] {
        // folder is held by value in the outer lambda; the inner one borrows it only while
        // RunUserAction runs.
        pictaro::RunUserAction([&folder] { OpenOrSaySo(folder); });
      });
      break;
    }
    case TNotice::OpenLink:
      OpenWebLink(Notice.Target);
      break;
    case TNotice::None:
      break;
  }
}
