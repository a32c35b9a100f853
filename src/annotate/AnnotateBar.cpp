/*
 * Builds the overlay's tool bar: one checkable button for each entry of kAnnotateTools, two
 * buttons whose pop-up menus set the colour and the line width, and buttons for undo, redo, copy,
 * save, finish and cancel. Each button acts only by calling into the TFrmAnnotate it was given.
 * The bar keeps no tool or style of its own, so after the overlay changes either, Refresh must be
 * called to check the matching tool button and show the current colour and width.
 */
#include "annotate/AnnotateBar.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>
#include <cstdint>

#include "annotate/Overlay.h"

// The constructor adds one button per entry in this order, so the order here is the order on the
// bar; the first entry, with no mark kind, is the pointer tool.
const std::array<TAnnotateTool, 11> kAnnotateTools = {{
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

namespace {

// The colours of the colour menu, in menu order. QColor::fromRgb sets alpha to 255 when given a
// QRgb, so the zero top byte does not make them transparent.
const std::array<std::uint32_t, 8> kColors = {0xFF0000, 0xFF8C00, 0xFFD700, 0x00B050,
                                              0x0070FF, 0x8E44AD, 0x000000, 0xFFFFFF};
// The widths of the width menu, in menu order; the chosen number also becomes the width button's
// text in Refresh.
const std::array<int, 7> kWidths = {1, 2, 4, 6, 8, 12, 16};

}  // namespace

// FOverlay is held by reference, so the overlay must outlive the bar.
TAnnotateBar::TAnnotateBar(TFrmAnnotate& Overlay) : QWidget(nullptr), FOverlay(Overlay) {
  setObjectName(QStringLiteral("BarAnnotate"));
  setAutoFillBackground(true);
  setCursor(Qt::ArrowCursor);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(2);
  const QColor ink = palette().color(QPalette::ButtonText);
  // Every button gets its tooltip through the overlay's Text and takes no focus, so a click on the
  // bar leaves the keyboard focus where it was; the colour and width buttons get no icon here,
  // since Refresh sets theirs.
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
  for (const TAnnotateTool& tool : kAnnotateTools) {
    QToolButton* button = add(tool.Icon, tool.Korean, "BtnTool");
    button->setCheckable(true);
    const std::optional<TMarkKind> kind = tool.Kind;
    QObject::connect(button, &QToolButton::clicked, this, [this, kind] { FOverlay.SetTool(kind); });
    // Each button is kept with its kind so that Refresh can check the one matching the overlay's
    // tool.
    FToolButtons.push_back({button, kind});
  }
  FColor = add(std::nullopt, "색상", "BtnColor");
  // InstantPopup opens the menu on press; the menu is the button's child and is deleted with it.
  FColor->setPopupMode(QToolButton::InstantPopup);
  auto* colors = new QMenu(FColor);
  for (const std::uint32_t color : kColors) {
    QPixmap swatch(16, 16);
    swatch.fill(QColor::fromRgb(color));
    QAction* item = colors->addAction(QIcon(swatch), QString());
    QObject::connect(item, &QAction::triggered, this, [this, color] {
      // The entry copies the overlay's whole style and changes only the colour, so the width stays
      // as it was.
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
      // As with colour, only the width is changed in a copy of the current style.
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
  // Save goes through the overlay's key handler as Ctrl+S, so the button and the shortcut take one
  // path.
  QObject::connect(add(TBarIcon::Save, "다른 이름으로 저장 (Ctrl+S)", "BtnSave"),
                   &QToolButton::clicked, this,
                   [this] { FOverlay.Key(Qt::Key_S, Qt::ControlModifier, {}); });
  QObject::connect(add(TBarIcon::Finish, "완료 (Enter)", "BtnFinish"), &QToolButton::clicked, this,
                   [this] { FOverlay.Finish(TOverlayResult::Finished); });
  QObject::connect(add(TBarIcon::Cancel, "취소 (Esc)", "BtnCancel"), &QToolButton::clicked, this,
                   [this] { FOverlay.Finish(TOverlayResult::Cancelled); });
  // Called once so the bar's first look matches the overlay's tool and style.
  Refresh();
}

void TAnnotateBar::Refresh() {
  // An empty kind equals an empty tool, so the pointer button is checked exactly when the overlay
  // has no mark kind chosen.
  for (const auto& [button, kind] : FToolButtons) button->setChecked(kind == FOverlay.Tool());
  const TMarkStyle style = FOverlay.Style();
  QPixmap swatch(16, 16);
  swatch.fill(QColor::fromRgb(style.Color));
  FColor->setIcon(QIcon(swatch));
  FWidth->setText(QString::number(style.Width));
  // Colour and width are disabled while the pointer tool is chosen, as there is then no mark to
  // style.
  const bool styled = FOverlay.Tool().has_value();
  FColor->setEnabled(styled);
  FWidth->setEnabled(styled);
}
