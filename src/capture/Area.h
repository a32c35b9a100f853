#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/AreaGeometry.h"
#include "capture/Rect.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class TFrmSize;
struct TScreenScale;
namespace pictaro::platform {
class Desktop;
struct DisplayScreen;
}  // namespace pictaro::platform

// What the region frame needs of the main window, handed over when it is made; an unset
// one does nothing (and answers 0 or false).
struct TAreaHooks {
  // The capture area chosen now: the frame shows at start when it is the region.
  std::function<int()> Area;
  // Whether a recording runs now, and stopping it: a recording of the region ends with
  // the frame.
  std::function<bool()> Recording;
  std::function<void()> RecordStop;
  // The user closed the frame with its close icon: no capture area is chosen any more.
  std::function<void()> Dismissed;
  // Where the frame finds the screens and its own window's place; unset, it asks Qt and
  // the X server itself.
  pictaro::platform::Desktop* Desktop = nullptr;
};

// The region frame: a borderless, always-on-top picture frame whose hole is the capture
// rectangle. Everything in the hole stays visible and takes the mouse, because the
// window's shape leaves it out. The head bar drags the frame, the border resizes it, the
// arrow keys do both; its size and place are kept across starts.
class TFrmArea : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmArea(TAreaHooks Hooks = {}, QWidget* parent = nullptr);
  ~TFrmArea() override;  // stores the size and place

  // The dialog of the three custom sizes, which the size menu opens and reads; none
  // until it is made.
  void SetSizeDialog(TFrmSize* Sizes) { FSizes = Sizes; }

  // The hole in physical screen pixels.
  TRect GetRect() const;
  // Makes the hole AWidth x AHeight physical pixels; SizeNo 1 to 3 also renames that
  // size entry of the menu, any other leaves the captions alone.
  void SetSize(int AWidth, int AHeight, int SizeNo);
  // Moves the window's top-left corner to the physical screen point.
  void SetMove(int ALeft, int ATop);

  QWidget* PnlHead;
  QWidget* PnlSize;
  QWidget* PnlRec;
  QWidget* PnlClose;
  QLabel* BtnClose;
  QLabel* LblSize;
  QLabel* LvlRecTime;
  QMenu* PopSize;
  QAction* PopSize_1;
  QAction* PopSize_2;
  QAction* PopSize_3;
  QAction* PopSizeLine;
  QAction* PopConfig;
  QAction* PopClose;
  QTimer* TmrColor;

  // The border's base colour (0x00RRGGBB) and where its pulse stands.
  std::uint32_t AreaColor = 0xFF0000;
  TAreaPulse AreaPulse;

 protected:
  void showEvent(QShowEvent* Event) override;         // starts the border's pulse
  void closeEvent(QCloseEvent* Event) override;       // only the program's own closes
  void resizeEvent(QResizeEvent* Event) override;     // lays out the head, cuts the hole
  void keyPressEvent(QKeyEvent* Event) override;      // the arrow keys move and size
  void mousePressEvent(QMouseEvent* Event) override;  // the border's resizing
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateControls();
  void FormResize();
  void LoadPosition();
  void SavePosition();
  void LoadCloseIcon();
  void BtnCloseClick();
  void PopSizeClick(int SizeNo);
  void PopConfigClick();
  void PopCloseClick();
  void TmrColorTimer();

  // The window on the screen in physical pixels, by the screen it lies on.
  TRect PhysicalGeometry() const;
  // Lengths: physical pixels of the screen against Qt's logical ones of this window.
  int ToPhysical(int Logical) const;
  int ToLogical(int Physical) const;
  int HeadHeight() const;  // physical
  // Resizes the window to a physical size, raised to the smallest the hole allows.
  void ResizeWindow(int Width, int Height);
  void ResizeBy(int Width, int Height);
  // The screens as the desktop has them now, and their full areas in physical pixels.
  std::vector<pictaro::platform::DisplayScreen> DesktopScreens() const;
  std::vector<TScreenScale> Screens() const;
  std::vector<TRect> Monitors() const;
  // Where the window, as large as it is now, sits centred on the primary screen.
  TAreaPlace CentredPlace() const;
  // The border cell under a point of the window: the edges it resizes, none for the hole.
  Qt::Edges EdgesAt(const QPoint& At) const;
  // A press on the head (no edges) or the border (its edges) starts a drag.
  void BeginDrag(QMouseEvent* Event, Qt::Edges Edges);
  // Follows a drag of the program's own to the pointer's global position.
  void FollowDrag(const QPoint& Global);
  bool event(QEvent* Event) override;
  bool Recording() const { return FHooks.Recording && FHooks.Recording(); }

  // A drag goes to the window manager, or where there is none the program follows it
  // itself.
  enum class TDrag : std::uint8_t { None, System, Manual };
  TDrag FDrag = TDrag::None;
  Qt::Edges FDragEdges;
  QPoint FDragStart;
  QRect FDragGeometry;
  std::uint32_t FBorderColor = 0xFF0000;
  TAreaHooks FHooks;
  TFrmSize* FSizes = nullptr;
};
