#include "capture/Area.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "capture/ScreenMap.h"
#include "capture/Screens.h"
#include "capture/Size.h"
#include "lib/Config.h"
#include "lib/Fit.h"
#include "lib/Scale.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "platform/Desktop.h"
#include "platform/Rgb.h"
#include "platform/x11/WindowManager.h"

namespace {

constexpr int kHeadHeight = 25;  // design pixels at 96 dpi, like the parts' widths below
constexpr int kPanelWidth = 60;
constexpr int kSizeLeft = 6;  // the size label's place in its panel
const QColor kHeadColor(64, 0, 0);
// X keeps a window's size in 16 bits; a size from a damaged store is held to that.
constexpr long long kLargestWindow = 32767;

QString sizeText(int Width, int Height) { return QStringLiteral("%1x%2").arg(Width).arg(Height); }

QColor rgb(std::uint32_t Color) {
  using namespace pictaro::platform;
  return QColor(RedOf(Color), GreenOf(Color), BlueOf(Color));
}

Qt::Edges edgesOf(TAreaHit Hit) {
  switch (Hit) {
    case TAreaHit::TopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
    case TAreaHit::Top:
      return Qt::TopEdge;
    case TAreaHit::TopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case TAreaHit::Left:
      return Qt::LeftEdge;
    case TAreaHit::Right:
      return Qt::RightEdge;
    case TAreaHit::BottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case TAreaHit::Bottom:
      return Qt::BottomEdge;
    case TAreaHit::BottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    case TAreaHit::Hole:
      break;
  }
  return {};
}

Qt::CursorShape cursorOf(Qt::Edges Edges) {
  if (Edges == (Qt::TopEdge | Qt::LeftEdge) || Edges == (Qt::BottomEdge | Qt::RightEdge))
    return Qt::SizeFDiagCursor;
  if (Edges == (Qt::TopEdge | Qt::RightEdge) || Edges == (Qt::BottomEdge | Qt::LeftEdge))
    return Qt::SizeBDiagCursor;
  if (Edges == Qt::TopEdge || Edges == Qt::BottomEdge) return Qt::SizeVerCursor;
  if (Edges == Qt::LeftEdge || Edges == Qt::RightEdge) return Qt::SizeHorCursor;
  return Qt::ArrowCursor;
}

}  // namespace

