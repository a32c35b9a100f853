#include "annotate/Overlay.h"

#include <QCursor>
#include <QEventLoop>
#include <QRegion>
#include <QTextBoundaryFinder>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "annotate/AnnotateBar.h"
#include "annotate/AnnotateView.h"
#include "annotate/MarkShapes.h"
#include "annotate/Render.h"
#include "base/StepLog.h"

namespace {

// Around the selection: the handles, the size label above it, and room for antialiasing.
constexpr int kChromeReach = 12;
constexpr int kLabelHeight = 44;
constexpr int kLabelWidth = 220;
// Below this many pixels of travel, a press and release is a click.
constexpr int kClickSlack = 3;

TMarkStyle defaultStyle(TMarkKind Kind) {
  switch (Kind) {
    case TMarkKind::Marker:
      return {0xFFD700, 4};
    case TMarkKind::Pixelate:
      return {0x000000, 16};
    case TMarkKind::Solid:
      return {0x000000, 4};
    case TMarkKind::Text:
    case TMarkKind::Step:
      return {0xFF0000, 4};
    default:
      return {0xFF0000, 4};
  }
}

bool isStroke(TMarkKind Kind) { return Kind == TMarkKind::Pen || Kind == TMarkKind::Marker; }

}  // namespace

TFrmAnnotate::TFrmAnnotate(std::shared_ptr<const QImage> Picture, const QPoint& Origin,
                           std::vector<TScreenScale> Screens, TOverlayHooks Hooks)
    : FPicture(std::move(Picture)),
      FOrigin(Origin),
      FScreens(std::move(Screens)),
      FHooks(std::move(Hooks)) {
  for (int i = 0; i < kMarkKinds; ++i) {
    const auto kind = static_cast<TMarkKind>(i);
    FStyles[static_cast<std::size_t>(i)] =
        FHooks.LoadStyle ? FHooks.LoadStyle(kind) : defaultStyle(kind);
  }
  if (FScreens.empty())
    FScreens.push_back({TRect{Origin.x(), Origin.y(), Origin.x() + FPicture->width(),
                              Origin.y() + FPicture->height()},
                        1.0});
}

TFrmAnnotate::~TFrmAnnotate() {
  FBar.reset();
  FViews.clear();
}

QString TFrmAnnotate::Text(const char* Korean) const {
  const QString text = QString::fromUtf8(Korean);
  return FHooks.Translate ? FHooks.Translate(text) : text;
}

TMarkStyle TFrmAnnotate::Style() const {
  return FTool ? FStyles[static_cast<std::size_t>(*FTool)] : TMarkStyle{};
}

void TFrmAnnotate::SetStyle(const TMarkStyle& Style) {
  if (!FTool) return;
  FStyles[static_cast<std::size_t>(*FTool)] = Style;
  if (FHooks.SaveStyle) FHooks.SaveStyle(*FTool, Style);
  // A chosen mark takes the new style too, as one step to undo.
  if (FSelected >= 0) {
    TMark mark = FMarks.Items()[static_cast<std::size_t>(FSelected)];
    if (mark.Kind == *FTool) {
      const QRect before = MarkBounds(mark);
      mark.Style = Style;
      FMarks.Replace(static_cast<std::size_t>(FSelected), mark);
      Recompose(before.united(MarkBounds(mark)));
    }
  }
  if (FBar) FBar->Refresh();
}

void TFrmAnnotate::SetTool(std::optional<TMarkKind> Tool) {
  CommitText();
  FTool = Tool;
  if (FSelected >= 0) {
    const int was = FSelected;
    FSelected = -1;
    if (was < static_cast<int>(FMarks.Items().size()))
      Repaint(MarkBounds(FMarks.Items()[static_cast<std::size_t>(was)]).adjusted(-2, -2, 2, 2));
  }
  if (FBar) FBar->Refresh();
}

