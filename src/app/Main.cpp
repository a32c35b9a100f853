#include "app/Main.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/Application.h"
#include "app/CaptureNotice.h"
#include "app/Command.h"
#include "app/Pictaro.h"
#include "lib/Config.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "platform/Instance.h"
#include "platform/Screen.h"
#include "platform/SessionEnd.h"

namespace {

using pictaro::platform::InstanceClock;
using pictaro::platform::InstanceLock;
using pictaro::platform::InstanceServer;
using pictaro::platform::InstanceWindow;

// The program sees and grabs through X. In a Wayland session it runs on XWayland, where
// only the windows of X11 programs exist; true when that is the case.
bool forceX11OnWayland() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool onWayland =
      (wayland && *wayland) || (session && std::string_view(session) == "wayland");
  if (!onWayland) return false;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform ||
      std::string_view(platform).find("wayland") != std::string_view::npos)
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}

// What a capture command prints: the file, the link or the colour; where the image went;
// or the reason it failed.
QString CaptureAnswerText(const TCaptureOutcome& Outcome) {
  switch (Outcome.Kind) {
    case TCaptureOutcome::Clipboard:
      return QStringLiteral("clipboard");
    case TCaptureOutcome::Printer:
      return QStringLiteral("printer");
    case TCaptureOutcome::Nothing:
      return TranslateText(QStringLiteral("캡쳐한 것이 없습니다."));
    default:
      return Outcome.Text;
  }
}

// The lock is held for as long as this function runs: the running instance's whole life.
int runInstance(int argc, char** argv, [[maybe_unused]] std::unique_ptr<InstanceLock> lock) {
  if (!pictaro::platform::displayReachable()) {
    std::fprintf(stderr, "pictaro: cannot open the X display \"%s\"\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  const bool wayland = forceX11OnWayland();
  TPictaroApplication app(argc, argv);
  InstanceServer server;
  // Requests that arrive while the main window is still being made are dropped.
  TFrmPictaro* mainWindow = nullptr;
  QObject::connect(&server, &InstanceServer::requested, [&mainWindow](int request) {
    pictaro::RunUserAction([&mainWindow, request] {
      if (mainWindow) mainWindow->HandleInstanceMessage(request);
    });
  });
  QObject::connect(
      &server, &InstanceServer::captureRequested,
      [&mainWindow](const std::string& Payload, const pictaro::platform::InstanceAnswer& Answer) {
        const auto tell = [Answer](const TCaptureOutcome& Outcome) {
          Answer(Outcome.Kind != TCaptureOutcome::Failed, CaptureAnswerText(Outcome).toStdString());
        };
        if (mainWindow)
          mainWindow->Commands().RunEncoded(Payload, tell);
        else
          tell({TCaptureOutcome::Failed, QStringLiteral("Pictaro is starting")});
      });
  server.listen();

  // Created once each, in this order; the forms after the main window read its state.
  auto main = std::make_unique<TFrmPictaro>(QCoreApplication::arguments());
  mainWindow = main.get();
  main->CreateTools();
  // The server's slots see no window once it is gone.
  const auto forget = qScopeGuard([&mainWindow] { mainWindow = nullptr; });
  // After each press the user is told where the capture went, unless they turned it off.
  TCaptureNotifier notifier(*main->Tray(),
                            [mainWindow] { return mainWindow->NotifyAfterCapture(); });
  QObject::connect(main.get(), &TFrmPictaro::CaptureDone, &notifier, &TCaptureNotifier::Show);

  // Captures asked for while the windows were being made run now.
  main->Commands().SetReady();

  if (wayland) {
    const QString notice =
        TranslateText(QStringLiteral("Wayland 세션에서는 X11 창만 캡쳐할 수 있습니다."));
    std::fprintf(stderr, "pictaro: %s\n", notice.toLocal8Bit().constData());
    ShowNotice(notice);
  }

  pictaro::platform::SessionEnd sessionEnd;
  QObject::connect(&sessionEnd, &pictaro::platform::SessionEnd::ending,
                   pictaro::UserSlot([mainWindow] { mainWindow->HandleQueryEndSession(); }));

  if (main->ShownAtStart()) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    main->move(screen.center() - main->rect().center());
    main->show();
  }
  app.exec();
  return 0;
}

// No private folder for the lock: starting anyway could make a second instance, or one
// that others can reach. The user is told why, on the terminal and, where there is a
// display, in a message box.
int refuseToStart(int argc, char** argv, const std::string& reason) {
  forceX11OnWayland();
  if (!pictaro::platform::displayReachable()) {
    std::fprintf(stderr, "pictaro: cannot start: no private folder for the instance lock (%s)\n",
                 reason.c_str());
    return 1;
  }
  TPictaroApplication app(argc, argv);
  // Read only: damaged settings are told about by a start that runs.
  TranslateComponents(nullptr, StoredLanguage());
  const QString text = TranslateText(QStringLiteral(
                           "실행 잠금을 둘 개인 폴더가 없어 Pictaro를 시작할 수 없습니다.")) +
                       QStringLiteral("\n\n") + QString::fromStdString(reason);
  std::fprintf(stderr, "pictaro: %s\n", text.toLocal8Bit().constData());
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Pictaro"), text, QMessageBox::Ok);
  PrepareMessageBox(box, true);
  box.exec();
  return 1;
}

}  // namespace

int RunPictaro(int argc, char** argv) {
  const std::string_view arg = argc > 1 ? argv[1] : "";

  auto window = InstanceWindow::find();
  auto attempt = InstanceLock::tryAcquire();
  switch (attempt.outcome) {
    case InstanceLock::Outcome::Acquired:
      return runInstance(argc, argv, std::move(attempt.lock));
    case InstanceLock::Outcome::Held:
      // An instance runs: the autostart entry leaves it alone, anything else shows it.
      // A show request is given a few seconds: a later start must not hang on an
      // instance that is stuck.
      if (arg != "/start" && window)
        window->send(irShow, InstanceClock::now() + std::chrono::seconds(5));
      return 0;
    case InstanceLock::Outcome::Failed:
      break;
  }
  return refuseToStart(argc, argv, attempt.error);
}
