#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "app/CaptureRequest.h"
#include "app/Session.h"
#include "platform/Desktop.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QListWidget;
class QStackedWidget;
class QTimer;
class TShape;
class TCapture;
class TCaptureCommand;
class TFrmArea;
class TFrmHotKey;
class TFrmIExplorer;
class TFrmLine;
class TFrmSize;
class TTrayIconEx;

// The program's other windows: the main window shows them for the chosen capture area,
// translates them with itself and captures with the region frame and the browser. A
// window not made (in tests) is left out.
struct TTools {
  TFrmArea* Area = nullptr;
  TFrmLine* Line = nullptr;
  TFrmHotKey* HotKey = nullptr;
  TFrmIExplorer* Explorer = nullptr;
  TFrmSize* Size = nullptr;
};

// Shell folder ids understood by GetSpecialFolder.
constexpr int CSIDL_DESKTOP = 0;

// The main window: a view of the settings and of the capture session's state. The settings
// live in its lists, menu check marks and the fields Language and SavePath, and every
// change is written to the settings store at once; a press is the session's.
class TFrmPictaro : public QWidget {
  Q_OBJECT
 public:
  // Desktop: what captures read the screen and its windows through; unset, the X11 one.
  explicit TFrmPictaro(const QStringList& Args,
                       std::unique_ptr<pictaro::platform::Desktop> Desktop = nullptr);
  ~TFrmPictaro() override;
  // The program's name, as its window and its autostart entry carry it.
  static QString AppName() { return QStringLiteral("Pictaro"); }

  // Makes the program's other windows, which read this window's state, and keeps them
  // for its whole life.
  void CreateTools();
  // Windows made elsewhere (tests), kept by their maker.
  void SetTools(const TTools& Tools) { FTools = Tools; }
  const TTools& Tools() const { return FTools; }

  void LoadConfig();
  void SaveConfig(const QString& Name, int Value);
  void SaveConfig(const QString& Name, bool Value);
  void SaveConfig(const QString& Name, const QString& Value);
  static QString GetSpecialFolder(int CSIDL);
  // N pixels at 96 pixels per inch in the window's physical pixels now.
  int ScaleValue(int N) const;
  // Asks for a folder, starting in Path; true with the new Path when the user chose one.
  bool SelectFolder(QString& Path);
  // What a press does: the session the hotkey, the tray and the capture command share.
  TCaptureSession& Session() const { return *FSession; }

  // The running instance's side of a later start's request.
  void HandleInstanceMessage(int Request);
  // The user's session is ending: close without asking.
  void HandleQueryEndSession();

  // The capture hotkey as the user presses it: "Ctrl+Shift+PrintScreen".
  QString HotKeyText() const;
  bool ShownAtStart() const { return FShowAtStart; }

  // The icon in the notification area; none until the window is finished.
  TTrayIconEx* Tray() const { return TrayIcon.get(); }
  TCaptureCommand& Commands() const { return *FCommands; }
  // Whether closing the window ends the program rather than hiding it.
  bool CanClose() const { return FCanClose; }
  const QString& InterfaceLanguage() const { return Language; }
  // The capture area chosen in the list, and choosing one there without the list's own
  // change handling (no tool window shown or hidden, nothing stored).
  int ChosenArea() const;
  void SetChosenArea(int Area);
  // Whether the user wants to be told where each capture went.
  bool NotifyAfterCapture() const;
  // The folder captures are saved in.
  const QString& SaveFolder() const { return SavePath; }
  void SetSaveFolder(const QString& Folder) { SavePath = Folder; }
  // Widens the window's column of controls, and the window with it, to the longest text
  // of its lists, labels and button in the current language.
  void FitTexts();