void TFrmAnnotate::Show() {
  for (const TScreenScale& screen : FScreens)
    FViews.push_back(std::make_unique<TAnnotateView>(*this, screen, FOrigin, FHooks.PlacesWindows,
                                                     FHooks.Pointer));
  // The window under the pointer takes the keys; the bar is made once there is a
  // selection to put it beside.
  TAnnotateView* keys = FViews.front().get();
  for (const auto& view : FViews) {
    view->Reveal();
    if (view->PictureArea().contains(QCursor::pos() - FOrigin)) keys = view.get();
  }
  keys->TakeKeys();
  pictaro::platform::LogStep("overlay: shown");
}

TOverlayResult TFrmAnnotate::Run() {
  QEventLoop loop;
  FLoop = &loop;
  Show();
  if (!FEnded) loop.exec();
  FLoop = nullptr;
  return FResult;
}

void TFrmAnnotate::Finish(TOverlayResult::TEnd End) {
  if (FEnded) return;
  CommitText();
  CommitDrag();
  if (End != TOverlayResult::Cancelled && FSelection.isEmpty()) return;
  FResult.End = End;
  FResult.Selection = FSelection;
  FResult.Marks = FMarks.Items();
  FEnded = true;
  for (const auto& view : FViews) {
    view->LeaveKeys();
    view->hide();
  }
  if (FBar) FBar->hide();
  // The second copy of the screen goes as soon as the overlay does.
  FComposed = QImage();
  if (FLoop) FLoop->quit();
  emit Ended();
}

void TFrmAnnotate::Repaint(const QRect& Picture) {
  for (const auto& view : FViews) view->UpdatePicture(Picture);
}

void TFrmAnnotate::RepaintChrome(const QRect& OldSelection) {
  // The dimming, border, handles and size label of the old and the new selection.
  const auto chrome = [](const QRect& Selection) {
    if (Selection.isEmpty()) return QRect();
    return Selection.adjusted(-kChromeReach, -kChromeReach, kChromeReach, kChromeReach)
        .united(QRect(Selection.left() - kChromeReach, Selection.top() - 2 * kLabelHeight,
                      2 * kLabelWidth, 4 * kLabelHeight));
  };
  if (OldSelection.isEmpty() != FSelection.isEmpty()) {
    Repaint(Bounds());
    return;
  }
  // Only the band where the old and new dimming differ changes, and the chrome.
  const QRegion changed = QRegion(OldSelection).xored(QRegion(FSelection));
  for (const QRect& r : changed) Repaint(r);
  Repaint(chrome(OldSelection));
  Repaint(chrome(FSelection));
}

void TFrmAnnotate::Recompose(const QRect& Area) {
  std::vector<TMark> marks = FMarks.Items();
  if (FDrag == TDrag::MoveMark && FDrawing)
    marks[static_cast<std::size_t>(FSelected)] = *FDrawing;
  else if (FDrawing)
    marks.push_back(*FDrawing);
  // A pixelated block is drawn whole: every pixel of it depends on every other.
  const QRect area = MarksReach(marks, Bounds(), Area).intersected(Bounds());
  if (area.isEmpty()) return;
  if (FComposed.isNull()) {
    // The first mark: from now on the picture shown is a copy with the marks drawn.
    FComposed = FPicture->copy();
  }
  QImage part(FComposed.scanLine(area.top()) + area.left() * 4, area.width(), area.height(),
              FComposed.bytesPerLine(), FComposed.format());
  RenderMarks(*FPicture, marks, part, area.topLeft());
  Repaint(area);
}

void TFrmAnnotate::RecomposeAll() { Recompose(Bounds()); }

void TFrmAnnotate::SetSelection(const QRect& Selection) {
  if (Selection == FSelection) return;
  const QRect old = FSelection;
  FSelection = Selection;
  RepaintChrome(old);
  PlaceBar();
}

