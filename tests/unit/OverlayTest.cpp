// The overlay as the user drives it, without its windows: what it writes when ended in the
// middle of a drag, and how the text tool takes keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QToolButton>
#include <memory>
#include <string>

#include "annotate/Overlay.h"
#include "annotate/Render.h"

namespace {

std::shared_ptr<const QImage> frozen() {
  auto image = std::make_shared<QImage>(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x)
      image->setPixel(x, y, qRgb(x * 7 & 0xFF, y * 5 & 0xFF, (x + y) & 0xFF));
  return image;
}

std::unique_ptr<TFrmAnnotate> overlay(const QString& SavedAs = QStringLiteral("/tmp/x.png")) {
  TOverlayHooks hooks;
  hooks.AskFileName = [SavedAs] { return SavedAs; };
  auto made = std::make_unique<TFrmAnnotate>(frozen(), QPoint(0, 0), std::vector<TScreenScale>{},
                                             std::move(hooks));
  // The selection: a drag over most of the picture.
  made->Press({20, 20}, Qt::LeftButton);
  made->MoveTo({200, 150});
  made->MoveTo({380, 280});
  made->Release({380, 280}, Qt::LeftButton);
  return made;
}

// The file as the controller draws it from what the overlay hands over.
QImage written(const TFrmAnnotate& Overlay) {
  return RenderSelection(Overlay.Picture(), Overlay.Result().Marks, Overlay.Result().Selection);
}

bool sameImage(const QImage& A, const QImage& B) {
  return A.size() == B.size() &&
         A.convertToFormat(QImage::Format_RGB32) == B.convertToFormat(QImage::Format_RGB32);
}

struct TEnd {
  const char* Name;
  int Key;
  Qt::KeyboardModifiers Modifiers;
  TOverlayResult::TEnd End;
};
const TEnd kEnds[] = {{"Enter", Qt::Key_Return, Qt::NoModifier, TOverlayResult::Finished},
                      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, TOverlayResult::Copied},
                      {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, TOverlayResult::Saved}};

// A key that ends the overlay while the button is still held writes the mark as the screen
// shows it at that moment: drawn as far as the pointer went, or moved to where it is.
TEST(Overlay, EndedWhileAMarkIsDrawnOrMovedWritesWhatTheScreenShows) {
  const TMarkKind dragged[] = {TMarkKind::Arrow,    TMarkKind::Line, TMarkKind::Rectangle,
                               TMarkKind::Ellipse,  TMarkKind::Pen,  TMarkKind::Marker,
                               TMarkKind::Pixelate, TMarkKind::Solid};
  for (const TEnd& end : kEnds) {
    for (const TMarkKind kind : dragged) {
      const auto annotate = overlay();
      annotate->SetTool(kind);
      annotate->Press({60, 60}, Qt::LeftButton);
      annotate->MoveTo({120, 90});
      annotate->MoveTo({200, 170});
      const QImage shown = annotate->Shown().copy(annotate->Selection());
      ASSERT_FALSE(sameImage(shown, frozen()->copy(annotate->Selection())))
          << "the mark shows while dragged";
      annotate->Key(end.Key, end.Modifiers, {});
      ASSERT_EQ(annotate->Result().End, end.End) << end.Name;
      EXPECT_TRUE(sameImage(written(*annotate), shown))
          << end.Name << " while drawing mark kind " << static_cast<int>(kind);
    }

    // A rectangle taken with the pointer tool and held 100 pixels to the right.
    const auto annotate = overlay();
    annotate->SetTool(TMarkKind::Rectangle);
    annotate->Press({60, 60}, Qt::LeftButton);
    annotate->MoveTo({140, 120});
    annotate->Release({140, 120}, Qt::LeftButton);
    annotate->SetTool(std::nullopt);
    annotate->Press({60, 90}, Qt::LeftButton);
    annotate->MoveTo({110, 90});
    annotate->MoveTo({160, 90});
    const QImage shown = annotate->Shown().copy(annotate->Selection());
    annotate->Key(end.Key, end.Modifiers, {});
    ASSERT_EQ(annotate->Result().End, end.End) << end.Name;
    ASSERT_EQ(annotate->Result().Marks.size(), 1u);
    EXPECT_EQ(annotate->Result().Marks[0].Points.front(), QPoint(160, 60)) << end.Name;
    EXPECT_TRUE(sameImage(written(*annotate), shown)) << end.Name << " while moving a mark";
  }
}

// Moving a box that a pixelated area partly covers changes whole blocks of it: the screen
// shows them whole, as the file holds them.
TEST(Overlay, BlocksOverAMovedMarkShowAsTheFileHoldsThem) {
  const auto annotate = overlay();
  annotate->SetTool(TMarkKind::Solid);
  annotate->Press({100, 100}, Qt::LeftButton);
  annotate->MoveTo({200, 200});
  annotate->Release({200, 200}, Qt::LeftButton);
  annotate->SetTool(TMarkKind::Pixelate);
  annotate->Press({150, 80}, Qt::LeftButton);
  annotate->MoveTo({300, 250});
  annotate->Release({300, 250}, Qt::LeftButton);
  annotate->SetTool(std::nullopt);
  // The box, where the blocks leave it bare.
  annotate->Press({120, 150}, Qt::LeftButton);
  annotate->MoveTo({130, 155});
  annotate->MoveTo({145, 162});
  const QImage dragged = annotate->Shown().copy(annotate->Selection());
  annotate->Release({145, 162}, Qt::LeftButton);
  const QImage shown = annotate->Shown().copy(annotate->Selection());
  EXPECT_TRUE(sameImage(shown, dragged));
  annotate->Key(Qt::Key_Return, Qt::NoModifier, {});
  ASSERT_EQ(annotate->Result().Marks.size(), 2u);
  EXPECT_EQ(annotate->Result().Marks[0].Points.front(), QPoint(125, 112)) << "the box moved";
  EXPECT_TRUE(sameImage(written(*annotate), shown));
}

