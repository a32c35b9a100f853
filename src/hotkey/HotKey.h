#pragma once

#include <QDialog>
#include <QtGlobal>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
namespace pictaro::platform {
class GlobalKey;
class GlobalShortcuts;
}  // namespace pictaro::platform

// The one global capture hotkey and the dialog that chooses it. Created once at program
// start: it registers the stored hotkey and, when another program holds it, asks the
// user for another one.
class TFrmHotKey : public QDialog {
  Q_OBJECT
 public:
  // Press is what a press of the hotkey does (the main window's capture).
  explicit TFrmHotKey(std::function<void()> Press = {}, QWidget* parent = nullptr);
  ~TFrmHotKey() override;

  // Reads the stored hotkey, shows it in the controls and returns it.
  quint16 LoadHotKey();
  // The hotkey the controls show.
  quint16 GetHotKey() const;
  // Stores the hotkey the controls show.
  void SaveHotKey();
  // Drops the current registration, then registers ShortCut; false when that failed.
  bool ApplyHotKey(quint16 ShortCut);
  // One press of a registered hotkey: starts a capture when it is ours.
  void HotKeyPressed(quint32 ID);
  // Sizes the controls, the drop-down list and the dialog to their texts in the current
  // language.
  void FitTexts();

  quint32 HotKeyID = 0;
  // What a press of the hotkey does; unset, nothing.
  std::function<void()> OnPress;

  QGroupBox* GrpConfig;
  QCheckBox* ChkShift;
  QCheckBox* ChkCtrl;
  QCheckBox* ChkAlt;
  QComboBox* ChkHotKey;
  QPushButton* BtnYes;
  QPushButton* BtnNo;

  // Shown above the program's windows that stay on top, such as the region frame.
  void setVisible(bool Visible) override;

 private:
  void BtnYesClick();
  void BtnNoClick();
  void StartUpConflict();
  // On a desktop that keeps global keys to itself: offers its own keyboard shortcut
  // running the capture command (GNOME's, with the user's yes; No removes one added
  // before), or tells the line to bind elsewhere. False when the key is the desktop's
  // own or another shortcut's (told already): the dialog stays for another key.
  bool OfferDesktopShortcut();
  // On sway: shows Line, the binding for its configuration file, and copies it to the
  // clipboard when asked.
  void OfferSwayBinding(const QString& Line);
  // Whether the key is taken by this program itself (an X display, or the desktop's
  // GlobalShortcuts portal), not bound by the desktop to the capture command.
  bool OwnsKey() const;

  pictaro::platform::GlobalKey* FKey;
  // The desktop's GlobalShortcuts portal on Wayland, where it is offered; else null.
  pictaro::platform::GlobalShortcuts* FPortalKey = nullptr;
};