void TFrmAnnotate::PlaceBar() {
  if (FSelection.isEmpty() || FViews.empty()) {
    if (FBar) FBar->hide();
    return;
  }
  if (!FBar) FBar = std::make_unique<TAnnotateBar>(*this);
  // On the monitor of the selection's bottom-right corner, below it, else above it, else
  // inside it.
  const QPoint corner = FSelection.bottomRight();
  TAnnotateView* view = FViews.front().get();
  for (const auto& v : FViews)
    if (v->PictureArea().contains(corner)) view = v.get();
  if (FBar->parentWidget() != view) {
    FBar->setParent(view);
  }
  FBar->adjustSize();
  const QRectF sel = view->ToLocal(FSelection);
  const QSize size = FBar->sizeHint();
  int x = static_cast<int>(sel.right()) - size.width();
  x = std::clamp(x, 0, std::max(0, view->width() - size.width()));
  int y = static_cast<int>(sel.bottom()) + 8;
  if (y + size.height() > view->height()) y = static_cast<int>(sel.top()) - size.height() - 8;
  if (y < 0) y = static_cast<int>(sel.bottom()) - size.height() - 8;
  y = std::clamp(y, 0, std::max(0, view->height() - size.height()));
  FBar->setGeometry(x, y, size.width(), size.height());
  FBar->show();
  FBar->raise();
}

void TFrmAnnotate::Press(const QPoint& At, Qt::MouseButton Button) {
  if (FEnded) return;
  FPointer = At;
  if (Button == Qt::RightButton) {
    // Right: drops what is being drawn, or the selection to start over.
    if (FDrawing || FDrag != TDrag::None) {
      QRect drawn = FDrawing ? MarkBounds(*FDrawing) : QRect();
      // A mark being moved goes back to its place.
      if (FDrag == TDrag::MoveMark)
        drawn = drawn.united(MarkBounds(FMarks.Items()[static_cast<std::size_t>(FSelected)]));
      const bool typing = FDrawing && FDrawing->Kind == TMarkKind::Text;
      if (typing) RepaintCaret();
      FDrawing.reset();
      FDrag = TDrag::None;
      Recompose(drawn.adjusted(-2, -2, 2, 2));
    }
    return;
  }
  if (Button != Qt::LeftButton) return;
  if (FDrawing && FDrawing->Kind == TMarkKind::Text) CommitText();
  FPressAt = At;
  FPressSelection = FSelection;
  if (FSelection.isEmpty()) {
    FDrag = TDrag::Span;
    return;
  }
  const int reach = 6;
  FGrip = SelectionGripAt(FSelection, At, reach);
  if (FGrip != TSelectionGrip::None && FGrip != TSelectionGrip::Inside) {
    FDrag = TDrag::Grip;
    return;
  }
  if (!FTool) {
    // Moving: a mark under the pointer, else the selection, else a new selection.
    const int hit = FMarks.HitTest(At, 4);
    const int was = FSelected;
    FSelected = hit;
    if (was >= 0 && was < static_cast<int>(FMarks.Items().size()))
      Repaint(MarkBounds(FMarks.Items()[static_cast<std::size_t>(was)]).adjusted(-2, -2, 2, 2));
    if (hit >= 0) {
      FDrag = TDrag::MoveMark;
      Repaint(MarkBounds(FMarks.Items()[static_cast<std::size_t>(hit)]).adjusted(-2, -2, 2, 2));
      FDrawing = FMarks.Items()[static_cast<std::size_t>(hit)];
      return;
    }
    FDrag = FGrip == TSelectionGrip::Inside ? TDrag::Grip : TDrag::Span;
    return;
  }
  TMark mark;
  mark.Kind = *FTool;
  mark.Style = Style();
  mark.Points = {At};
  if (mark.Kind == TMarkKind::Step) {
    mark.Number = FMarks.NextStep();
    FMarks.Add(mark);
    Recompose(MarkBounds(mark));
    return;
  }
  if (mark.Kind == TMarkKind::Text) {
    // Typing writes into it; it is kept when it ends with some text.
    FDrawing = mark;
    Repaint(MarkBounds(mark));
    RepaintCaret();
    return;
  }
  if (!isStroke(mark.Kind)) mark.Points.push_back(At);
  FDrawing = mark;
  FDrag = TDrag::Mark;
  Recompose(MarkBounds(mark));
}

