#include "app/Application.h"

#include <QIcon>

#include "lib/UserAction.h"

static void initResources() { Q_INIT_RESOURCE(pictaro); }

TPictaroApplication::TPictaroApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The resources live in a static library, whose initialiser the linker may drop.
  initResources();
  setApplicationName(QStringLiteral("pictaro"));
  setApplicationDisplayName(QStringLiteral("Pictaro"));
  setDesktopFileName(QStringLiteral("pictaro"));
  setWindowIcon(QIcon(QStringLiteral(":/pictaro.png")));
  // Closing the main window hides the program in the tray; only a quit ends it.
  setQuitOnLastWindowClosed(false);
  pictaro::SetErrorSink([](const QString& Reason) { ShowError(Reason); });
  pictaro::SetNoticeSink([](const QString& Text) { ShowNotice(Text); });
}

bool TPictaroApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ReportError(error);
  } catch (...) {
    ReportError(std::runtime_error("Unknown error"));
  }
  return false;
}

void ReportError(const std::exception& Error) { pictaro::ShowError(pictaro::ErrorText(Error)); }

void ShowError(const QString& Text) { ShowBox(QMessageBox::Critical, Text); }

void ShowNotice(const QString& Text) { ShowBox(QMessageBox::Warning, Text); }

void ShowInformation(const QString& Text) { ShowBox(QMessageBox::Information, Text); }
