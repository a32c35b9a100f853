#include "lib/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWindow>
#include <cstdio>

namespace {

// Window stays on top when AlwaysOnTop asks for it or while another window of the program
// does, and then belongs to that window.
void keepAbove(QWidget* Window, bool AlwaysOnTop) {
  const QWidget* onTop = nullptr;
  for (const QWidget* other : QApplication::topLevelWidgets())
    if (other != Window && other->isVisible() &&
        other->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      onTop = other;
  const bool above = AlwaysOnTop || onTop;
  if (Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != above) {
    // A change of flags makes the native window anew, without the role tools know it by.
    const QString role = Window->windowRole();
    Window->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    if (!role.isEmpty()) Window->setWindowRole(role);
  }
  // Window managers keep a dialog just above the window it belongs to: one that belongs
  // to an ordinary window would still go under the window that stays on top.
  if (!onTop && !Window->windowHandle()) return;
  const QWidget* owner = onTop                    ? onTop
                         : Window->parentWidget() ? Window->parentWidget()->window()
                                                  : nullptr;
  Window->winId();  // the native window, whose owner can then be named
  if (QWindow* handle = Window->windowHandle())
    handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

}  // namespace

void KeepAboveOnTopWindows(QWidget* Window) { keepAbove(Window, false); }

void PrepareMessageBox(QMessageBox& Box, bool OnTop) {
  Box.setWindowRole(QStringLiteral("PictaroMessage"));
  keepAbove(&Box, OnTop);
  Box.setText(Box.text().replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void ShowBox(QMessageBox::Icon Icon, const QString& Text) {
  auto* box = new QMessageBox(Icon, QApplication::applicationDisplayName(), Text, QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  PrepareMessageBox(*box, true);
  box->show();
}

void SayInBox(QMessageBox::Icon Icon, const QString& Title, const QString& Text, bool Wait) {
  std::fprintf(stderr, "pictaro: %s\n", Text.toLocal8Bit().constData());
  if (!Wait) {
    ShowBox(Icon, Text);
    return;
  }
  QMessageBox box(Icon, Title, Text, QMessageBox::Ok);
  PrepareMessageBox(box, true);
  box.exec();
}
