#pragma once

#include <QMessageBox>

class QString;
class QWidget;

// What every message box of the program shares: the role by which tools tell it from the
// program's other windows, staying on top when asked or when another window of the
// program stays on top (KeepAboveOnTopWindows), and line breaks: the translation turns a
// backslash and n into a carriage return, and a Qt label breaks lines only at a line feed.
void PrepareMessageBox(QMessageBox& Box, bool OnTop);

// A dialog about to be shown stays on top while another window of the program does (the
// region frame, the sizes dialog): a window that stays on top covers every other one, so
// the dialog's buttons would lie under it. Otherwise the dialog is an ordinary window.
void KeepAboveOnTopWindows(QWidget* Window);

// A message box on top of the program's windows that shows without waiting: no nested
// event loop runs in whatever handler shows it, and no other window of the program is
// kept from its keys and clicks meanwhile.
void ShowBox(QMessageBox::Icon Icon, const QString& Text);
// Says Text on standard error, for whoever started the program from a terminal or reads
// its log, then in a message box on top: one that waits for the user when Wait is set
// (titled Title), one that does not otherwise.
void SayInBox(QMessageBox::Icon Icon, const QString& Title, const QString& Text, bool Wait);
