#include "app/Main.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "app/Application.h"
#include "app/Pictaro.h"
#include "capture/Area.h"
#include "capture/IExplorer.h"
#include "capture/Line.h"
#include "capture/Size.h"
#include "hotkey/HotKey.h"
#include "lib/UserAction.h"
#include "platform/Instance.h"
#include "platform/SessionEnd.h"

namespace {

using pictaro::platform::InstanceLock;
using pictaro::platform::InstanceServer;
using pictaro::platform::InstanceWindow;

bool displayReachable() {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  const bool ok = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return ok;
}

// The lock is held for as long as this function runs: the running instance's whole life.
int runInstance(int argc, char** argv, [[maybe_unused]] std::unique_ptr<InstanceLock> lock) {
  if (!displayReachable()) {
    std::fprintf(stderr, "pictaro: cannot open the X display \"%s\"\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  TPictaroApplication app(argc, argv);
  InstanceServer server;
  QObject::connect(&server, &InstanceServer::requested, [](int request) {
    pictaro::RunUserAction([request] {
      if (FrmPictaro) FrmPictaro->HandleInstanceMessage(request);
    });
  });
  server.listen();

  // Created once each, in this order; the forms after the main window read its state.
  auto main = std::make_unique<TFrmPictaro>(QCoreApplication::arguments());
  auto area = std::make_unique<TFrmArea>();
  FrmArea = area.get();
  auto line = std::make_unique<TFrmLine>();
  FrmLine = line.get();
  auto hotKey = std::make_unique<TFrmHotKey>();
  FrmHotKey = hotKey.get();
  auto explorer = std::make_unique<TFrmIExplorer>();
  FrmIExplorer = explorer.get();
  auto size = std::make_unique<TFrmSize>();
  FrmSize = size.get();

  pictaro::platform::SessionEnd sessionEnd;
  QObject::connect(&sessionEnd, &pictaro::platform::SessionEnd::ending,
                   pictaro::UserSlot([] { FrmPictaro->HandleQueryEndSession(); }));

  if (main->ShownAtStart()) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    main->move(screen.center() - main->rect().center());
    main->show();
  }
  app.exec();
  return 0;
}

}  // namespace

int RunPictaro(int argc, char** argv) {
  const std::string_view arg = argc > 1 ? argv[1] : "";
  auto window = InstanceWindow::find();

  if (arg == "/uninst") {
    if (window) {
      window->send(irQuit);
      for (int i = 0; i < 10 && InstanceWindow::exists(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }

  auto lock = InstanceLock::tryAcquire();
  if (!lock) {
    // An instance runs: the autostart entry leaves it alone, anything else shows it.
    // A show request is given a few seconds: a later start must not hang on an
    // instance that is stuck.
    if (arg != "/start" && window) window->send(irShow, 5000);
    return 0;
  }
  return runInstance(argc, argv, std::move(lock));
}
