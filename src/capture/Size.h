#pragma once

#include <QSpinBox>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>

class QGroupBox;
class QLabel;
class QPushButton;

// A number field that takes any number the user types and brings it into its range when
// the focus leaves it, instead of refusing the keys that would leave the range.
class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  TSpinEdit(int Min, int Max, QWidget* Parent);
  // The field's text as a number in range; the minimum when it is not a number.
  int Value() const;

 protected:
  QValidator::State validate(QString& Input, int& Pos) const override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
};

// The dialog for the region frame's three custom sizes.
class TFrmSize : public QWidget {
  Q_OBJECT
 public:
  // Apply puts a size (width, height, its number) on the region frame.
  using TApply = std::function<void(int Width, int Height, int SizeNo)>;
  explicit TFrmSize(TApply Apply = {}, QWidget* parent = nullptr);
  ~TFrmSize() override;

  // Width and height that size SizeNo (1 to 3) holds in the dialog now, applied or not.
  std::pair<int, int> Size(int SizeNo) const;
  // Sizes the labels, buttons and the dialog to their texts in the current language.
  void FitTexts();

  QGroupBox* GrpConfig_1;
  QGroupBox* GrpConfig_2;
  QGroupBox* GrpConfig_3;
  TSpinEdit* EditWidth_1;
  TSpinEdit* EditWidth_2;
  TSpinEdit* EditWidth_3;
  TSpinEdit* EditHeight_1;
  TSpinEdit* EditHeight_2;
  TSpinEdit* EditHeight_3;
  QPushButton* BtnApply_1;
  QPushButton* BtnApply_2;
  QPushButton* BtnApply_3;

 private:
  // The six fields, the values that keep them and what a first start shows.
  struct TSizeField {
    const char* Name;
    TSpinEdit* Edit;
    int Default;
  };
  std::array<TSizeField, 6> Fields() const;
  void LoadSizes();
  void SaveSizes();
  void BtnApplyClick(int SizeNo);

  // Each group's row, left to right: width label and field, height label and field, button.
  std::array<std::array<QWidget*, 5>, 3> FRows{};
  TApply FApply;
};
