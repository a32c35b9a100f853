// The overlay as the user drives it: what it writes when ended in the middle of a drag, how
// the text tool takes keys, and the mouse, keys and bar reaching its windows as a desktop
// hands them over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <memory>
#include <optional>
#include <string>

#include "annotate/AnnotateBar.h"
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

// The overlay shown in its window, which gets the input as the desktop would hand it over.
struct TShown {
  std::unique_ptr<TFrmAnnotate> Overlay;
  QWidget* View = nullptr;

  void Mouse(QEvent::Type Type, const QPoint& At, Qt::MouseButton Button,
             Qt::MouseButtons Held) const {
    QMouseEvent event(Type, QPointF(At), View->mapToGlobal(QPointF(At)), Button, Held,
                      Qt::NoModifier);
    QApplication::sendEvent(View, &event);
  }
  void Drag(const QPoint& From, const QPoint& To) const {
    Mouse(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (From + To) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton);
  }
  // True when the overlay took the key.
  bool Key(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
           const QString& Text = {}) const {
    QKeyEvent event(QEvent::KeyPress, Key, Modifiers, Text);
    QApplication::sendEvent(View, &event);
    return event.isAccepted();
  }
  void Type(const QString& Text) const {
    for (const QChar c : Text) Key(Qt::Key_A + (c.toUpper().unicode() - 'A'), {}, QString(c));
  }
  void InputMethod(const QString& Commit) const {
    QInputMethodEvent event;
    event.setCommitString(Commit);
    QApplication::sendEvent(View, &event);
  }
  QToolButton* ToolButton(std::optional<TMarkKind> Kind) const {
    for (QToolButton* button : View->findChildren<QToolButton*>(QStringLiteral("BtnTool")))
      for (const TAnnotateTool& tool : kAnnotateTools)
        if (tool.Kind == Kind && button->toolTip() == QString::fromUtf8(tool.Korean)) return button;
    return nullptr;
  }
};

const QRect kSelection(30, 40, 220, 160);

TShown shown(TOverlayHooks Hooks = {}) {
  TShown made;
  made.Overlay = std::make_unique<TFrmAnnotate>(frozen(), QPoint(0, 0), std::vector<TScreenScale>{},
                                                std::move(Hooks));
  made.Overlay->Show();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("FrmAnnotate") && window->isVisible())
      made.View = window;
  return made;
}

TEST(OverlayInput, DragsAndClicksOnTheScreenSelectAnArea) {
  const struct {
    const char* Name;
    bool Selected;  // a selection of kSelection was made before
    QPoint From, To;
    QRect Expected;
  } cases[] = {
      {"a drag spans the selection", false, {30, 40}, {250, 200}, kSelection},
      {"dragged up and to the left", false, {250, 200}, {30, 40}, kSelection},
      {"a click takes the window under the pointer",
       false,
       {100, 100},
       {102, 101},
       QRect(50, 60, 120, 80)},
      {"a click beside that window takes nothing", false, {10, 10}, {10, 10}, QRect()},
      {"the right edge's handle resizes it", true, {249, 120}, {299, 120}, QRect(30, 40, 270, 160)},
      {"a drag inside moves it", true, {100, 100}, {110, 95}, QRect(40, 35, 220, 160)},
      {"a drag outside starts over", true, {300, 220}, {350, 280}, QRect(300, 220, 50, 60)},
  };
  for (const auto& c : cases) {
    TOverlayHooks hooks;
    hooks.WindowAtPointer = [] { return std::optional<QRect>(QRect(50, 60, 120, 80)); };
    const TShown annotate = shown(std::move(hooks));
    ASSERT_NE(annotate.View, nullptr);
    if (c.Selected) annotate.Drag(kSelection.topLeft(), kSelection.bottomRight() + QPoint(1, 1));
    annotate.Drag(c.From, c.To);
    EXPECT_EQ(annotate.Overlay->Selection(), c.Expected) << c.Name;
    EXPECT_FALSE(annotate.Overlay->Dragging()) << c.Name;
  }
}

