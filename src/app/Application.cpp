#include "app/Application.h"

#include <QIcon>
#include <QMessageBox>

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

namespace {

// Not waited for: a box that waited for the user here would run a nested event loop
// inside whatever handler failed. Nor modal, which a message box is unless told: while a
// modal window shows, Qt gives no other window of the program a key or a click, and the
// overlay of the next capture would take neither a drag nor Esc.
void showBox(QMessageBox::Icon Icon, const QString& Text) {
  auto* box = new QMessageBox(Icon, QApplication::applicationDisplayName(), Text, QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  PrepareMessageBox(*box, true);
  box->show();
}

}  // namespace

void ReportError(const std::exception& Error) { pictaro::ShowError(pictaro::ErrorText(Error)); }

void ShowError(const QString& Text) { showBox(QMessageBox::Critical, Text); }

void ShowNotice(const QString& Text) { showBox(QMessageBox::Warning, Text); }

void ShowInformation(const QString& Text) { showBox(QMessageBox::Information, Text); }
