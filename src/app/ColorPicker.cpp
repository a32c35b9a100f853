// The colour picker's card of the main window: the colour under the pointer, live, and
// the list of colours picked with the capture hotkey.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "app/ColorDelegate.h"
#include "app/ColorText.h"
#include "app/Pictaro.h"
#include "app/Shape.h"
#include "capture/Capture.h"
#include "lib/UserAction.h"
#include "output/Clipboard.h"

void TFrmPictaro::CreateColorCard() {
  ShpColor = new TShape(TShape::Square, Qt::white, CardColor);
  ShpColor->setObjectName(QStringLiteral("ShpColor"));
  ShpColor->setGeometry(0, 0, 15, 15);

  QFont courier(QStringLiteral("Courier New"));
  courier.setPixelSize(12);
  // Where Courier New is not installed, another fixed-pitch face keeps the digits aligned.
  courier.setStyleHint(QFont::TypeWriter);
  LblColor = new QLabel(QStringLiteral("FFFFFF"), CardColor);
  LblColor->setObjectName(QStringLiteral("LblColor"));
  LblColor->setGeometry(23, 0, 122, 15);
  LblColor->setFont(courier);

  LstColor = new QListWidget(CardColor);
  LstColor->setObjectName(QStringLiteral("LstColor"));
  LstColor->setGeometry(0, 21, 145, 75);
  LstColor->setFont(courier);
  LstColor->setUniformItemSizes(true);
  LstColor->setItemDelegate(new TColorDelegate(LstColor));

  // Owned by the list, so that translating the main window reaches its entries.
  Pick = new QMenu(LstColor);
  Pick->setObjectName(QStringLiteral("Pick"));
  MnuColorCopy = Pick->addAction(QStringLiteral("복사"));
  MnuColorCopy->setObjectName(QStringLiteral("MnuColorCopy"));
  connect(MnuColorCopy, &QAction::triggered, this,
          pictaro::UserSlot([this] { MnuColorCopyClick(); }));
  MnuColorDelete = Pick->addAction(QStringLiteral("삭제"));
  MnuColorDelete->setObjectName(QStringLiteral("MnuColorDelete"));
  connect(MnuColorDelete, &QAction::triggered, this,
          pictaro::UserSlot([this] { MnuColorDeleteClick(); }));
  LstColor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LstColor, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { Pick->popup(LstColor->viewport()->mapToGlobal(At)); });

  TmrColor = new QTimer(this);
  TmrColor->setObjectName(QStringLiteral("TmrColor"));
  TmrColor->setInterval(100);
  connect(TmrColor, &QTimer::timeout, this,
          pictaro::TimerSlot([this] { TmrColorTimer(); }, [this] { TmrColor->stop(); }));
}

void TFrmPictaro::TmrColorTimer() {
  TCapture& grabber = FSession->Grabber();
  const auto pointer = grabber.CursorPos();
  const auto colour = pointer ? grabber.GetPixel(pointer->x, pointer->y) : std::nullopt;
  if (!colour) {
    // Nothing is shown rather than the last colour, which is no longer under the
    // pointer: a press now is refused instead of recording it.
    LblColor->clear();
    return;
  }
  LblColor->setText(ColorToText(*colour));
  if (const QColor fill = QColor::fromRgb(*colour); fill != ShpColor->Fill())
    ShpColor->SetFill(fill);
}

QString TFrmPictaro::ShownColor(bool Fresh) {
  // The card's text follows the pointer only while the card shows.
  if (Fresh && !TmrColor->isActive()) TmrColorTimer();
  return LblColor->text();
}

void TFrmPictaro::ColorTaken(const QString& Text, bool Picked) {
  if (Picked) {
    LblColor->setText(Text);
    if (const std::optional<std::uint32_t> colour = TextToColor(Text))
      ShpColor->SetFill(QColor::fromRgb(*colour));
  }
  LstColor->insertItem(0, Text);
}

namespace {

QListWidgetItem* selectedEntry(QListWidget* List) {
  const QList<QListWidgetItem*> selected = List->selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

}  // namespace

void TFrmPictaro::MnuColorCopyClick() {
  if (QListWidgetItem* entry = selectedEntry(LstColor)) CopyTextToClipboard(entry->text());
}

void TFrmPictaro::MnuColorDeleteClick() {
  QListWidgetItem* entry = selectedEntry(LstColor);
  if (!entry) return;
  delete entry;
  // No entry is selected afterwards, so a second delete removes nothing.
  LstColor->clearSelection();
}