TEST(Overlay, TextToolErasesWholeCharactersKeepsALimitAndEscapeDropsTheText) {
  const auto annotate = overlay();
  annotate->SetTool(TMarkKind::Text);
  annotate->Press({50, 50}, Qt::LeftButton);
  annotate->Release({50, 50}, Qt::LeftButton);
  const QString family = QString::fromUtf8(
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80"
      "\x8D\xF0\x9F\x91\xA7");                                  // man, ZWJ, woman, ZWJ, girl
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one surrogate pair
  const QString accented = QStringLiteral("e\u0301");           // e and a combining acute
  const QString flag =
      QString::fromUtf8("\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7");  // two regional letters
  // Typed as keys and as an input method's commit.
  annotate->Key(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  annotate->Key(0, Qt::NoModifier, smile);
  annotate->InputText(family + accented + flag);
  ASSERT_NE(annotate->Drawing(), nullptr);
  EXPECT_EQ(annotate->Drawing()->Text, QStringLiteral("a") + smile + family + accented + flag);
  for (const QString& left :
       {QStringLiteral("a") + smile + family + accented, QStringLiteral("a") + smile + family,
        QStringLiteral("a") + smile, QStringLiteral("a"), QString(), QString()}) {
    annotate->Key(Qt::Key_Backspace, Qt::NoModifier, {});
    EXPECT_EQ(annotate->Drawing()->Text.toStdString(), left.toStdString());
  }

  // A long paste stops at the limit, never inside a character.
  const QString many = QStringLiteral("x").repeated(kMarkTextLimit - 1) + smile + smile;
  annotate->InputText(many);
  EXPECT_EQ(annotate->Drawing()->Text, QStringLiteral("x").repeated(kMarkTextLimit - 1));
  annotate->Key(0, Qt::NoModifier, QStringLiteral("y"));
  annotate->Key(0, Qt::NoModifier, QStringLiteral("z"));
  EXPECT_EQ(annotate->Drawing()->Text.size(), kMarkTextLimit);
  EXPECT_TRUE(annotate->Drawing()->Text.endsWith(QLatin1Char('y')));

  // Esc drops the text being typed and leaves the overlay open; the next one closes it.
  annotate->Key(Qt::Key_Escape, Qt::NoModifier, {});
  EXPECT_EQ(annotate->Drawing(), nullptr);
  EXPECT_TRUE(annotate->Marks().Empty());
  EXPECT_TRUE(sameImage(annotate->Shown(), *frozen())) << "the dropped text is gone";
  annotate->Key(Qt::Key_Escape, Qt::NoModifier, {});
  EXPECT_EQ(annotate->Result().End, TOverlayResult::Cancelled);

  // Enter keeps a text, and the overlay stays open for the next.
  const auto kept = overlay();
  kept->SetTool(TMarkKind::Text);
  kept->Press({50, 50}, Qt::LeftButton);
  kept->InputText(QStringLiteral("kept"));
  kept->Key(Qt::Key_Return, Qt::NoModifier, {});
  EXPECT_EQ(kept->Drawing(), nullptr);
  ASSERT_EQ(kept->Marks().Items().size(), 1u);
  EXPECT_EQ(kept->Marks().Items()[0].Text, QStringLiteral("kept"));
  kept->Key(Qt::Key_Return, Qt::NoModifier, {});
  EXPECT_EQ(kept->Result().End, TOverlayResult::Finished) << "the next Enter ends the overlay";
}

// Every button of the bar shows a picture of its own, drawn whatever fonts there are: a
// glyph no installed font holds shows as the same empty box on every button.
TEST(Overlay, EveryBarButtonShowsAPictureOfItsOwnAndNoMissingGlyphBox) {
  TOverlayHooks hooks;
  TFrmAnnotate annotate(frozen(), QPoint(0, 0), {}, std::move(hooks));
  annotate.Show();
  annotate.Press({20, 20}, Qt::LeftButton);
  annotate.MoveTo({300, 200});
  annotate.Release({300, 200}, Qt::LeftButton);
  QWidget* bar = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (!bar) bar = window->findChild<QWidget*>(QStringLiteral("BarAnnotate"));
  ASSERT_NE(bar, nullptr);
  const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
  ASSERT_GE(buttons.size(), 19);

  // A button as the bar's are, showing a character no font has.
  QToolButton missing(bar);
  missing.setAutoRaise(true);
  missing.setText(QString(QChar(0x0378)));
  std::vector<QImage> faces;
  for (QToolButton* button : buttons) {
    if (button->objectName() == QLatin1String("BtnWidth")) continue;  // a figure, in any font
    const QString name = button->objectName() + QLatin1Char(' ') + button->toolTip();
    missing.setCheckable(button->isCheckable());
    missing.setChecked(button->isChecked());
    missing.setFixedSize(button->size());
    const QImage face = button->grab().toImage();
    EXPECT_NE(face, missing.grab().toImage()) << name.toStdString() << " shows an empty box";
    for (const QImage& other : faces)
      EXPECT_NE(face, other) << name.toStdString() << " looks like another button";
    faces.push_back(face);
  }
}

}  // namespace
