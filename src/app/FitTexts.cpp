// The main window laid out for the texts of the current language: the one column of
// controls, on every card, grows to the right together with the window.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>

#include "app/Pictaro.h"
#include "app/Shape.h"
#include "lib/Fit.h"

namespace {

// The window and its column as laid out for the Korean texts.
constexpr int kWindowWidth = 162;
constexpr int kWindowHeight = 191;
constexpr int kColumnWidth = 145;

}  // namespace

void TFrmPictaro::FitTexts() {
  // The column grows by what its most demanding text needs beyond its place; the target
  // list counts at its full width, which it has but while JPEG is chosen.
  int extra = std::max(0, TitleWidth(this) - kWindowWidth);
  for (QWidget* control :
       std::initializer_list<QWidget*>{LblArea, ChkArea, LblSaveTo, BtnOpenDir, LblCopyright})
    extra = std::max(extra, TextWidth(control) - DesignGeometry(control).width());
  extra = std::max(extra, TextWidth(ChkSaveTo) - kColumnWidth);
  FColumnExtra = extra;

  for (QWidget* control :
       std::initializer_list<QWidget*>{LblArea, ChkArea, PnlMain, LblSaveTo, BtnOpenDir, LblColor,
                                       LstColor, PnlRecording, ShpRec, LblCopyright}) {
    QRect place = DesignGeometry(control);
    place.setWidth(place.width() + extra);
    control->setGeometry(place);
  }
  // The recording card's texts stay centred on the wider circle.
  for (QLabel* label : {LblRecording, LvlRecTime}) {
    QRect place = DesignGeometry(label);
    place.setWidth(std::max(place.width(), TextWidth(label)));
    place.moveLeft((PnlRecording->width() - place.width()) / 2);
    label->setGeometry(place);
  }
  const bool jpeg = ChkSaveTo->currentIndex() == 1;
  ChkSaveTo->resize((jpeg ? DesignGeometry(ChkJPG_qual).left() - 6 : kColumnWidth) + extra,
                    ChkSaveTo->height());
  ChkJPG_qual->move(DesignGeometry(ChkJPG_qual).left() + extra, ChkJPG_qual->y());
  // While JPEG is chosen the target list is narrow; its drop-down still shows every item.
  for (QComboBox* list : {ChkArea, ChkSaveTo, ChkJPG_qual}) FitDropDown(list);
  setFixedSize(kWindowWidth + extra, kWindowHeight);
}
