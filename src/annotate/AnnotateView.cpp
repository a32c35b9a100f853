/*
 * Gives each monitor a window that paints its part of the overlay: the shown image, dimming
 * outside the selection, the selection's handles and size label, the chosen mark's outline, the
 * typing caret and a magnifier. Mouse, key and input-method events are handed to TFrmAnnotate in
 * picture pixels. FPicture is this monitor's rectangle in the picture, the native screen rectangle
 * less Origin; ToPicture multiplies window logical pixels by FRatio and ToLocal divides back.
 * Every paint reads its state from the overlay; the view keeps only its geometry. FPlaced chooses
 * between a window-manager-bypassing window with a keyboard grab and a full-screen window that
 * asks for the focus.
 */
#include "annotate/AnnotateView.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <cmath>
#include <utility>

#include "annotate/MarkShapes.h"
#include "annotate/Overlay.h"
#include "base/StepLog.h"

namespace {

// The magnifier: Cells x Cells picture pixels, each Zoom logical pixels wide.
constexpr int kMagnifierCells = 15;
constexpr int kMagnifierZoom = 8;
// 15 cells of 8 pixels give a 120-pixel square; the gap is its distance from the pointer.
constexpr int kMagnifierSide = kMagnifierCells * kMagnifierZoom;
constexpr int kMagnifierGap = 20;

}  // namespace

