#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;
class TWebBrowser;

// What the web page window needs of the main window, handed over when it is made.
struct TIExplorerHooks {
  // The capture area chosen now, and a selection of another one that runs no handler.
  std::function<int()> Area;
  std::function<void(int Area)> SetArea;
  std::function<void(const QString& Name, int Value)> SaveConfig;
};

// The built-in browser window of the web page capture area: back and forward buttons,
// an address field and the browser control WB. The engine behind WB starts the first
// time the window is shown, so a program that never captures a web page never starts it.
class TFrmIExplorer : public QWidget {
  Q_OBJECT
 public:
  // The capture area index that shows this window.
  static constexpr int kArea = 4;

  explicit TFrmIExplorer(TIExplorerHooks Hooks, QWidget* parent = nullptr);
  ~TFrmIExplorer() override;

  QWidget* PnlToolbar;
  QWidget* PnlHistory;
  QWidget* PnlAddress;
  QWidget* PnlEnd;
  QLineEdit* EdtAddress;
  QToolButton* BtnBack;
  QToolButton* BtnForward;
  // Null until the engine has started.
  TWebBrowser* WB = nullptr;

  // Starts the engine and opens the empty page, once; throws std::runtime_error when the
  // engine's module cannot be loaded.
  void StartEngine();

 protected:
  void showEvent(QShowEvent* Event) override;
  // The user's close goes back to the entire screen; the window is only hidden.
  void closeEvent(QCloseEvent* Event) override;

 private:
  void CreateControls();
  void Edit1KeyPress();
  void WBTitleChange(const QString& Text);
  void WBDocumentComplete();
  void WBCommandStateChange(int Command, bool Enable);
  void EventsShortCut();

  TIExplorerHooks FHooks;
};
