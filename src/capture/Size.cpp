/*
 * Builds the custom-size dialog: three groups, each holding a width field, a height field and an
 * apply button. The number fields accept out-of-range digits while typing and bring them to the
 * nearest value from 64 to 9999 on Enter or when the focus leaves. The constructor places the rows
 * at fixed positions, translates them, widens them to fit their texts, then loads the six stored
 * values. An apply hands the row's current size and number to the callback, then writes all six
 * fields back to the store.
 */
#include "capture/Size.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "capture/Area.h"
#include "capture/AreaGeometry.h"
#include "lib/Config.h"
#include "lib/Fit.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"

namespace {

// This is the range of every width and height field; text that is empty or not a number reads as
// 64.
constexpr int kMinSize = 64;
constexpr int kMaxSize = 9999;
// The dialog's size as laid out for its Korean texts.
constexpr int kWidth = 387;
constexpr int kHeight = 250;

}  // namespace

TSpinEdit::TSpinEdit(int Min, int Max, QWidget* Parent) : QSpinBox(Parent) {
  setRange(Min, Max);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State TSpinEdit::validate(QString& Input, int& Pos) const {
  const QValidator::State state = QSpinBox::validate(Input, Pos);
  if (state != QValidator::Invalid) return state;
  // Digits beyond the range are kept for now; leaving the field corrects them.
  bool number = false;
  // Text that parses as a 64-bit integer, such as 12345 against the maximum 9999, is Intermediate,
  // so the key is kept; any other text is refused.
  Input.trimmed().toLongLong(&number);
  return number ? QValidator::Intermediate : QValidator::Invalid;
}

// Qt's own correction would put back the last value in range instead of the nearest
// one, so the field is brought into range here first.
void TSpinEdit::focusOutEvent(QFocusEvent* Event) {
  setValue(Value());
  QSpinBox::focusOutEvent(Event);
}

void TSpinEdit::keyPressEvent(QKeyEvent* Event) {
  // Enter clamps the text before the spin box handles the key, so 12345 becomes 9999 at once.
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) setValue(Value());
  QSpinBox::keyPressEvent(Event);
}

int TSpinEdit::Value() const {
  bool number = false;
  // toLongLong fails on empty text and on numbers past 64 bits; both give the minimum.
  const qlonglong typed = cleanText().trimmed().toLongLong(&number);
  if (!number) return minimum();
  // The value is clamped in 64 bits before narrowing, so 99999999999 gives 9999 rather than a
  // wrapped int.
  return static_cast<int>(std::clamp<qlonglong>(typed, minimum(), maximum()));
}