// Each key as the window gets it, over a selection with one rectangle drawn in it.
TEST(OverlayInput, KeysEndTheOverlayMoveTheSelectionUndoAndChooseTools) {
  using TOverlayEnd = TOverlayResult::TEnd;
  const struct {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    std::optional<TOverlayEnd> End;  // else the overlay stays open with:
    QRect Selection;
    std::size_t Marks;
    std::optional<TMarkKind> Tool;
  } cases[] = {
      {"Esc cancels", Qt::Key_Escape, Qt::NoModifier, TOverlayEnd::Cancelled, {}, 0, {}},
      {"Enter finishes", Qt::Key_Return, Qt::NoModifier, TOverlayEnd::Finished, {}, 0, {}},
      {"keypad Enter finishes",
       Qt::Key_Enter,
       Qt::KeypadModifier,
       TOverlayEnd::Finished,
       {},
       0,
       {}},
      {"Ctrl+C copies", Qt::Key_C, Qt::ControlModifier, TOverlayEnd::Copied, {}, 0, {}},
      {"Ctrl+S saves", Qt::Key_S, Qt::ControlModifier, TOverlayEnd::Saved, {}, 0, {}},
      {"Left moves the selection", Qt::Key_Left, Qt::NoModifier, std::nullopt,
       kSelection.translated(-1, 0), 1, TMarkKind::Rectangle},
      {"Ctrl+Right widens it by ten", Qt::Key_Right, Qt::ControlModifier, std::nullopt,
       kSelection.adjusted(0, 0, 10, 0), 1, TMarkKind::Rectangle},
      {"Ctrl+Z undoes the mark", Qt::Key_Z, Qt::ControlModifier, std::nullopt, kSelection, 0,
       TMarkKind::Rectangle},
      {"E chooses the ellipse", Qt::Key_E, Qt::NoModifier, std::nullopt, kSelection, 1,
       TMarkKind::Ellipse},
      {"V chooses the pointer", Qt::Key_V, Qt::NoModifier, std::nullopt, kSelection, 1,
       std::nullopt},
      {"Ctrl+E chooses nothing", Qt::Key_E, Qt::ControlModifier, std::nullopt, kSelection, 1,
       TMarkKind::Rectangle},
  };
  for (const auto& c : cases) {
    TShown annotate;
    bool shownWhileAsked = true;
    TOverlayHooks hooks;
    hooks.AskFileName = [&annotate, &shownWhileAsked] {
      shownWhileAsked = annotate.View->isVisible();
      return QStringLiteral("/tmp/saved.png");
    };
    annotate = shown(std::move(hooks));
    ASSERT_NE(annotate.View, nullptr);
    annotate.Drag(kSelection.topLeft(), kSelection.bottomRight() + QPoint(1, 1));
    annotate.Key(Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    annotate.Drag({60, 60}, {140, 120});
    ASSERT_EQ(annotate.Overlay->Marks().Items().size(), 1u);

    const bool taken = annotate.Key(c.Key, c.Modifiers);
    if (c.End) {
      EXPECT_TRUE(taken) << c.Name;
      EXPECT_EQ(annotate.Overlay->Result().End, *c.End) << c.Name;
      EXPECT_FALSE(annotate.View->isVisible()) << c.Name << ": the overlay is gone";
      if (*c.End == TOverlayEnd::Cancelled) continue;
      EXPECT_EQ(annotate.Overlay->Result().Selection, kSelection) << c.Name;
      EXPECT_EQ(annotate.Overlay->Result().Marks.size(), 1u) << c.Name;
      if (*c.End == TOverlayEnd::Saved) {
        EXPECT_EQ(annotate.Overlay->Result().File, QStringLiteral("/tmp/saved.png"));
        EXPECT_FALSE(shownWhileAsked) << "the file dialog shows above the desktop";
      }
      continue;
    }
    // A tool's letter held with Ctrl is no key of the overlay's: it goes on to the window.
    EXPECT_EQ(taken, !(c.Key == Qt::Key_E && c.Modifiers == Qt::ControlModifier)) << c.Name;
    EXPECT_TRUE(annotate.View->isVisible()) << c.Name << ": the overlay stays";
    EXPECT_EQ(annotate.Overlay->Selection(), c.Selection) << c.Name;
    EXPECT_EQ(annotate.Overlay->Marks().Items().size(), c.Marks) << c.Name;
    EXPECT_EQ(annotate.Overlay->Tool(), c.Tool) << c.Name;
  }
}

// Enter and Ctrl+S need a selection; the file dialog, cancelled, brings the overlay back; Esc
// cancels also before there is one.
TEST(OverlayInput, NothingEndsWithoutASelectionButEscAndACancelledDialogGoesBack) {
  QString file;
  TOverlayHooks hooks;
  hooks.AskFileName = [&file] { return file; };
  const TShown annotate = shown(std::move(hooks));
  ASSERT_NE(annotate.View, nullptr);
  annotate.Key(Qt::Key_Return);
  annotate.Key(Qt::Key_C, Qt::ControlModifier);
  annotate.Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(annotate.View->isVisible()) << "ended without a selection";

  annotate.Drag(kSelection.topLeft(), kSelection.bottomRight() + QPoint(1, 1));
  annotate.Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(annotate.View->isVisible()) << "the dialog was cancelled";
  annotate.Key(Qt::Key_Escape);
  EXPECT_FALSE(annotate.View->isVisible());
  EXPECT_EQ(annotate.Overlay->Result().End, TOverlayResult::Cancelled);
}

// Each tool chosen on the bar and used on the screen: the mark lands where the pointer went,
// and the screen shows inside the selection what the file holds.
TEST(OverlayInput, EveryToolOfTheBarDrawsWhereThePointerWentAsTheFileHoldsIt) {
  for (const TAnnotateTool& tool : kAnnotateTools) {
    if (!tool.Kind || *tool.Kind == TMarkKind::Text) continue;
    const TMarkKind kind = *tool.Kind;
    const std::string name = std::to_string(static_cast<int>(kind));
    const TShown annotate = shown();
    ASSERT_NE(annotate.View, nullptr);
    annotate.Drag(kSelection.topLeft(), kSelection.bottomRight() + QPoint(1, 1));
    QToolButton* button = annotate.ToolButton(kind);
    ASSERT_NE(button, nullptr) << name;
    button->click();
    EXPECT_EQ(annotate.Overlay->Tool(), kind) << name;
    EXPECT_TRUE(button->isChecked()) << name;
    EXPECT_FALSE(annotate.ToolButton(std::nullopt)->isChecked()) << name;

    annotate.Drag({60, 60}, {200, 170});
    ASSERT_EQ(annotate.Overlay->Marks().Items().size(), 1u) << name;
    const TMark& mark = annotate.Overlay->Marks().Items()[0];
    EXPECT_EQ(mark.Kind, kind) << name;
    EXPECT_EQ(mark.Points.front(), QPoint(60, 60)) << name;
    if (kind != TMarkKind::Step) {
      EXPECT_EQ(mark.Points.back(), QPoint(200, 170)) << name;
    }
    const QImage screen = annotate.View->grab().toImage();

    annotate.Key(Qt::Key_Return);
    ASSERT_EQ(annotate.Overlay->Result().End, TOverlayResult::Finished) << name;
    const QImage file = written(*annotate.Overlay);
    EXPECT_FALSE(sameImage(file, frozen()->copy(kSelection))) << name << ": the mark is drawn";
    // Inside the handles and the border.
    const QRect inner = kSelection.adjusted(5, 5, -5, -5);
    EXPECT_TRUE(sameImage(screen.copy(inner), file.copy(inner.translated(-kSelection.topLeft()))))
        << name << ": the screen shows what the file holds";
  }
}

// With the pointer tool, a click chooses a mark and Delete removes it.
TEST(OverlayInput, ThePointerChoosesAMarkThatDeleteRemoves) {
  const TShown annotate = shown();
  ASSERT_NE(annotate.View, nullptr);
  annotate.Drag(kSelection.topLeft(), kSelection.bottomRight() + QPoint(1, 1));
  annotate.Key(Qt::Key_B);
  annotate.Drag({60, 60}, {140, 120});
  annotate.Key(Qt::Key_V);
  annotate.Key(Qt::Key_Delete);
  EXPECT_EQ(annotate.Overlay->Marks().Items().size(), 1u) << "no mark was chosen";
  annotate.Drag({100, 100}, {100, 100});
  EXPECT_EQ(annotate.Overlay->SelectedMark(), 0);
  annotate.Key(Qt::Key_Delete);
  EXPECT_TRUE(annotate.Overlay->Marks().Empty());
  EXPECT_EQ(annotate.Overlay->Selection(), kSelection) << "the click left the selection";
}

// While a text is typed, letters are text, not tools; an input method's commit is text too;
// Backspace erases, Enter keeps it, Esc drops it, and the next Esc closes the overlay.
TEST(OverlayInput, TypingTakesLettersAndTheInputMethodUntilEnterOrEsc) {
  const TShown annotate = shown();
  ASSERT_NE(annotate.View, nullptr);
  annotate.Drag(kSelection.topLeft(), kSelection.bottomRight() + QPoint(1, 1));
  annotate.Key(Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
  annotate.Drag({50, 50}, {50, 50});
  annotate.Type(QStringLiteral("rev"));
  annotate.InputMethod(QString::fromUtf8("\xED\x95\x9C"));
  annotate.Key(Qt::Key_Backspace);
  annotate.Key(Qt::Key_Backspace);
  ASSERT_NE(annotate.Overlay->Drawing(), nullptr);
  EXPECT_EQ(annotate.Overlay->Drawing()->Text, QStringLiteral("re"));
  EXPECT_EQ(annotate.Overlay->Tool(), TMarkKind::Text) << "R typed a letter";
  annotate.Key(Qt::Key_Return);
  ASSERT_EQ(annotate.Overlay->Marks().Items().size(), 1u);
  EXPECT_EQ(annotate.Overlay->Marks().Items()[0].Text, QStringLiteral("re"));

  annotate.Drag({50, 120}, {50, 120});
  annotate.Type(QStringLiteral("gone"));
  annotate.Key(Qt::Key_Escape);
  EXPECT_EQ(annotate.Overlay->Drawing(), nullptr);
  EXPECT_EQ(annotate.Overlay->Marks().Items().size(), 1u) << "the dropped text is not kept";
  EXPECT_TRUE(annotate.View->isVisible()) << "the first Esc closed the overlay";
  annotate.Key(Qt::Key_Escape);
  EXPECT_EQ(annotate.Overlay->Result().End, TOverlayResult::Cancelled);
  EXPECT_EQ(annotate.Overlay->Result().Marks.size(), 1u);
}

}  // namespace
