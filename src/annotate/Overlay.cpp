#include "annotate/Overlay.h"

#include <QApplication>
#include <QColorDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "annotate/BarIcons.h"
#include "annotate/MarkShapes.h"
#include "annotate/Render.h"
#include "base/StepLog.h"

namespace {

// Around the selection: the handles, the size label above it, and room for antialiasing.
constexpr int kChromeReach = 12;
constexpr int kLabelHeight = 44;
constexpr int kLabelWidth = 220;
// The magnifier: Cells x Cells picture pixels, each Zoom logical pixels wide.
constexpr int kMagnifierCells = 15;
constexpr int kMagnifierZoom = 8;
constexpr int kMagnifierSide = kMagnifierCells * kMagnifierZoom;
constexpr int kMagnifierGap = 20;
// Below this many pixels of travel, a press and release is a click.
constexpr int kClickSlack = 3;

const std::array<std::uint32_t, 8> kColors = {0xFF0000, 0xFF8C00, 0xFFD700, 0x00B050,
                                              0x0070FF, 0x8E44AD, 0x000000, 0xFFFFFF};
const std::array<int, 7> kWidths = {1, 2, 4, 6, 8, 12, 16};

struct TToolInfo {
  std::optional<TMarkKind> Kind;
  TBarIcon Icon;
  const char* Korean;  // the tooltip, translated
  Qt::Key Key;
};
const std::array<TToolInfo, 11> kTools = {{
    {std::nullopt, TBarIcon::Select, "선택 및 이동 (V)", Qt::Key_V},
    {TMarkKind::Arrow, TBarIcon::Arrow, "화살표 (A)", Qt::Key_A},
    {TMarkKind::Line, TBarIcon::Line, "선 (L)", Qt::Key_L},
    {TMarkKind::Rectangle, TBarIcon::Rectangle, "사각형 (R)", Qt::Key_R},
    {TMarkKind::Ellipse, TBarIcon::Ellipse, "타원 (E)", Qt::Key_E},
    {TMarkKind::Pen, TBarIcon::Pen, "펜 (P)", Qt::Key_P},
    {TMarkKind::Marker, TBarIcon::Marker, "형광펜 (M)", Qt::Key_M},
    {TMarkKind::Text, TBarIcon::Text, "텍스트 (T)", Qt::Key_T},
    {TMarkKind::Step, TBarIcon::Step, "번호 (N)", Qt::Key_N},
    {TMarkKind::Pixelate, TBarIcon::Pixelate, "모자이크 (X)", Qt::Key_X},
    {TMarkKind::Solid, TBarIcon::Solid, "가리기 (B)", Qt::Key_B},
}};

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

// One monitor's full-screen window: shows its part of the picture and hands the input on.
class TAnnotateView : public QWidget {
 public:
  TAnnotateView(TFrmAnnotate& Overlay, const TScreenScale& Screen, const QPoint& Origin,
                bool Placed)
      : QWidget(nullptr, Placed ? Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                      Qt::BypassWindowManagerHint
                                : Qt::Window | Qt::FramelessWindowHint),
        FOverlay(Overlay),
        FRatio(Screen.Ratio),
        FPicture(Screen.Native.Left - Origin.x(), Screen.Native.Top - Origin.y(),
                 Screen.Native.Width(), Screen.Native.Height()),
        FPlaced(Placed) {
    setObjectName(QStringLiteral("FrmAnnotate"));
    setWindowTitle(QStringLiteral("Pictaro"));
    // Tools tell the overlay's windows from the program's others by it.
    setWindowRole(QStringLiteral("TFrmAnnotate"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Qt places a window by its logical size at the screen's own corner.
    setGeometry(Screen.Native.Left, Screen.Native.Top,
                static_cast<int>(std::lround(Screen.Native.Width() / FRatio)),
                static_cast<int>(std::lround(Screen.Native.Height() / FRatio)));
    // Where the desktop places windows itself, the window asks to fill its monitor: the
    // monitor is the one Qt gives the same corner.
    if (!FPlaced)
      for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().topLeft() == QPoint(Screen.Native.Left, Screen.Native.Top))
          setScreen(screen);
  }

  // Shows the window over its monitor, also again after the file name dialog.
  void Reveal() {
    if (FPlaced)
      show();
    else
      showFullScreen();
  }
  // Takes the keys: the window grabs them where the desktop lets a program do so, else it
  // asks for the focus, which the compositor gives as it sees fit (a click gives it).
  void TakeKeys() {
    activateWindow();
    setFocus();
    if (FPlaced) grabKeyboard();
  }
  void LeaveKeys() {
    if (FPlaced) releaseKeyboard();
  }

  // The part of the picture this window shows.
  const QRect& PictureArea() const { return FPicture; }
  double Ratio() const { return FRatio; }
  QPoint ToPicture(const QPointF& Local) const {
    return FPicture.topLeft() + QPoint(static_cast<int>(std::floor(Local.x() * FRatio)),
                                       static_cast<int>(std::floor(Local.y() * FRatio)));
  }
  QRectF ToLocal(const QRect& Picture) const {
    return QRectF((Picture.left() - FPicture.left()) / FRatio,
                  (Picture.top() - FPicture.top()) / FRatio, Picture.width() / FRatio,
                  Picture.height() / FRatio);
  }
  void UpdatePicture(const QRect& Picture) {
    const QRect part = Picture.intersected(FPicture);
    if (!part.isEmpty()) update(ToLocal(part).toAlignedRect().adjusted(-1, -1, 1, 1));
  }
  // Where the magnifier shows for the pointer, in this window's pixels; empty when the
  // pointer is elsewhere.
  QRect MagnifierRect() const {
    const QPoint pointer = FOverlay.Pointer();
    if (!FPicture.contains(pointer)) return {};
    const QPointF at = ToLocal(QRect(pointer, QSize(1, 1))).topLeft();
    const int w = kMagnifierSide + 2, h = kMagnifierSide + 24;
    int x = static_cast<int>(at.x()) + kMagnifierGap, y = static_cast<int>(at.y()) + kMagnifierGap;
    if (x + w > width()) x = static_cast<int>(at.x()) - kMagnifierGap - w;
    if (y + h > height()) y = static_cast<int>(at.y()) - kMagnifierGap - h;
    return QRect(x, y, w, h);
  }

 protected:
  void paintEvent(QPaintEvent* Event) override {
    if (!FPainted) pictaro::platform::LogStep("overlay: paint-start");
    PaintPicture(Event);
    if (!FPainted) pictaro::platform::LogStep("overlay: paint-end");
    FPainted = true;
  }
  void PaintPicture(QPaintEvent* Event) {
    QPainter painter(this);
    const QRect local = Event->rect();
    // The picture 1:1 onto the screen's physical pixels.
    const QRect source = QRect(ToPicture(local.topLeft()),
                               ToPicture(local.bottomRight() + QPoint(1, 1)) - QPoint(1, 1));
    painter.drawImage(ToLocal(source), FOverlay.Shown(), source);

    const QRect selection = FOverlay.Selection();
    const QColor dim(0, 0, 0, 110);
    if (selection.isEmpty()) {
      painter.fillRect(local, dim);
    } else {
      const QRectF sel = ToLocal(selection);
      QRegion outside(local);
      outside -= QRegion(sel.toAlignedRect());
      for (const QRect& r : outside) painter.fillRect(r, dim);
      painter.setPen(QPen(QColor(0x00, 0x90, 0xFF), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(sel.adjusted(-0.5, -0.5, 0.5, 0.5));
      // Handles at the corners and the middles of the edges.
      painter.setBrush(QColor(0x00, 0x90, 0xFF));
      painter.setPen(Qt::white);
      for (const double fx : {0.0, 0.5, 1.0})
        for (const double fy : {0.0, 0.5, 1.0})
          if (fx != 0.5 || fy != 0.5)
            painter.drawRect(QRectF(sel.left() + sel.width() * fx - 3.5,
                                    sel.top() + sel.height() * fy - 3.5, 7, 7));
      // The size, in physical pixels, above the selection (inside it where there is no room).
      const QString size = QStringLiteral("%1 × %2").arg(selection.width()).arg(selection.height());
      QFont font = painter.font();
      font.setPixelSize(13);
      painter.setFont(font);
      const QRect text = painter.fontMetrics().boundingRect(size).adjusted(-5, -3, 5, 3);
      QPoint at(static_cast<int>(sel.left()), static_cast<int>(sel.top()) - text.height() - 4);
      if (at.y() < 0) at.setY(static_cast<int>(sel.top()) + 4);
      const QRect label(at, text.size());
      painter.fillRect(label, QColor(0, 0, 0, 190));
      painter.setPen(Qt::white);
      painter.drawText(label, Qt::AlignCenter, size);
    }
    // The chosen mark's outline, to move or delete.
    if (const int chosen = FOverlay.SelectedMark();
        chosen >= 0 && chosen < static_cast<int>(FOverlay.Marks().Items().size())) {
      painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(
          ToLocal(MarkBounds(FOverlay.Marks().Items()[static_cast<std::size_t>(chosen)])));
    }
    // The caret at the end of the text being typed: on the screen only, never in the file.
    if (const TMark* typing = FOverlay.Drawing(); typing && typing->Kind == TMarkKind::Text)
      painter.fillRect(ToLocal(MarkTextCaret(*typing)), QColor::fromRgb(typing->Style.Color));
    if (ShowsMagnifier()) PaintMagnifier(painter);
  }
  bool ShowsMagnifier() const {
    return FOverlay.Selection().isEmpty() ||
           (FOverlay.Dragging() && !FOverlay.Drawing() && FOverlay.SelectedMark() < 0);
  }
  void PaintMagnifier(QPainter& Painter) {
    const QRect box = MagnifierRect();
    if (box.isEmpty()) return;
    const QPoint pointer = FOverlay.Pointer();
    const QImage& shown = FOverlay.Shown();
    const QRect cells(pointer - QPoint(kMagnifierCells / 2, kMagnifierCells / 2),
                      QSize(kMagnifierCells, kMagnifierCells));
    Painter.fillRect(box, Qt::black);
    const QRect zoom(box.left() + 1, box.top() + 1, kMagnifierSide, kMagnifierSide);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect inside = cells.intersected(shown.rect());
    if (!inside.isEmpty())
      Painter.drawImage(
          QRect(zoom.topLeft() + (inside.topLeft() - cells.topLeft()) * kMagnifierZoom,
                inside.size() * kMagnifierZoom),
          shown, inside);
    const QRect centre(zoom.left() + kMagnifierCells / 2 * kMagnifierZoom,
                       zoom.top() + kMagnifierCells / 2 * kMagnifierZoom, kMagnifierZoom,
                       kMagnifierZoom);
    Painter.setPen(Qt::white);
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(centre.adjusted(-1, -1, 0, 0));
    const QRgb colour = shown.rect().contains(pointer) ? shown.pixel(pointer) : 0;
    const QString code = QStringLiteral("#%1  %2,%3")
                             .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                             .arg(pointer.x() + FOverlay.FOrigin.x())
                             .arg(pointer.y() + FOverlay.FOrigin.y())
                             .toUpper();
    QFont font = Painter.font();
    font.setPixelSize(12);
    Painter.setFont(font);
    Painter.drawText(QRect(box.left(), zoom.bottom() + 2, box.width(), 20), Qt::AlignCenter, code);
  }

  // A press or a release lands on the physical pixel under the pointer, also where Qt's
  // logical pixels are larger.
  QPoint PictureAt(const QMouseEvent* Event) const {
    if (FRatio != 1.0 && FOverlay.FHooks.Pointer)
      if (const std::optional<QPoint> pointer = FOverlay.FHooks.Pointer())
        return *pointer - FOverlay.FOrigin;
    return ToPicture(Event->position());
  }
  void mousePressEvent(QMouseEvent* Event) override {
    FOverlay.Press(PictureAt(Event), Event->button());
  }
  void mouseMoveEvent(QMouseEvent* Event) override {
    const QRect before = MagnifierRect();
    FOverlay.MoveTo(ToPicture(Event->position()));
    if (ShowsMagnifier() || !before.isEmpty()) {
      update(before);
      update(MagnifierRect());
    }
  }
  void mouseReleaseEvent(QMouseEvent* Event) override {
    FOverlay.Release(PictureAt(Event), Event->button());
  }
  void mouseDoubleClickEvent(QMouseEvent* Event) override { mousePressEvent(Event); }
  void keyPressEvent(QKeyEvent* Event) override {
    if (!FOverlay.Key(Event->key(), Event->modifiers(), Event->text()))
      QWidget::keyPressEvent(Event);
  }
  void inputMethodEvent(QInputMethodEvent* Event) override {
    FOverlay.InputText(Event->commitString());
    Event->accept();
  }
  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override {
    if (Query == Qt::ImEnabled) return true;
    return QWidget::inputMethodQuery(Query);
  }
  // Tab must reach the overlay as a key, not move the focus.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  TFrmAnnotate& FOverlay;
  double FRatio;
  QRect FPicture;
  bool FPlaced;
  bool FPainted = false;
};

// The tools, the style and the ends, on a small bar beside the selection.
class TAnnotateBar : public QWidget {
 public:
  explicit TAnnotateBar(TFrmAnnotate& Overlay) : QWidget(nullptr), FOverlay(Overlay) {
    setObjectName(QStringLiteral("BarAnnotate"));
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    const QColor ink = palette().color(QPalette::ButtonText);
    const auto add = [&](std::optional<TBarIcon> Icon, const char* Korean, const char* Name) {
      auto* button = new QToolButton(this);
      button->setObjectName(QLatin1String(Name));
      if (Icon) button->setIcon(BarIcon(*Icon, ink));
      button->setIconSize(QSize(18, 18));
      button->setToolTip(FOverlay.Text(Korean));
      button->setFocusPolicy(Qt::NoFocus);
      button->setAutoRaise(true);
      button->setMinimumSize(26, 26);
      layout->addWidget(button);
      return button;
    };
    for (const TToolInfo& tool : kTools) {
      QToolButton* button = add(tool.Icon, tool.Korean, "BtnTool");
      button->setCheckable(true);
      const std::optional<TMarkKind> kind = tool.Kind;
      QObject::connect(button, &QToolButton::clicked, this,
                       [this, kind] { FOverlay.SetTool(kind); });
      FToolButtons.push_back({button, kind});
    }
    FColor = add(std::nullopt, "색상", "BtnColor");
    FColor->setPopupMode(QToolButton::InstantPopup);
    auto* colors = new QMenu(FColor);
    for (const std::uint32_t color : kColors) {
      QPixmap swatch(16, 16);
      swatch.fill(QColor::fromRgb(color));
      QAction* item = colors->addAction(QIcon(swatch), QString());
      QObject::connect(item, &QAction::triggered, this, [this, color] {
        TMarkStyle style = FOverlay.Style();
        style.Color = color;
        FOverlay.SetStyle(style);
      });
    }
    FColor->setMenu(colors);
    FWidth = add(std::nullopt, "굵기", "BtnWidth");
    FWidth->setPopupMode(QToolButton::InstantPopup);
    auto* widths = new QMenu(FWidth);
    for (const int width : kWidths) {
      QAction* item = widths->addAction(QString::number(width));
      QObject::connect(item, &QAction::triggered, this, [this, width] {
        TMarkStyle style = FOverlay.Style();
        style.Width = width;
        FOverlay.SetStyle(style);
      });
    }
    FWidth->setMenu(widths);
    QObject::connect(add(TBarIcon::Undo, "실행 취소 (Ctrl+Z)", "BtnUndo"), &QToolButton::clicked,
                     this, [this] { FOverlay.Undo(); });
    QObject::connect(add(TBarIcon::Redo, "다시 실행 (Ctrl+Y)", "BtnRedo"), &QToolButton::clicked,
                     this, [this] { FOverlay.Redo(); });
    QObject::connect(add(TBarIcon::Copy, "복사 (Ctrl+C)", "BtnCopy"), &QToolButton::clicked, this,
                     [this] { FOverlay.Finish(TOverlayResult::Copied); });
    QObject::connect(add(TBarIcon::Save, "다른 이름으로 저장 (Ctrl+S)", "BtnSave"),
                     &QToolButton::clicked, this,
                     [this] { FOverlay.Key(Qt::Key_S, Qt::ControlModifier, {}); });
    QObject::connect(add(TBarIcon::Finish, "완료 (Enter)", "BtnFinish"), &QToolButton::clicked,
                     this, [this] { FOverlay.Finish(TOverlayResult::Finished); });
    QObject::connect(add(TBarIcon::Cancel, "취소 (Esc)", "BtnCancel"), &QToolButton::clicked, this,
                     [this] { FOverlay.Finish(TOverlayResult::Cancelled); });
    Refresh();
  }

  // Shows the chosen tool and its style.
  void Refresh() {
    for (const auto& [button, kind] : FToolButtons) button->setChecked(kind == FOverlay.Tool());
    const TMarkStyle style = FOverlay.Style();
    QPixmap swatch(16, 16);
    swatch.fill(QColor::fromRgb(style.Color));
    FColor->setIcon(QIcon(swatch));
    FWidth->setText(QString::number(style.Width));
    const bool styled = FOverlay.Tool().has_value();
    FColor->setEnabled(styled);
    FWidth->setEnabled(styled);
  }

 private:
  TFrmAnnotate& FOverlay;
  std::vector<std::pair<QToolButton*, std::optional<TMarkKind>>> FToolButtons;
  QToolButton* FColor;
  QToolButton* FWidth;
};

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

bool TFrmAnnotate::HasMark(TMarkKind Kind) const {
  return std::any_of(FMarks.Items().begin(), FMarks.Items().end(),
                     [Kind](const TMark& Mark) { return Mark.Kind == Kind; });
}

void TFrmAnnotate::Show() {
  for (const TScreenScale& screen : FScreens)
    FViews.push_back(std::make_unique<TAnnotateView>(*this, screen, FOrigin, FHooks.PlacesWindows));
  // The window under the pointer takes the keys; the bar is made once there is a
  // selection to put it beside.
  pictaro::platform::LogStep("overlay: windows-made");
  TAnnotateView* keys = FViews.front().get();
  for (const auto& view : FViews) {
    view->Reveal();
    if (view->PictureArea().contains(QCursor::pos() - FOrigin)) keys = view.get();
  }
  pictaro::platform::LogStep("overlay: windows-shown");
  keys->TakeKeys();
  pictaro::platform::LogStep("overlay: keys-taken");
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
  const bool typing = FDrawing && FDrawing->Kind == TMarkKind::Text;
  if (typing && !ctrl) {
    switch (Key) {
      case Qt::Key_Escape:
        // Drops the text being typed; the next Esc closes the overlay.
        DropText();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (shift) {
          InputText(QStringLiteral("\n"));
          return true;
        }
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
  if (ctrl) {
    switch (Key) {
      case Qt::Key_Z:
        shift ? Redo() : Undo();
        return true;
      case Qt::Key_Y:
        Redo();
        return true;
      case Qt::Key_C:
        Finish(TOverlayResult::Copied);
        return true;
      case Qt::Key_S: {
        if (FSelection.isEmpty() || !FHooks.AskFileName) return true;
        // The file is what the screen shows now, whatever the button does meanwhile; the
        // dialog takes the pointer, so a drag of the selection ends where it is.
        CommitDrag();
        FDrag = TDrag::None;
        // The dialog shows above the desktop, not under the overlay; the overlay comes
        // back when the user cancels it.
        for (const auto& view : FViews) {
          view->LeaveKeys();
          view->hide();
        }
        const QString file = FHooks.AskFileName();
        if (!file.isEmpty()) {
          FResult.File = file;
          Finish(TOverlayResult::Saved);
          return true;
        }
        for (const auto& view : FViews) view->Reveal();
        FViews.front()->TakeKeys();
        return true;
      }
      default:
        break;
    }
  }
  switch (Key) {
    case Qt::Key_Escape:
      Finish(TOverlayResult::Cancelled);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Finish(TOverlayResult::Finished);
      return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (FSelected >= 0 && FDrag == TDrag::None) {
        const QRect bounds = MarkBounds(FMarks.Items()[static_cast<std::size_t>(FSelected)]);
        FMarks.Remove(static_cast<std::size_t>(FSelected));
        FSelected = -1;
        Recompose(bounds.adjusted(-2, -2, 2, 2));
      }
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
      if (FSelection.isEmpty() || FDrag != TDrag::None) return true;
      const TAreaKey key = Key == Qt::Key_Up     ? TAreaKey::Up
                           : Key == Qt::Key_Down ? TAreaKey::Down
                           : Key == Qt::Key_Left ? TAreaKey::Left
                                                 : TAreaKey::Right;
      SetSelection(KeySelection(FSelection, key, shift, ctrl, Bounds()));
      return true;
    }
    default:
      break;
  }
  if (!ctrl && FDrag == TDrag::None)
    for (const TToolInfo& tool : kTools)
      if (Key == tool.Key) {
        SetTool(tool.Kind);
        return true;
      }
  return false;
}
