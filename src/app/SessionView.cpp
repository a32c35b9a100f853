// The main window's side of the capture session: the request its lists and menu ask for,
// and the session's state on the recording card, in the region frame and in the tray.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>

#include "app/Pictaro.h"
#include "capture/Area.h"
#include "capture/IExplorer.h"
#include "hotkey/HotKey.h"
#include "hotkey/KeyCodes.h"
#include "lib/Messages.h"
#include "lib/TrayIcon.h"
#include "lib/Version.h"

namespace {

// The index in PnlMain of the card shown while a recording runs; card 0 is the window as it is
// between recordings.
constexpr int kRecordingCard = 2;

// Colours the region frame's time label, bold yellow while recording and maroon otherwise; an
// empty Text leaves the label's words as they are.
void setFrameTime(TFrmArea* Area, bool Recording, const QString& Text) {
  if (!Area) return;
  Area->LvlRecTime->setStyleSheet(Recording ? QStringLiteral("color: yellow; font-weight: bold;")
                                            : QStringLiteral("color: maroon;"));
  if (!Text.isEmpty()) Area->LvlRecTime->setText(Text);
}

}  // namespace

// The two lists' current indexes go into the request unchanged as the area and target numbers.
TCaptureRequest TFrmPictaro::ChosenRequest() const {
  TCaptureRequest request;
  request.Area = ChkArea->currentIndex();
  request.Target = ChkSaveTo->currentIndex();
  request.Folder = SavePath;
  bool ok = false;
  const int quality = ChkJPG_qual->currentText().toInt(&ok);
  // A quality text that is not a whole number gives 90: "85" gives 85, and an empty text gives 90.
  request.Quality = ok ? quality : 90;
  request.Cursor = ChkMouse->isChecked();
  // The second item of the sound group means Before, the third After, and anything else None; the
  // naming group below follows the same pattern.
  request.Sound = ChkSound2->isChecked()   ? TCaptureSound::Before
                  : ChkSound3->isChecked() ? TCaptureSound::After
                                           : TCaptureSound::None;
  request.Naming = ChkAppend1->isChecked()   ? TNaming::Sequential1
                   : ChkAppend3->isChecked() ? TNaming::Sequential2
                                             : TNaming::DateTime;
  request.Audio = ChkAudio->isChecked();
  request.RecordLog = ChkLog->isChecked();
  return request;
}

// Every hook captures this, so the hooks must not be called once the window is gone.
TSessionHooks TFrmPictaro::SessionHooks() {
  TSessionHooks hooks;
  hooks.Chosen = [this] { return ChosenRequest(); };
  hooks.Region = [this]() -> std::optional<TRect> {
    // Without a region frame there is no hole to offer, so the session gets none.
    if (!FTools.Area) return std::nullopt;
    return FTools.Area->GetRect();
  };
  hooks.Browser = [this]() -> TWebBrowser* {
    return FTools.Explorer ? FTools.Explorer->WB : nullptr;
  };
  // The pixels per inch at which the window is laid out: 96 at 100 % scaling.
  hooks.PrintDpi = [this] { return qRound(96 * devicePixelRatioF()); };
  hooks.HotKeyText = [this] { return HotKeyText(); };
  hooks.ShownColor = [this](bool Fresh) { return ShownColor(Fresh); };
  hooks.ColorTaken = [this](const QString& Text, bool Picked) { ColorTaken(Text, Picked); };
  hooks.ShowRecording = [this](TRecordingShown What, const QString& Time) {
    ShowRecording(What, Time);
  };
  return hooks;
}

// Modifier bits come first, in the order Ctrl, Shift, Alt, then the name of the bits under
// kKeyMask; without a hotkey tool the text is empty.
QString TFrmPictaro::HotKeyText() const {
  using namespace pictaro::hotkey;
  if (!FTools.HotKey) return QString();
  const quint16 key = FTools.HotKey->GetHotKey();
  QString text;
  if (key & kCtrl) text += QStringLiteral("Ctrl+");
  if (key & kShift) text += QStringLiteral("Shift+");
  if (key & kAlt) text += QStringLiteral("Alt+");
  return text + KeyListText(key & kKeyMask);
}

void TFrmPictaro::ShowRecording(TRecordingShown What, const QString& Time) {
  switch (What) {
    // Starting returns before the tray part below, so the stop item and tray icon keep their state
    // until the first Running call.
    case TRecordingShown::Starting:
      ChkArea->setEnabled(false);
      PnlMain->setCurrentIndex(kRecordingCard);
      LvlRecTime->setText(QStringLiteral("00:00:00"));
      setFrameTime(FTools.Area, true, QString());
      // Shown now: listing the sound sources can hold the window up before the next paint.
      PnlMain->repaint();
      return;
    case TRecordingShown::Running:
      // The frame's label gets the same time behind "[REC] ": "00:01:05" shows "[REC] 00:01:05".
      LvlRecTime->setText(Time);
      if (FTools.Area) FTools.Area->LvlRecTime->setText(QStringLiteral("[REC] ") + Time);
      break;
    case TRecordingShown::Ended:
      ChkArea->setEnabled(true);
      PnlMain->setCurrentIndex(0);
      LvlRecTime->setText(QStringLiteral("00:00:00"));
      // The frame's label goes back to a zero time, drawn in maroon.
      setFrameTime(FTools.Area, false, QStringLiteral("[REC] 00:00:00"));
      break;
  }
  // The tray icon, its tooltip and the menu's stop item while a recording runs.
  const bool recording = What == TRecordingShown::Running;
  if (MnuStopRecording) MnuStopRecording->setVisible(recording);
  if (TrayIcon) TrayIcon->SetRecording(recording);
  ShowTrayHint(recording ? RecordingHintText(Time, HotKeyText()) : QString());
}

// An empty State gives the window title followed by the version; otherwise the hint is the title,
// ": " and the State.
void TFrmPictaro::ShowTrayHint(const QString& State) {
  if (!TrayIcon) return;
  const QString hint = State.isEmpty() ? windowTitle() + QLatin1Char(' ') +
                                             GetAppVersion(QStringLiteral("%d.%d.%d.%d"))
                                       : windowTitle() + QStringLiteral(": ") + State;
  // The hint is set only when it changes, so ticks that bring the same text leave the tray alone.
  if (TrayIcon->Hint() != hint) TrayIcon->SetHint(hint);
}