TFrmArea::TFrmArea(TAreaHooks Hooks, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FHooks(std::move(Hooks)) {
  CreateControls();
  TranslateComponents(this, QString());
  FBorderColor = AreaColor;
  // The window manager keeps the hole at 2 x 2 or more while it resizes the frame.
  setMinimumSize(ToLogical(2 * kAreaBorder + kAreaMinHole),
                 kHeadHeight + ToLogical(2 * kAreaBorder + kAreaMinHole));
  LoadPosition();
  LoadCloseIcon();
  FormResize();
}

TFrmArea::~TFrmArea() {
  try {
    SavePosition();
  } catch (const std::exception& error) {
    // The program is ending: there is nobody left to show this to.
    std::fprintf(stderr, "pictaro: the region frame's place was not stored: %s\n", error.what());
  }
}

void TFrmArea::CreateControls() {
  setObjectName(QStringLiteral("FrmArea"));
  setWindowTitle(QStringLiteral("영역지정 - Pictaro"));
  // Tools tell the program's windows apart by it.
  setWindowRole(QStringLiteral("TFrmArea"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  QFont font = this->font();
  font.setPixelSize(12);
  setFont(font);

  PnlHead = new QWidget(this);
  PnlHead->setAutoFillBackground(true);
  QPalette head = PnlHead->palette();
  head.setColor(QPalette::Window, kHeadColor);
  PnlHead->setPalette(head);
  PnlHead->setGeometry(0, 0, kHeadHeight * 20, kHeadHeight);
  PnlSize = new QWidget(PnlHead);
  PnlRec = new QWidget(PnlHead);
  PnlClose = new QWidget(PnlHead);

  LblSize = new QLabel(QStringLiteral("1024x768"), PnlSize);
  LblSize->setGeometry(kSizeLeft, 5, kPanelWidth - kSizeLeft, 15);
  LblSize->setStyleSheet(QStringLiteral("color: white;"));
  LvlRecTime = new QLabel(QStringLiteral("[REC] 00:00:00"), PnlRec);
  LvlRecTime->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  LvlRecTime->setStyleSheet(QStringLiteral("color: maroon;"));
  BtnClose = new QLabel(PnlClose);
  BtnClose->setGeometry(40, 4, 16, 16);
  BtnClose->setCursor(Qt::PointingHandCursor);

  PopSize = new QMenu(this);
  PopSize_1 = PopSize->addAction(QStringLiteral("320x240"));
  PopSize_2 = PopSize->addAction(QStringLiteral("640x480"));
  PopSize_3 = PopSize->addAction(QStringLiteral("720x480"));
  PopSizeLine = PopSize->addSeparator();
  PopConfig = PopSize->addAction(QStringLiteral("설정하기"));
  PopClose = PopSize->addAction(QStringLiteral("감추기"));
  connect(PopSize_1, &QAction::triggered, this, pictaro::UserSlot([this] { PopSizeClick(1); }));
  connect(PopSize_2, &QAction::triggered, this, pictaro::UserSlot([this] { PopSizeClick(2); }));
  connect(PopSize_3, &QAction::triggered, this, pictaro::UserSlot([this] { PopSizeClick(3); }));
  connect(PopConfig, &QAction::triggered, this, pictaro::UserSlot([this] { PopConfigClick(); }));
  connect(PopClose, &QAction::triggered, this, pictaro::UserSlot([this] { PopCloseClick(); }));

  // The head drags the frame and offers the size menu; the close icon only closes.
  for (QWidget* part : {PnlHead, PnlSize, PnlRec, PnlClose, static_cast<QWidget*>(LblSize),
                        static_cast<QWidget*>(LvlRecTime)}) {
    part->installEventFilter(this);
    part->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(part, &QWidget::customContextMenuRequested, this,
            [this] { PopSize->popup(QCursor::pos()); });
  }
  BtnClose->installEventFilter(this);

  TmrColor = new QTimer(this);
  TmrColor->setInterval(100);
  connect(TmrColor, &QTimer::timeout, this,
          pictaro::TimerSlot([this] { TmrColorTimer(); }, [this] { TmrColor->stop(); }));
}

int TFrmArea::ToPhysical(int Logical) const { return qRound(Logical * devicePixelRatioF()); }

int TFrmArea::ToLogical(int Physical) const { return qRound(Physical / devicePixelRatioF()); }

int TFrmArea::HeadHeight() const { return ToPhysical(kHeadHeight); }

TRect TFrmArea::PhysicalGeometry() const {
  const QRect window = geometry();
  return LogicalRectToPhysical(Screens(), window.x(), window.y(), window.width(), window.height());
}

TRect TFrmArea::GetRect() const {
  // What a capture takes is where the X server shows the hole: after a move or resize by
  // the window manager on a scaled screen the window can lie between two of Qt's logical
  // pixels, which Qt's own geometry rounds away.
  TRect window = PhysicalGeometry();
  if (testAttribute(Qt::WA_WState_Created) && isVisible()) {
    const auto id = static_cast<std::uint32_t>(winId());
    const auto box =
        FHooks.Desktop ? FHooks.Desktop->windowGeometry(id) : pictaro::platform::windowGeometry(id);
    if (box) window = {box->x, box->y, box->x + box->width, box->y + box->height};
  }
  return AreaHole(window.Left, window.Top, window.Width(), window.Height(), HeadHeight());
}

void TFrmArea::ResizeWindow(int Width, int Height) {
  AreaCanResize(Width, Height, HeadHeight());
  resize(ToLogical(Width), ToLogical(Height));
  // A hidden window hears of its new size only when shown; the label and the shape
  // follow now.
  FormResize();
}

void TFrmArea::SetSize(int AWidth, int AHeight, int SizeNo) {
  const auto window = [](long long Size) {
    return static_cast<int>(std::min(Size, kLargestWindow));
  };
  ResizeWindow(window(AWidth + 2LL * kAreaBorder),
               window(AHeight + 2LL * kAreaBorder + HeadHeight()));
  QAction* const entries[] = {PopSize_1, PopSize_2, PopSize_3};
  if (SizeNo >= 1 && SizeNo <= 3) entries[SizeNo - 1]->setText(sizeText(AWidth, AHeight));
}

void TFrmArea::SetMove(int ALeft, int ATop) {
  const TScreenPoint at = PhysicalToLogical(Screens(), ALeft, ATop);
  move(at.X, at.Y);
}

void TFrmArea::FormResize() {
  const int w = width();
  const int h = height();
  const int physicalWidth = ToPhysical(w);
  const int head = HeadHeight();
  LblSize->setText(
      sizeText(physicalWidth - 2 * kAreaBorder, ToPhysical(h) - head - 2 * kAreaBorder));
  // A size of four digits each way needs more than the panel's first width.
  const int sizeWidth = std::max(kPanelWidth, kSizeLeft + TextWidth(LblSize));
  PnlHead->setGeometry(0, 0, w, kHeadHeight);
  PnlSize->setGeometry(0, 0, sizeWidth, kHeadHeight);
  LblSize->setGeometry(kSizeLeft, 5, sizeWidth - kSizeLeft, 15);
  PnlClose->setGeometry(w - kPanelWidth, 0, kPanelWidth, kHeadHeight);
  PnlRec->setGeometry(sizeWidth, 0, std::max(0, w - sizeWidth - kPanelWidth), kHeadHeight);
  // Full width, so that the centred time stays centred.
  LvlRecTime->setGeometry(0, 5, PnlRec->width(), 15);
  const TAreaHeadParts parts = AreaHeadParts(physicalWidth);
  PnlRec->setVisible(parts.Rec);
  PnlClose->setVisible(parts.Close);
  LblSize->setVisible(parts.Size);

  // The window is the frame alone: the hole is cut out of its shape, so what lies under
  // it shows and takes the mouse.
  const int border = ToLogical(kAreaBorder);
  setMask(QRegion(rect()) -
          QRegion(border, kHeadHeight + border, w - 2 * border, h - kHeadHeight - 2 * border));
}

void TFrmArea::LoadPosition() {
  {
    const TConfig config(kConfigPath);
    SetSize(config.ReadInteger(QStringLiteral("width"), 480),
            config.ReadInteger(QStringLiteral("height"), 360), 0);
    const TAreaPlace centred = CentredPlace();
    SetMove(config.ReadInteger(QStringLiteral("Left"), centred.Left),
            config.ReadInteger(QStringLiteral("Top"), centred.Top));
    QAction* const entries[] = {PopSize_1, PopSize_2, PopSize_3};
    for (int n = 1; n <= 3; ++n) {
      const TAreaSize& size = kAreaCustomSizes[n - 1];
      entries[n - 1]->setText(
          sizeText(config.ReadInteger(QStringLiteral("width_%1").arg(n), size.Width),
                   config.ReadInteger(QStringLiteral("height_%1").arg(n), size.Height)));
    }
  }
  // A monitor that has gone takes the frame's stored place with it.
  const TRect window = PhysicalGeometry();
  if (!IsOnScreen(Monitors(), window.Left, window.Top)) {
    SetSize(480, 360, 0);
    const TAreaPlace centred = CentredPlace();
    SetMove(centred.Left, centred.Top);
  }
  if (FHooks.Area && FHooks.Area() == 1) show();
}

std::vector<pictaro::platform::DisplayScreen> TFrmArea::DesktopScreens() const {
  return FHooks.Desktop ? FHooks.Desktop->screens() : pictaro::platform::toolkitScreens();
}

std::vector<TScreenScale> TFrmArea::Screens() const { return ScreenScales(DesktopScreens()); }

std::vector<TRect> TFrmArea::Monitors() const {
  std::vector<TRect> monitors;
  for (const TScreenScale& screen : Screens()) monitors.push_back(screen.Native);
  return monitors;
}

TAreaPlace TFrmArea::CentredPlace() const {
  const auto screens = DesktopScreens();
  pictaro::platform::ScreenBox box;
  if (!screens.empty()) box = screens.front().box;
  for (const auto& screen : screens)
    if (screen.primary) box = screen.box;
  // The primary screen need not lie at (0, 0); its area keeps the native origin.
  const TAreaPlace centred =
      AreaCentred(box.width, box.height, ToPhysical(width()), ToPhysical(height()));
  return {box.x + centred.Left, box.y + centred.Top};
}

Qt::Edges TFrmArea::EdgesAt(const QPoint& At) const {
  return edgesOf(AreaHitTest(ToPhysical(At.x()), ToPhysical(At.y()), ToPhysical(width()),
                             ToPhysical(height()), HeadHeight()));
}

void TFrmArea::SavePosition() {
  TConfig config(kConfigPath);
  const TRect window = PhysicalGeometry();
  const TRect hole = GetRect();
  config.WriteInteger(QStringLiteral("width"), hole.Width());
  config.WriteInteger(QStringLiteral("height"), hole.Height());
  config.WriteInteger(QStringLiteral("left"), window.Left);
  config.WriteInteger(QStringLiteral("top"), window.Top);
}

void TFrmArea::LoadCloseIcon() {
  // Drawn at the screen's own pixel size, so it stays sharp at any scale.
  const qreal scale = devicePixelRatioF();
  const int size = ScaleValueBy(16, scale);
  QPixmap icon(size, size);
  icon.fill(Qt::transparent);
  {
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, std::max(1.5, size / 8.0), Qt::SolidLine, Qt::RoundCap));
    const qreal inset = size * 0.25;
    painter.drawLine(QPointF(inset, inset), QPointF(size - inset, size - inset));
    painter.drawLine(QPointF(size - inset, inset), QPointF(inset, size - inset));
  }
  icon.setDevicePixelRatio(scale);
  BtnClose->setPixmap(icon);
}

bool TFrmArea::event(QEvent* Event) {
  const bool result = QWidget::event(Event);
  // On a screen of another scale the head is laid out anew by Qt; the icon is drawn anew
  // at its new size.
  if (Event->type() == QEvent::ScreenChangeInternal) {
    LoadCloseIcon();
    FormResize();
  }
  return result;
}

void TFrmArea::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  TmrColor->start();
}