// With a native screen of 3840 × 2160 at ratio 2 the window is 1920 × 1080 logical pixels; with
// the screen's corner at 1920,0 and Origin at 0,0, FPicture starts at picture x 1920.
TAnnotateView::TAnnotateView(TFrmAnnotate& Overlay, const TScreenScale& Screen,
                             const QPoint& Origin, bool Placed,
                             std::function<std::optional<QPoint>()> Pointer)
    : QWidget(nullptr, Placed ? Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                    Qt::BypassWindowManagerHint
                              : Qt::Window | Qt::FramelessWindowHint),
      FOverlay(Overlay),
      FRatio(Screen.Ratio),
      FOrigin(Origin),
      FPicture(Screen.Native.Left - Origin.x(), Screen.Native.Top - Origin.y(),
               Screen.Native.Width(), Screen.Native.Height()),
      FPlaced(Placed),
      FPointer(std::move(Pointer)) {
  setObjectName(QStringLiteral("FrmAnnotate"));
  setWindowTitle(QStringLiteral("Pictaro"));
  // Tools tell the overlay's windows from the program's others by it.
  setWindowRole(QStringLiteral("TFrmAnnotate"));
  // PaintPicture covers every pixel of the exposed rectangle, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // With inputMethodQuery reporting ImEnabled, this lets an input method's committed text reach
  // the overlay.
  setAttribute(Qt::WA_InputMethodEnabled);
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  // Strong focus lets the window take key events for the overlay.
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

// A placed window appears at the geometry set in the constructor; otherwise the desktop fits it
// full screen to the screen chosen there.
void TAnnotateView::Reveal() {
  if (FPlaced)
    show();
  else
    showFullScreen();
}

void TAnnotateView::TakeKeys() {
  activateWindow();
  setFocus();
  // Only a placed window grabs the keyboard, and LeaveKeys releases only in that case, so the two
  // calls pair.
  if (FPlaced) grabKeyboard();
}

void TAnnotateView::LeaveKeys() {
  if (FPlaced) releaseKeyboard();
}

// Flooring maps every logical position to the physical pixel it lies in, also left of or above the
// window: at ratio 1.5, x 10.5 gives 15.75, pixel 15, and x -0.5 gives -0.75, pixel -1, not 0.
QPoint TAnnotateView::ToPicture(const QPointF& Local) const {
  return FPicture.topLeft() + QPoint(static_cast<int>(std::floor(Local.x() * FRatio)),
                                     static_cast<int>(std::floor(Local.y() * FRatio)));
}

QRectF TAnnotateView::ToLocal(const QRect& Picture) const {
  // The inverse of ToPicture, and it can give fractions: at ratio 1.5 a 3-pixel-wide rectangle is
  // 2 logical pixels wide.
  return QRectF((Picture.left() - FPicture.left()) / FRatio,
                (Picture.top() - FPicture.top()) / FRatio, Picture.width() / FRatio,
                Picture.height() / FRatio);
}

void TAnnotateView::UpdatePicture(const QRect& Picture) {
  // Parts of the picture on other monitors are clipped away, so a change elsewhere repaints
  // nothing here; the one-pixel margin covers rounding of fractional edges.
  const QRect part = Picture.intersected(FPicture);
  if (!part.isEmpty()) update(ToLocal(part).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Where the magnifier shows for the pointer, in this window's pixels; empty when the
// pointer is elsewhere.
QRect TAnnotateView::MagnifierRect() const {
  const QPoint pointer = FOverlay.Pointer();
  if (!FPicture.contains(pointer)) return {};
  const QPointF at = ToLocal(QRect(pointer, QSize(1, 1))).topLeft();
  // One pixel of border on each side and a 24-pixel row for the code text: 122 × 144.
  const int w = kMagnifierSide + 2, h = kMagnifierSide + 24;
  int x = static_cast<int>(at.x()) + kMagnifierGap, y = static_cast<int>(at.y()) + kMagnifierGap;
  // Near the right or bottom edge the box flips to the pointer's other side: with width 1920 and
  // the pointer at x 1850, 1870 + 122 passes 1920, so x becomes 1850 − 20 − 122 = 1708.
  if (x + w > width()) x = static_cast<int>(at.x()) - kMagnifierGap - w;
  if (y + h > height()) y = static_cast<int>(at.y()) - kMagnifierGap - h;
  return QRect(x, y, w, h);
}

void TAnnotateView::paintEvent(QPaintEvent* Event) {
  PaintPicture(Event);
  // FPainted limits the log step to the first paint.
  if (!FPainted) pictaro::platform::LogStep("overlay: painted");
  FPainted = true;
}

void TAnnotateView::PaintPicture(QPaintEvent* Event) {
  QPainter painter(this);
  const QRect local = Event->rect();
  // The picture 1:1 onto the screen's physical pixels.
  const QRect source = QRect(ToPicture(local.topLeft()),
                             ToPicture(local.bottomRight() + QPoint(1, 1)) - QPoint(1, 1));
  painter.drawImage(ToLocal(source), FOverlay.Shown(), source);

  const QRect selection = FOverlay.Selection();
  const QColor dim(0, 0, 0, 110);
  if (selection.isEmpty()) {
    // With no selection the whole exposed area is dimmed.
    painter.fillRect(local, dim);
  } else {
    const QRectF sel = ToLocal(selection);
    // The selection's rectangle is cut from the exposed region so the dim covers only what lies
    // outside it.
    QRegion outside(local);
    outside -= QRegion(sel.toAlignedRect());
    for (const QRect& r : outside) painter.fillRect(r, dim);
    painter.setPen(QPen(QColor(0x00, 0x90, 0xFF), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel growth puts the one-pixel outline just outside the selection's edge.
    painter.drawRect(sel.adjusted(-0.5, -0.5, 0.5, 0.5));
    // Handles at the corners and the middles of the edges.
    painter.setBrush(QColor(0x00, 0x90, 0xFF));
    painter.setPen(Qt::white);
    // Three by three positions less the centre give eight handles.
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
    // The label sits 4 pixels above the selection, or 4 pixels inside its top when it would leave
    // the window; the numbers are picture pixels, not logical ones.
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
    // The index is checked against the mark list, so an out-of-range choice draws no outline.
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        ToLocal(MarkBounds(FOverlay.Marks().Items()[static_cast<std::size_t>(chosen)])));
  }
  // The caret at the end of the text being typed: on the screen only, never in the file.
  if (const TMark* typing = FOverlay.Drawing(); typing && typing->Kind == TMarkKind::Text)
    painter.fillRect(ToLocal(MarkTextCaret(*typing)), QColor::fromRgb(typing->Style.Color));
  // Painted last, so the magnifier lies over the dim, the outlines and the label.
  if (ShowsMagnifier()) PaintMagnifier(painter);
}

bool TAnnotateView::ShowsMagnifier() const {
  // Shown while there is no selection, or during a drag with no mark being drawn and no mark
  // chosen.
  return FOverlay.Selection().isEmpty() ||
         (FOverlay.Dragging() && !FOverlay.Drawing() && FOverlay.SelectedMark() < 0);
}

void TAnnotateView::PaintMagnifier(QPainter& Painter) {
  const QRect box = MagnifierRect();
  if (box.isEmpty()) return;
  const QPoint pointer = FOverlay.Pointer();
  const QImage& shown = FOverlay.Shown();
  // Cells centred on the pointer: 7 cells on each side of it.
  const QRect cells(pointer - QPoint(kMagnifierCells / 2, kMagnifierCells / 2),
                    QSize(kMagnifierCells, kMagnifierCells));
  Painter.fillRect(box, Qt::black);
  const QRect zoom(box.left() + 1, box.top() + 1, kMagnifierSide, kMagnifierSide);
  // Smooth scaling is off so each picture pixel becomes a sharp 8 × 8 block.
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Near the image's edge only the cells inside it are drawn, at their own offset; the rest stays
  // black.
  const QRect inside = cells.intersected(shown.rect());
  if (!inside.isEmpty())
    Painter.drawImage(QRect(zoom.topLeft() + (inside.topLeft() - cells.topLeft()) * kMagnifierZoom,
                            inside.size() * kMagnifierZoom),
                      shown, inside);
  // The centre cell begins 7 × 8 = 56 pixels into the zoom square; its frame marks the pointer's
  // pixel.
  const QRect centre(zoom.left() + kMagnifierCells / 2 * kMagnifierZoom,
                     zoom.top() + kMagnifierCells / 2 * kMagnifierZoom, kMagnifierZoom,
                     kMagnifierZoom);
  Painter.setPen(Qt::white);
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(centre.adjusted(-1, -1, 0, 0));
  // Outside the image the colour shows as zero; the position adds FOrigin, giving screen
  // coordinates, and toUpper makes the hex digits capitals.
  const QRgb colour = shown.rect().contains(pointer) ? shown.pixel(pointer) : 0;
  const QString code = QStringLiteral("#%1  %2,%3")
                           .arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                           .arg(pointer.x() + FOrigin.x())
                           .arg(pointer.y() + FOrigin.y())
                           .toUpper();
  QFont font = Painter.font();
  font.setPixelSize(12);
  Painter.setFont(font);
  Painter.drawText(QRect(box.left(), zoom.bottom() + 2, box.width(), 20), Qt::AlignCenter, code);
}

// A press or a release lands on the physical pixel under the pointer, also where Qt's
// logical pixels are larger.
QPoint TAnnotateView::PictureAt(const QMouseEvent* Event) const {
  // When the hook returns nothing, or no scaling applies, the event position is used; moves always
  // use the event position.
  if (FRatio != 1.0 && FPointer)
    if (const std::optional<QPoint> pointer = FPointer()) return *pointer - FOrigin;
  return ToPicture(Event->position());
}

void TAnnotateView::mousePressEvent(QMouseEvent* Event) {
  FOverlay.Press(PictureAt(Event), Event->button());
}

void TAnnotateView::mouseMoveEvent(QMouseEvent* Event) {
  const QRect before = MagnifierRect();
  FOverlay.MoveTo(ToPicture(Event->position()));
  // Both the old and the new box are repainted, so a moved or just-hidden magnifier leaves no
  // trace.
  if (ShowsMagnifier() || !before.isEmpty()) {
    update(before);
    update(MagnifierRect());
  }
}

void TAnnotateView::mouseReleaseEvent(QMouseEvent* Event) {
  FOverlay.Release(PictureAt(Event), Event->button());
}

void TAnnotateView::keyPressEvent(QKeyEvent* Event) {
  // Keys the overlay does not take go on to QWidget's own handling.
  if (!FOverlay.Key(Event->key(), Event->modifiers(), Event->text())) QWidget::keyPressEvent(Event);
}

void TAnnotateView::inputMethodEvent(QInputMethodEvent* Event) {
  // Only committed text is passed on; text still being composed is not shown.
  FOverlay.InputText(Event->commitString());
  Event->accept();
}

QVariant TAnnotateView::inputMethodQuery(Qt::InputMethodQuery Query) const {
  if (Query == Qt::ImEnabled) return true;
  return QWidget::inputMethodQuery(Query);
}
