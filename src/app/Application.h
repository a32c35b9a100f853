#pragma once

#include <QApplication>
#include <exception>

#include "lib/MessageBox.h"

// The application object. An error that no handler deals with (an exception out of an
// event handler) is shown to the user with its reason, and the program goes on working.
class TPictaroApplication : public QApplication {
  Q_OBJECT
 public:
  TPictaroApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an unhandled error to the user in a message box with its reason, without
// waiting for the box to be dismissed.
void ReportError(const std::exception& Error);
void ShowError(const QString& Text);
// Tells the user something without holding up the program (the box is not modal).
void ShowNotice(const QString& Text);
void ShowInformation(const QString& Text);