void TFrmAnnotate::MoveTo(const QPoint& At) {
  if (FEnded) return;
  FPointer = At;
  switch (FDrag) {
    case TDrag::Span:
      if ((At - FPressAt).manhattanLength() > kClickSlack)
        SetSelection(SpanSelection(FPressAt, At, Bounds()));
      break;
    case TDrag::Grip:
      SetSelection(DragSelection(FPressSelection, FGrip, At - FPressAt, Bounds()));
      break;
    case TDrag::Mark: {
      const QRect before = MarkBounds(*FDrawing);
      if (isStroke(FDrawing->Kind)) {
        // Only the new piece of the stroke is drawn again.
        const QPoint last = FDrawing->Points.back();
        if (last == At) return;
        FDrawing->Points.push_back(At);
        TMark piece = *FDrawing;
        piece.Points = {last, At};
        Recompose(MarkBounds(piece));
        return;
      }
      const int blockBefore = PixelateBlock(*FDrawing);
      FDrawing->Points.back() = At;
      const QRect after = MarkBounds(*FDrawing);
      const int block = PixelateBlock(*FDrawing);
      const bool redaction =
          FDrawing->Kind == TMarkKind::Pixelate || FDrawing->Kind == TMarkKind::Solid;
      if (redaction && block == blockBefore && before.topLeft() == after.topLeft()) {
        // A redaction grows from its fixed corner with blocks of the same size: only the
        // band between the old and the new edge changes, and the blocks along the old
        // edge, which were partial.
        for (const QRect& band : QRegion(before).xored(QRegion(after)))
          Recompose(band.adjusted(-block, -block, block, block));
        break;
      }
      Recompose(before.united(after));
      break;
    }
    case TDrag::MoveMark: {
      const QRect before = MarkBounds(*FDrawing);
      TMark moved = FMarks.Items()[static_cast<std::size_t>(FSelected)];
      for (QPoint& p : moved.Points) p += At - FPressAt;
      // Shown moved while dragged; the list changes once, on release.
      *FDrawing = std::move(moved);
      Recompose(before.united(MarkBounds(*FDrawing)).adjusted(-2, -2, 2, 2));
      break;
    }
    case TDrag::None:
      break;
  }
}

void TFrmAnnotate::Release(const QPoint& At, Qt::MouseButton Button) {
  if (FEnded || Button != Qt::LeftButton) return;
  FPointer = At;
  const TDrag drag = std::exchange(FDrag, TDrag::None);
  switch (drag) {
    case TDrag::Span:
      if ((At - FPressAt).manhattanLength() <= kClickSlack)
        TakeWindowAtPointer(At);
      else
        SetSelection(SpanSelection(FPressAt, At, Bounds()));
      Repaint(Bounds());  // the magnifier goes
      break;
    case TDrag::Grip:
      Repaint(Bounds());
      break;
    case TDrag::Mark: {
      TMark mark = *std::exchange(FDrawing, std::nullopt);
      // A shape of no size is a stray click.
      const bool empty = !isStroke(mark.Kind) && mark.Points.front() == mark.Points.back();
      if (!empty) FMarks.Add(mark);
      Recompose(MarkBounds(mark));
      break;
    }
    case TDrag::MoveMark: {
      const TMark moved = *std::exchange(FDrawing, std::nullopt);
      const QRect before = MarkBounds(FMarks.Items()[static_cast<std::size_t>(FSelected)]);
      FMarks.Replace(static_cast<std::size_t>(FSelected), moved);
      Recompose(before.united(MarkBounds(moved)).adjusted(-2, -2, 2, 2));
      break;
    }
    case TDrag::None:
      break;
  }
}

