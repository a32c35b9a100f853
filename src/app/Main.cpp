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
#include <optional>
#include <string>
#include <string_view>

#include "app/Application.h"
#include "app/CaptureNotice.h"
#include "app/Command.h"
#include "app/Pictaro.h"
#include "base/InstanceProtocol.h"
#include "lib/Config.h"
#include "lib/Translate.h"
#include "lib/Update.h"
#include "lib/UserAction.h"
#include "platform/Instance.h"
#include "platform/SessionEnd.h"
#include "platform/choice/DesktopChoice.h"

namespace {

using pictaro::platform::InstanceClient;
using pictaro::platform::InstanceClock;
using pictaro::platform::InstanceLock;
using pictaro::platform::InstanceServer;

using pictaro::platform::DesktopKind;

// The desktop this start talks to, with the toolkit set to run on it; nullopt, told on
// the terminal, when it cannot be reached.
std::optional<DesktopKind> prepareDesktop() {
  const auto kind = pictaro::platform::chooseDesktop();
  if (!kind) {
    std::fprintf(stderr, "pictaro: PICTARO_PLATFORM must be \"x11\" or \"wayland\"\n");
    return std::nullopt;
  }
  if (!pictaro::platform::desktopReachable(*kind)) {
    const bool wayland = *kind == DesktopKind::Wayland;
    const char* name = std::getenv(wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
    std::fprintf(stderr, "pictaro: cannot open the %s display \"%s\"\n", wayland ? "Wayland" : "X",
                 name ? name : "");
    return std::nullopt;
  }
  pictaro::platform::useDesktop(*kind);
  return kind;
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

// Why this start cannot run (Korean, the table's source text, and the system's Reason):
// on standard error and in a message box, in the language the user chose. Returns the
// exit code. The application must exist.
int sayWhyNot(const char* Korean, const std::string& Reason) {
  // Read only: damaged settings are told about by a start that runs.
  TranslateComponents(nullptr, StoredLanguage());
  const QString text = TranslateText(QString::fromUtf8(Korean)) + QStringLiteral("\n\n") +
                       QString::fromStdString(Reason);
  SayInBox(QMessageBox::Critical, QStringLiteral("Pictaro"), text, true);
  return 1;
}

// The lock is held for as long as this function runs: the running instance's whole life.
int runInstance(int argc, char** argv, [[maybe_unused]] std::unique_ptr<InstanceLock> lock) {
  const auto desktop = prepareDesktop();
  if (!desktop) return 1;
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
          Answer(Outcome.Kind != TCaptureOutcome::Failed &&
                     Outcome.Kind != TCaptureOutcome::RecordingUnfinished,
                 CaptureAnswerText(Outcome).toStdString());
        };
        if (mainWindow)
          mainWindow->Commands().RunEncoded(Payload, tell);
        else
          tell({TCaptureOutcome::Failed, QStringLiteral("Pictaro is starting")});
      });
  // An instance no later start can reach would run deaf, and every capture command
  // would wait for it: it says why and ends instead.
  if (std::string why; !server.listen(why))
    return sayWhyNot("다른 실행이 Pictaro를 찾는 소켓을 열 수 없어 Pictaro를 시작할 수 없습니다.",
                     why);

  // Created once each, in this order; the forms after the main window read its state.
  auto main = std::make_unique<TFrmPictaro>(QCoreApplication::arguments(),
                                            pictaro::platform::makeDesktop(*desktop));
  mainWindow = main.get();
  main->CreateTools();
  // The server's slots see no window once it is gone.
  const auto forget = qScopeGuard([&mainWindow] { mainWindow = nullptr; });
  // After each press the user is told where the capture went, unless they turned it off.
  TCaptureNotifier notifier(*main->Tray(),
                            [mainWindow] { return mainWindow->NotifyAfterCapture(); });
  QObject::connect(&main->Session(), &TCaptureSession::CaptureDone, &notifier,
                   &TCaptureNotifier::Show);

  // What a Pictaro ended while it finished a recording left becomes a film, before any
  // new one takes a name.
  pictaro::RunUserAction([mainWindow] { mainWindow->Session().RecoverFilms(); });
  // Captures asked for while the windows were being made run now.
  main->Commands().SetReady();

  // Whether a newer version exists is asked beside everything else, once the program
  // answers: a slow or silent service holds nothing up. A download the user takes ends
  // the program as a quit request does.
  TUpdateCheck update([&mainWindow] {
    pictaro::RunUserAction([&mainWindow] {
      if (mainWindow) mainWindow->HandleInstanceMessage(pictaro::platform::kQuitRequest);
    });
  });
  if (const QString url = UpdateURL(); !url.isEmpty())
    update.CheckUpdate(url, false, UpdateAttempts());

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
  if (!prepareDesktop()) {
    std::fprintf(stderr, "pictaro: cannot start: no private folder for the instance lock (%s)\n",
                 reason.c_str());
    return 1;
  }
  TPictaroApplication app(argc, argv);
  return sayWhyNot("실행 잠금을 둘 개인 폴더가 없어 Pictaro를 시작할 수 없습니다.", reason);
}

}  // namespace

int RunPictaro(int argc, char** argv) {
  const std::string_view arg = argc > 1 ? argv[1] : "";

  auto window = InstanceClient::find();
  auto attempt = InstanceLock::tryAcquire();
  switch (attempt.outcome) {
    case InstanceLock::Outcome::Acquired:
      return runInstance(argc, argv, std::move(attempt.lock));
    case InstanceLock::Outcome::Held:
      // An instance runs: the autostart entry leaves it alone, anything else shows it.
      // A show request is given a few seconds: a later start must not hang on an
      // instance that is stuck.
      if (arg != "/start" && window)
        window->send(pictaro::platform::kShowRequest,
                     InstanceClock::now() + std::chrono::seconds(5));
      return 0;
    case InstanceLock::Outcome::Failed:
      break;
  }
  return refuseToStart(argc, argv, attempt.error);
}
