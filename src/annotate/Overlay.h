#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "annotate/Marks.h"
#include "annotate/SelectionEdit.h"
#include "capture/ScreenMap.h"

class QEventLoop;
class TAnnotateView;
class TAnnotateBar;

// What the overlay needs of the program, handed over when it is made.
struct TOverlayHooks {
  // The area of the window under the pointer, in physical screen pixels, looked up while
  // the overlay lets the pointer through; nullopt over the bare desktop.
  std::function<std::optional<QRect>()> WindowAtPointer;
  // Where the pointer is, in physical screen pixels. On a scaled screen Qt hands events
  // over in whole logical pixels, which would leave every other physical pixel out of
  // reach for a press or a release.
  std::function<std::optional<QPoint>()> Pointer;
  // A file name for the capture, asked while the overlay steps aside; empty: cancelled.
  std::function<QString()> AskFileName;
  // Each tool's colour and width, as remembered, and remembering a change.
  std::function<TMarkStyle(TMarkKind)> LoadStyle;
  std::function<void(TMarkKind, const TMarkStyle&)> SaveStyle;
  // Texts in the user's language, from the program's Korean ones.
  std::function<QString(const QString&)> Translate;
  // Whether the desktop lets a program place a window at a screen position and take the
  // keyboard (X11 does). Where it does not (Wayland), each monitor's window asks to be
  // full screen there, and the compositor gives it the keys.
  bool PlacesWindows = true;
};

// How the overlay ended, and what the user chose.
struct TOverlayResult {
  enum TEnd : std::uint8_t { Cancelled, Finished, Copied, Saved };
  TEnd End = Cancelled;
  QRect Selection;  // in the picture's pixels
  std::vector<TMark> Marks;
  QString File;  // for Saved
};

// Select and annotate: the frozen screen shown full screen on every monitor, dimmed
// outside the selection. The user drags a selection (or clicks a window), adjusts it with
// its handles or the arrow keys, draws marks in it, and ends with Enter, Ctrl+C, Ctrl+S
// or Esc. The picture is in physical pixels of the whole screen, whose top-left corner is
// the screen point Origin; each monitor's window converts to logical pixels only where
// it meets Qt.
class TFrmAnnotate : public QObject {
  Q_OBJECT
 public:
  TFrmAnnotate(std::shared_ptr<const QImage> Picture, const QPoint& Origin,
               std::vector<TScreenScale> Screens, TOverlayHooks Hooks);
  ~TFrmAnnotate() override;

  // Shows the overlay and waits, handling events, until the user ends it.
  TOverlayResult Run();
  // Shows the overlay; Ended is emitted once the user ends it.
  void Show();
  const TOverlayResult& Result() const { return FResult; }

  // The state, for the windows and the tests.
  const QImage& Picture() const { return *FPicture; }
  // The picture with the marks drawn: the frozen one until the first mark.
  const QImage& Shown() const { return FComposed.isNull() ? *FPicture : FComposed; }
  const QRect& Selection() const { return FSelection; }
  const TMarks& Marks() const { return FMarks; }
  int SelectedMark() const { return FSelected; }
  std::optional<TMarkKind> Tool() const { return FTool; }
  void SetTool(std::optional<TMarkKind> Tool);
  TMarkStyle Style() const;
  void SetStyle(const TMarkStyle& Style);
  const TMark* Drawing() const { return FDrawing ? &*FDrawing : nullptr; }
  const QPoint& Pointer() const { return FPointer; }
  bool Dragging() const { return FDrag != TDrag::None; }
  QString Text(const char* Korean) const;

  // Input, in the picture's pixels, from whichever monitor's window it reached.
  void Press(const QPoint& At, Qt::MouseButton Button);
  void MoveTo(const QPoint& At);
  void Release(const QPoint& At, Qt::MouseButton Button);
  // True when the key was used.
  bool Key(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text);
  void InputText(const QString& Commit);

  void Undo();
  void Redo();
  void Finish(TOverlayResult::TEnd End);

 signals:
  void Ended();

 private:
  enum class TDrag : std::uint8_t { None, Span, Grip, Mark, MoveMark };
  void Repaint(const QRect& Picture);
  void RepaintChrome(const QRect& OldSelection);
  void Recompose(const QRect& Area);
  void RecomposeAll();
  void SetSelection(const QRect& Selection);
  void CommitText();
  void DropText();
  void SetText(QString Text);
  void EraseCharacter();
  // Ends a drag still held as its release would: the mark drawn or moved is kept as shown.
  void CommitDrag();
  void RepaintCaret();
  void TakeWindowAtPointer(const QPoint& At);
  void PlaceBar();
  QRect Bounds() const { return FPicture->rect(); }
  // The keys, by what the user is doing: typing a text, a command held with Ctrl (undo,
  // redo, copy, save), ending the overlay, deleting the chosen mark, moving or resizing
  // the selection, choosing a tool. Each is true when it took the key.
  bool TypingKey(int Key, bool Shift, const QString& Text);
  bool CommandKey(int Key, bool Shift);
  bool EndKey(int Key);
  bool MarkKey(int Key);
  bool AreaKey(int Key, bool Shift, bool Ctrl);
  bool ToolKey(int Key);
  // Asks for a file name with the overlay out of the way, and ends with it, or comes back.
  void SaveAs();

  std::shared_ptr<const QImage> FPicture;
  QPoint FOrigin;
  std::vector<TScreenScale> FScreens;
  TOverlayHooks FHooks;
  QImage FComposed;
  std::vector<std::unique_ptr<TAnnotateView>> FViews;
  std::unique_ptr<TAnnotateBar> FBar;
  QRect FSelection;
  TMarks FMarks;
  int FSelected = -1;
  std::optional<TMarkKind> FTool;
  std::array<TMarkStyle, kMarkKinds> FStyles{};
  std::optional<TMark> FDrawing;
  TDrag FDrag = TDrag::None;
  TSelectionGrip FGrip = TSelectionGrip::None;
  QPoint FPressAt;
  QRect FPressSelection;
  QPoint FPointer{-1, -1};
  TOverlayResult FResult;
  bool FEnded = false;
  QEventLoop* FLoop = nullptr;
};