void TFrmAnnotate::TakeWindowAtPointer(const QPoint& At) {
  if (!FHooks.WindowAtPointer) return;
  // The overlay's windows let the pointer through while the window under them is looked
  // up, so it is the user's window that is found, not the overlay.
  for (const auto& view : FViews)
    if (QWindow* window = view->windowHandle())
      window->setFlag(Qt::WindowTransparentForInput, true);
  const std::optional<QRect> area = FHooks.WindowAtPointer();
  for (const auto& view : FViews)
    if (QWindow* window = view->windowHandle())
      window->setFlag(Qt::WindowTransparentForInput, false);
  if (area) {
    const QRect picture = area->translated(-FOrigin).intersected(Bounds());
    if (!picture.isEmpty() && picture.contains(At)) SetSelection(picture);
  }
}

void TFrmAnnotate::CommitText() {
  if (!FDrawing || FDrawing->Kind != TMarkKind::Text) return;
  RepaintCaret();
  const TMark mark = *std::exchange(FDrawing, std::nullopt);
  if (!mark.Text.isEmpty()) FMarks.Add(mark);
  Recompose(MarkBounds(mark).adjusted(-2, -2, 2, 2));
}

void TFrmAnnotate::DropText() {
  if (!FDrawing || FDrawing->Kind != TMarkKind::Text) return;
  RepaintCaret();
  const TMark mark = *std::exchange(FDrawing, std::nullopt);
  Recompose(MarkBounds(mark).adjusted(-2, -2, 2, 2));
}

void TFrmAnnotate::CommitDrag() {
  // As the release would, but a mark of no size is kept too: it is shown as it is. A drag
  // of the selection goes on: the selection is already where it is shown.
  if (FDrag == TDrag::Mark)
    FMarks.Add(*std::exchange(FDrawing, std::nullopt));
  else if (FDrag == TDrag::MoveMark)
    FMarks.Replace(static_cast<std::size_t>(FSelected), *std::exchange(FDrawing, std::nullopt));
  else
    return;
  FDrag = TDrag::None;
}

void TFrmAnnotate::RepaintCaret() {
  if (FDrawing && FDrawing->Kind == TMarkKind::Text) Repaint(MarkTextCaret(*FDrawing));
}

void TFrmAnnotate::SetText(QString Text) {
  if (!FDrawing || FDrawing->Kind != TMarkKind::Text || FDrawing->Text == Text) return;
  const QRect before = MarkBounds(*FDrawing);
  RepaintCaret();
  FDrawing->Text = std::move(Text);
  RepaintCaret();
  Recompose(before.united(MarkBounds(*FDrawing)).adjusted(-2, -2, 2, 2));
}

void TFrmAnnotate::InputText(const QString& Commit) {
  if (!FDrawing || FDrawing->Kind != TMarkKind::Text || Commit.isEmpty()) return;
  const qsizetype had = FDrawing->Text.size();
  QString text = FDrawing->Text + Commit;
  if (text.size() > kMarkTextLimit) {
    // Cut where a character ends, never inside one (an emoji, a letter and its accent).
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(kMarkTextLimit);
    if (!characters.isAtBoundary()) characters.toPreviousBoundary();
    text.truncate(std::max(had, characters.position()));
  }
  SetText(std::move(text));
}

void TFrmAnnotate::EraseCharacter() {
  if (!FDrawing || FDrawing->Kind != TMarkKind::Text || FDrawing->Text.isEmpty()) return;
  // What the user sees as one character: an emoji of several code points, a surrogate
  // pair, a letter with its accents.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, FDrawing->Text);
  characters.toEnd();
  const qsizetype end = characters.toPreviousBoundary();
  SetText(FDrawing->Text.left(std::max<qsizetype>(0, end)));
}

void TFrmAnnotate::Undo() {
  if (FDrag != TDrag::None) return;
  CommitText();
  FSelected = -1;
  if (FMarks.Undo()) RecomposeAll();
}

void TFrmAnnotate::Redo() {
  if (FDrag != TDrag::None) return;
  CommitText();
  FSelected = -1;
  if (FMarks.Redo()) RecomposeAll();
}