void TFrmArea::closeEvent(QCloseEvent* Event) {
  // A close the window manager asks for is Alt+F4 or its own close command: the frame
  // closes only through its icon, its menu or another capture area.
  if (Event->spontaneous()) {
    Event->ignore();
    return;
  }
  TmrColor->stop();
  if (Recording() && FHooks.RecordStop) FHooks.RecordStop();
  Event->accept();
}

void TFrmArea::TmrColorTimer() {
  FBorderColor = DarkenColor(AreaColor, AreaPulse.Tick());
  update(QRect(0, kHeadHeight, width(), height() - kHeadHeight));
}

void TFrmArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect back(0, kHeadHeight, width(), height() - kHeadHeight);
  painter.fillRect(back, rgb(FBorderColor));
  // The outline keeps the base colour while the rest of the border pulses.
  painter.setPen(QPen(rgb(AreaColor), 0));
  painter.drawRect(back.adjusted(0, 0, -1, -1));
}

void TFrmArea::keyPressEvent(QKeyEvent* Event) {
  const Qt::KeyboardModifiers modifiers = Event->modifiers();
  if (Event->key() == Qt::Key_F4 && modifiers.testFlag(Qt::AltModifier)) {
    Event->accept();
    return;
  }
  TAreaKey key;
  switch (Event->key()) {
    case Qt::Key_Up:
      key = TAreaKey::Up;
      break;
    case Qt::Key_Down:
      key = TAreaKey::Down;
      break;
    case Qt::Key_Left:
      key = TAreaKey::Left;
      break;
    case Qt::Key_Right:
      key = TAreaKey::Right;
      break;
    default:
      QWidget::keyPressEvent(Event);
      return;
  }
  const TAreaKeyMove move = AreaKeyMove(key, modifiers.testFlag(Qt::ShiftModifier),
                                        modifiers.testFlag(Qt::ControlModifier));
  if (move.Width || move.Height) {
    ResizeBy(move.Width, move.Height);
  } else {
    const TRect window = PhysicalGeometry();
    SetMove(window.Left + move.Left, window.Top + move.Top);
  }
  Event->accept();
}