 protected:
  // Closing hides the window to the tray; the program ends only once FCanClose is set.
  void closeEvent(QCloseEvent* Event) override;
  // A right click on the window opens the main menu.
  void mouseReleaseEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The window's controls, named as the program names them; each that a user works
  // carries its name as its object name too, by which the tests find and drive it.
  QLabel* LblArea;
  QComboBox* ChkArea;
  QStackedWidget* PnlMain;
  QWidget* CardSaveTo;
  QWidget* CardColor;
  QWidget* CardRecording;
  QLabel* LblSaveTo;
  QComboBox* ChkSaveTo;
  QComboBox* ChkJPG_qual;
  QPushButton* BtnOpenDir;
  TShape* ShpColor;
  QLabel* LblColor;
  QListWidget* LstColor;
  QMenu* Pick;
  QAction* MnuColorCopy;
  QAction* MnuColorDelete;
  QTimer* TmrColor;
  QWidget* PnlRecording;
  // The menu's first item while a recording runs.
  QAction* MnuStopRecording = nullptr;
  TShape* ShpRec;
  QLabel* LblRecording;
  QLabel* LvlRecTime;
  QLabel* LblCopyright;

  QMenu* Menu;
  // Captures from the tray: now, or after a count down of three seconds.
  QAction* MnuCaptureNow = nullptr;
  QAction* MnuCaptureDelayed = nullptr;
  // Selects and marks up a part of the frozen screen, once the menu has gone.
  QAction* MnuCaptureSelect = nullptr;
  QAction* MnuOpenDir;
  QAction* MnuSaveDir;
  QAction* MnuHotKey;
  QMenu* MnuLanguage;
  QAction* ChkLangKo;
  QAction* ChkLangEn;
  QAction* ChkLangJa;
  QAction* ChkLangRu;
  QMenu* MnuNaming;
  QAction* ChkAppend1;
  QAction* ChkAppend3;
  QAction* ChkAppend2;
  QMenu* MnuRecording;
  QAction* ChkAudio;
  QAction* ChkLog;
  QMenu* MnuSound;
  QAction* ChkSound1;
  QAction* ChkSound2;
  QAction* ChkSound3;
  QAction* ChkMouse;
  QAction* ChkRegStart;
  QAction* ChkNotify;
  QAction* MnuQuitLine;
  QAction* MnuQuit;

  void CreateControls();
  void CreateMenu();

  void ChkAreaChange();
  void ChkSaveToChange();
  void ChkJPG_qualChange();
  void ChkLang(QAction* Item);
  // Exclusive groups of menu items: checks the item and stores the number it carries.
  void CheckGroupItem(std::initializer_list<QAction*> Group, QAction* Item,
                      const QString& ValueName);
  void CheckLanguageItem();
  void ChkAppend1Click(QAction* Item);
  void ChkSound1Click(QAction* Item);
  void ChkAudioClick();
  void ChkLogClick();
  void ChkMouseClick();
  void ChkRegStartClick();
  void ChkNotifyClick();
  void BtnOpenDirClick();
  void MnuSaveDirClick();
  void MnuHotKeyClick();
  void MnuQuitClick();
  void LblCopyrightClick();
  void Translate(const QString& NewLanguage);

  // What the window's lists and menu ask for now.
  TCaptureRequest ChosenRequest() const;
  // What the session needs of the window.
  TSessionHooks SessionHooks();
  // The recording's state on the recording card, in the region frame and in the tray.
  void ShowRecording(TRecordingShown What, const QString& Time);
  // The tray icon's tooltip: the title and the version, or State after the title.
  void ShowTrayHint(const QString& State);
  // The colour card's text, read under the pointer first when Fresh and the card does
  // not follow the pointer already.
  QString ShownColor(bool Fresh);
  void ColorTaken(const QString& Text, bool Picked);
  // Builds the colour picker's card: the swatch, the text, the list and its menu, the timer.
  void CreateColorCard();
  void TmrColorTimer();
  void MnuColorCopyClick();
  void MnuColorDeleteClick();

  // The windows this window made, and those it works with.
  struct TOwnedTools;
  std::unique_ptr<TOwnedTools> FOwnedTools;
  TTools FTools;
  std::unique_ptr<TCaptureSession> FSession;
  // Captures asked for by the tray's items and by the capture command of later starts.
  std::unique_ptr<TCaptureCommand> FCommands;
  bool FCanClose = false;
  std::unique_ptr<TTrayIconEx> TrayIcon;
  QString Language;
  QString SavePath;
  // How much wider than laid out the column of controls is, for the texts it shows.
  int FColumnExtra = 0;
  bool FShowAtStart = true;
};