bool TFrmAnnotate::Key(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text) {
  if (FEnded) return false;
  const bool ctrl = Modifiers.testFlag(Qt::ControlModifier);
  const bool shift = Modifiers.testFlag(Qt::ShiftModifier);
  // A text being typed takes the keys; those held with Ctrl still undo, copy and save.
  if (FDrawing && FDrawing->Kind == TMarkKind::Text && !ctrl) return TypingKey(Key, shift, Text);
  return (ctrl && CommandKey(Key, shift)) || EndKey(Key) || MarkKey(Key) ||
         AreaKey(Key, shift, ctrl) || (!ctrl && ToolKey(Key));
}

bool TFrmAnnotate::TypingKey(int Key, bool Shift, const QString& Text) {
  switch (Key) {
    case Qt::Key_Escape:
      // Drops the text being typed; the next Esc closes the overlay.
      DropText();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (Shift)
        InputText(QStringLiteral("\n"));
      else
        CommitText();
      return true;
    case Qt::Key_Backspace:
      EraseCharacter();
      return true;
    default:
      // Of the first code point: an emoji arrives as a surrogate pair.
      if (!Text.isEmpty() && QChar::isPrint(Text.toUcs4().front())) {
        InputText(Text);
        return true;
      }
      return false;
  }
}

bool TFrmAnnotate::CommandKey(int Key, bool Shift) {
  switch (Key) {
    case Qt::Key_Z:
      Shift ? Redo() : Undo();
      return true;
    case Qt::Key_Y:
      Redo();
      return true;
    case Qt::Key_C:
      Finish(TOverlayResult::Copied);
      return true;
    case Qt::Key_S:
      SaveAs();
      return true;
    default:
      return false;
  }
}

void TFrmAnnotate::SaveAs() {
  if (FSelection.isEmpty() || !FHooks.AskFileName) return;
  // The file is what the screen shows now, whatever the button does meanwhile; the dialog
  // takes the pointer, so a drag of the selection ends where it is.
  CommitDrag();
  FDrag = TDrag::None;
  // The dialog shows above the desktop, not under the overlay; the overlay comes back when
  // the user cancels it.
  for (const auto& view : FViews) {
    view->LeaveKeys();
    view->hide();
  }
  const QString file = FHooks.AskFileName();
  if (!file.isEmpty()) {
    FResult.File = file;
    Finish(TOverlayResult::Saved);
    return;
  }
  for (const auto& view : FViews) view->Reveal();
  FViews.front()->TakeKeys();
}

bool TFrmAnnotate::EndKey(int Key) {
  switch (Key) {
    case Qt::Key_Escape:
      Finish(TOverlayResult::Cancelled);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Finish(TOverlayResult::Finished);
      return true;
    default:
      return false;
  }
}

bool TFrmAnnotate::MarkKey(int Key) {
  if (Key != Qt::Key_Delete && Key != Qt::Key_Backspace) return false;
  // Deletes the chosen mark.
  if (FSelected >= 0 && FDrag == TDrag::None) {
    const QRect bounds = MarkBounds(FMarks.Items()[static_cast<std::size_t>(FSelected)]);
    FMarks.Remove(static_cast<std::size_t>(FSelected));
    FSelected = -1;
    Recompose(bounds.adjusted(-2, -2, 2, 2));
  }
  return true;
}

bool TFrmAnnotate::AreaKey(int Key, bool Shift, bool Ctrl) {
  if (Key != Qt::Key_Up && Key != Qt::Key_Down && Key != Qt::Key_Left && Key != Qt::Key_Right)
    return false;
  if (FSelection.isEmpty() || FDrag != TDrag::None) return true;
  const TAreaKey key = Key == Qt::Key_Up     ? TAreaKey::Up
                       : Key == Qt::Key_Down ? TAreaKey::Down
                       : Key == Qt::Key_Left ? TAreaKey::Left
                                             : TAreaKey::Right;
  SetSelection(KeySelection(FSelection, key, Shift, Ctrl, Bounds()));
  return true;
}

bool TFrmAnnotate::ToolKey(int Key) {
  if (FDrag != TDrag::None) return false;
  for (const TAnnotateTool& tool : kAnnotateTools)
    if (Key == tool.Key) {
      SetTool(tool.Kind);
      return true;
    }
  return false;
}