void TFrmArea::ResizeBy(int Width, int Height) {
  ResizeWindow(ToPhysical(width()) + Width, ToPhysical(height()) + Height);
}

void TFrmArea::mousePressEvent(QMouseEvent* Event) {
  // Only the border reaches here: the head's parts have their own handling and the hole
  // is not part of the window. While recording the border does not resize.
  if (Event->button() != Qt::LeftButton || Recording()) return;
  if (const Qt::Edges edges = EdgesAt(Event->position().toPoint())) BeginDrag(Event, edges);
}

void TFrmArea::mouseMoveEvent(QMouseEvent* Event) {
  if (FDrag == TDrag::Manual) {
    FollowDrag(Event->globalPosition().toPoint());
    return;
  }
  setCursor(cursorOf(Recording() ? Qt::Edges() : EdgesAt(Event->position().toPoint())));
}

void TFrmArea::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  if (FDrag == TDrag::Manual) FollowDrag(Event->globalPosition().toPoint());
  // The release came here, so the window manager had not yet taken the pointer.
  if (FDrag == TDrag::System) pictaro::platform::cancelMoveResize(winId());
  FDrag = TDrag::None;
}

void TFrmArea::BeginDrag(QMouseEvent* Event, Qt::Edges Edges) {
  FDragEdges = Edges;
  FDragStart = Event->globalPosition().toPoint();
  FDragGeometry = geometry();
  QWindow* window = windowHandle();
  const bool system =
      window && (Edges ? window->startSystemResize(Edges) : window->startSystemMove());
  FDrag = system ? TDrag::System : TDrag::Manual;
}

