#pragma once

#include <QApplication>
#include <exception>

class QMessageBox;

// The application object. An error that no handler deals with (an exception out of an
// event handler) is shown to the user with its reason, and the program goes on working.
class TPictaroApplication : public QApplication {
  Q_OBJECT
 public:
  TPictaroApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// What every message box of the program shares: the role by which tools tell it from the
// program's other windows, staying on top when asked, and line breaks: the translation
// turns a backslash and n into a carriage return, and a Qt label breaks lines only at a
// line feed.
void PrepareMessageBox(QMessageBox& Box, bool OnTop);

// Shows an unhandled error to the user in a message box with its reason, without
// waiting for the box to be dismissed.
void ReportError(const std::exception& Error);
void ShowError(const QString& Text);
// Tells the user something without holding up the program (the box is not modal).
void ShowNotice(const QString& Text);
void ShowInformation(const QString& Text);