TFrmSize::TFrmSize(TApply Apply, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      FApply(std::move(Apply)) {
  setObjectName(QStringLiteral("FrmSize"));
  setWindowTitle(QStringLiteral("영역크기 설정"));
  setWindowRole(QStringLiteral("TFrmSize"));
  QFont font = this->font();
  font.setPixelSize(12);
  setFont(font);
  setFixedSize(kWidth, kHeight);

  // The fields are references to the members, so the loop below fills GrpConfig_n, EditWidth_n and
  // the rest through one table.
  struct Group {
    QGroupBox*& box;
    TSpinEdit*& width;
    TSpinEdit*& height;
    QPushButton*& apply;
    int top;
    int left;
    int applyLeft;
  };
  // The third group sits 2 pixels further right with its button 2 pixels further left, so all
  // three buttons land at dialog x 304.
  const Group groups[] = {
      {GrpConfig_1, EditWidth_1, EditHeight_1, BtnApply_1, 8, 8, 296},
      {GrpConfig_2, EditWidth_2, EditHeight_2, BtnApply_2, 87, 8, 296},
      {GrpConfig_3, EditWidth_3, EditHeight_3, BtnApply_3, 166, 10, 294},
  };
  // n numbers the groups from 1: it names the widgets, indexes FRows as n - 1, and is captured by
  // value for the click handler.
  int n = 1;
  for (const Group& group : groups) {
    group.box = new QGroupBox(QStringLiteral("사용자 정의 #%1").arg(n), this);
    group.box->setGeometry(group.left, group.top, 369, 73);
    auto* widthLabel = new QLabel(QStringLiteral("넓이 :"), group.box);
    widthLabel->setGeometry(16, 32, 42, 15);
    widthLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    group.width = new TSpinEdit(kMinSize, kMaxSize, group.box);
    group.width->setObjectName(QStringLiteral("EditWidth_%1").arg(n));
    group.width->setGeometry(64, 29, 66, 24);
    auto* heightLabel = new QLabel(QStringLiteral("높이 :"), group.box);
    heightLabel->setGeometry(152, 32, 42, 15);
    heightLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    group.height = new TSpinEdit(kMinSize, kMaxSize, group.box);
    group.height->setObjectName(QStringLiteral("EditHeight_%1").arg(n));
    group.height->setGeometry(200, 29, 66, 24);
    group.apply = new QPushButton(QStringLiteral("적용"), group.box);
    group.apply->setObjectName(QStringLiteral("BtnApply_%1").arg(n));
    group.apply->setGeometry(group.applyLeft, 28, 59, 25);
    // Pressing the button takes the focus first, which brings a typed value into range
    // before the click applies it.
    group.apply->setFocusPolicy(Qt::StrongFocus);
    connect(group.apply, &QPushButton::clicked, this,
            pictaro::UserSlot([this, n] { BtnApplyClick(n); }));
    // FitTexts reads each row in this order: label, field, label, field, button.
    FRows[n - 1] = {widthLabel, group.width, heightLabel, group.height, group.apply};
    ++n;
  }

  // Translation comes before FitTexts, so widths are measured on the translated texts.
  TranslateComponents(this, QString());
  FitTexts();
  LoadSizes();
  // Without a primary screen, the dialog stays where Qt places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

TFrmSize::~TFrmSize() {}

std::pair<int, int> TFrmSize::Size(int SizeNo) const {
  switch (SizeNo) {
    case 1:
      return {EditWidth_1->Value(), EditHeight_1->Value()};
    case 2:
      return {EditWidth_2->Value(), EditHeight_2->Value()};
    default:
      // Any number other than 1 or 2 reads the third group.
      return {EditWidth_3->Value(), EditHeight_3->Value()};
  }
}

void TFrmSize::FitTexts() {
  // The rows keep their order and grow to the right; the groups and the dialog take
  // the widest row, or a group's title, whichever needs more.
  int grown = 0;
  for (const auto& row : FRows)
    grown = std::max(grown, FitRow({row[0], row[1], row[2], row[3], row[4]}));
  for (QGroupBox* box : {GrpConfig_1, GrpConfig_2, GrpConfig_3})
    grown = std::max(grown, TextWidth(box) - DesignGeometry(box).width());
  // For example, rows that grew by 30 give a width of 417, unless the title bar needs more.
  const int width = std::max(kWidth + grown, TitleWidth(this));
  for (QGroupBox* box : {GrpConfig_1, GrpConfig_2, GrpConfig_3}) {
    QRect place = DesignGeometry(box);
    // Each group widens by exactly what the dialog gained over its design width of 387.
    place.setWidth(place.width() + width - kWidth);
    box->setGeometry(place);
  }
  // Only the width follows the texts; the height stays at 250.
  setFixedSize(width, kHeight);
}

std::array<TFrmSize::TSizeField, 6> TFrmSize::Fields() const {
  // In the order the store has always been read and written.
  const auto& sizes = kAreaCustomSizes;
  // The defaults come from kAreaCustomSizes, entry i for group i + 1.
  return {{{"width_1", EditWidth_1, sizes[0].Width},
           {"width_2", EditWidth_2, sizes[1].Width},
           {"width_3", EditWidth_3, sizes[2].Width},
           {"height_1", EditHeight_1, sizes[0].Height},
           {"height_2", EditHeight_2, sizes[1].Height},
           {"height_3", EditHeight_3, sizes[2].Height}}};
}

void TFrmSize::LoadSizes() {
  const TConfig config(kConfigPath);
  for (const TSizeField& field : Fields())
    field.Edit->setValue(config.ReadInteger(QLatin1String(field.Name), field.Default));
}

void TFrmSize::SaveSizes() {
  // All six fields are written, so one apply also stores the edits made in the other groups.
  TConfig config(kConfigPath);
  for (const TSizeField& field : Fields())
    config.WriteInteger(QLatin1String(field.Name), field.Edit->Value());
}

void TFrmSize::BtnApplyClick(int SizeNo) {
  const auto [width, height] = Size(SizeNo);
  // Without a callback the size is still saved.
  if (FApply) FApply(width, height, SizeNo);
  SaveSizes();
}