void TFrmArea::FollowDrag(const QPoint& Global) {
  const QPoint delta = Global - FDragStart;
  QRect target = FDragGeometry;
  if (!FDragEdges) {
    move(FDragGeometry.topLeft() + delta);
    return;
  }
  if (FDragEdges & Qt::LeftEdge) target.setLeft(target.left() + delta.x());
  if (FDragEdges & Qt::RightEdge) target.setRight(target.right() + delta.x());
  if (FDragEdges & Qt::TopEdge) target.setTop(target.top() + delta.y());
  if (FDragEdges & Qt::BottomEdge) target.setBottom(target.bottom() + delta.y());
  int w = ToPhysical(target.width());
  int h = ToPhysical(target.height());
  AreaCanResize(w, h, HeadHeight());
  // Raised to the smallest size, the dragged edge stops; the opposite one stays.
  if (FDragEdges & Qt::LeftEdge) target.setLeft(FDragGeometry.right() + 1 - ToLogical(w));
  if (FDragEdges & Qt::TopEdge) target.setTop(FDragGeometry.bottom() + 1 - ToLogical(h));
  target.setSize(QSize(ToLogical(w), ToLogical(h)));
  setGeometry(target);
}

bool TFrmArea::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return QWidget::eventFilter(Watched, Event);
  auto* mouse = static_cast<QMouseEvent*>(Event);
  if (Watched == BtnClose) {
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
        BtnClose->rect().contains(mouse->position().toPoint()))
      pictaro::RunUserAction([this] { BtnCloseClick(); });
    // The icon closes; it never starts a drag of the panel it sits on.
    return true;
  }
  // The head drags the frame, during a recording too.
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    BeginDrag(mouse, {});
    return true;
  }
  if (type == QEvent::MouseMove && FDrag == TDrag::Manual) {
    FollowDrag(mouse->globalPosition().toPoint());
    return true;
  }
  if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    mouseReleaseEvent(mouse);
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TFrmArea::BtnCloseClick() {
  if (FHooks.Dismissed) FHooks.Dismissed();
  close();
}

void TFrmArea::PopSizeClick(int SizeNo) {
  // What the sizes dialog's fields hold now, applied or not.
  if (!FSizes) return;
  const auto [width, height] = FSizes->Size(SizeNo);
  SetSize(width, height, 0);
}

void TFrmArea::PopConfigClick() {
  if (!FSizes) return;
  FSizes->show();
  FSizes->raise();
  FSizes->activateWindow();
}

void TFrmArea::PopCloseClick() { close(); }

void TFrmArea::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize();
}
