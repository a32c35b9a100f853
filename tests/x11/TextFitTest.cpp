// Every window of the program in every language of its interface, on the real desktop:
// no label, list item, button or title is cut, and the program's dialogs stay above its
// region frame, which stays on top of everything else.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Desktop.h"
#include "MainControls.h"
#include "TempHome.h"
#include "app/Hooks.h"
#include "app/Pictaro.h"
#include "capture/Area.h"
#include "capture/IExplorer.h"
#include "capture/Size.h"
#include "hotkey/HotKey.h"
#include "lib/Translate.h"

namespace {

using namespace testdesk;

int advance(const QWidget* widget, const QString& text) {
  return QFontMetrics(widget->font()).horizontalAdvance(QString(text).remove(u'&'));
}

std::string describe(const QWidget* widget, const QString& text, int needs, int has) {
  std::ostringstream out;
  out << widget->window()->objectName().toStdString() << "/" << widget->metaObject()->className()
      << " " << widget->objectName().toStdString() << " \"" << text.toStdString() << "\" needs "
      << needs << " px, has " << has;
  return out.str();
}

// The title the window manager shows for Window.
QString titleOnX(const QWidget* Window) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Window->winId()),
                                        QStringLiteral("_NET_WM_NAME")});
  xprop.waitForFinished(5000);
  // _NET_WM_NAME(UTF8_STRING) = "title", each byte beyond ASCII as a backslash and three
  // octal digits.
  const QByteArray out = xprop.readAllStandardOutput().trimmed();
  const qsizetype quote = out.indexOf('"');
  if (quote < 0) return {};
  const QByteArray quoted = out.mid(quote + 1).chopped(1);
  QByteArray bytes;
  for (qsizetype i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 3 < quoted.size() && quoted[i + 1] >= '0' &&
        quoted[i + 1] <= '7') {
      bytes.append(static_cast<char>(quoted.mid(i + 1, 3).toInt(nullptr, 8)));
      i += 3;
    } else {
      bytes.append(quoted[i]);
    }
  }
  return QString::fromUtf8(bytes);
}

// The role tools tell the program's windows apart by, as X holds it.
QString roleOnX(const QWidget* Window) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Window->winId()),
                                        QStringLiteral("WM_WINDOW_ROLE")});
  xprop.waitForFinished(5000);
  return QString::fromUtf8(xprop.readAllStandardOutput()).section(u'"', 1, 1);
}

// What of Window's shown texts the user cannot read in full: each as "window/class name
// "text" needs N px, has M". Measured with the style's own rectangles for the text.
std::vector<std::string> cutTexts(QWidget* window) {
  std::vector<std::string> cut;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets) {
    if (widget != window && (widget->isWindow() || !widget->isVisibleTo(window))) continue;
    // A control that sticks out of its parent is cut by it; the places of a window's
    // controls are final once it shows.
    if (widget != window && window->isVisible() &&
        !widget->parentWidget()->rect().contains(widget->geometry()))
      cut.push_back(describe(widget, QStringLiteral("(its place)"), widget->geometry().right(),
                             widget->parentWidget()->width()));
    QStyle* style = widget->style();
    if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap()) {
      const int room = label->contentsRect().width() - 2 * label->margin();
      const QFontMetrics metrics(label->font());
      for (const QString& line : label->text().split(u'\n')) {
        if (advance(label, line) > room)
          cut.push_back(describe(label, line, advance(label, line), room));
      }
      if (!label->text().isEmpty() && metrics.ascent() + metrics.descent() > label->height() + 2)
        cut.push_back(describe(label, QStringLiteral("(height)"),
                               metrics.ascent() + metrics.descent(), label->height()));
    } else if (qobject_cast<QPushButton*>(widget) || qobject_cast<QCheckBox*>(widget)) {
      auto* button = static_cast<QAbstractButton*>(widget);
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QStyle::SubElement contents = qobject_cast<QCheckBox*>(widget)
                                              ? QStyle::SE_CheckBoxContents
                                              : QStyle::SE_PushButtonContents;
      const int room = style->subElementRect(contents, &option, button).width();
      if (advance(button, button->text()) > room)
        cut.push_back(describe(button, button->text(), advance(button, button->text()), room));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      const QRect title =
          style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      if (title.left() + advance(group, group->title()) > group->width())
        cut.push_back(describe(group, group->title(), title.left() + advance(group, group->title()),
                               group->width()));
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      QStyleOptionComboBox option;
      option.initFrom(list);
      option.frame = list->hasFrame();
      const int room =
          style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
              .width();
      if (advance(list, list->currentText()) > room)
        cut.push_back(
            describe(list, list->currentText(), advance(list, list->currentText()), room));
    }
  }
  // The window manager draws the title X holds for the window (Qt adds the program's
  // name) in its face, a bold sans of 8 points, beside the window's icon and its three
  // buttons of about 20 pixels each.
  if (window->isVisible() && !window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
    const QString title = titleOnX(window);
    QFont face(QStringLiteral("Sans"));
    face.setPixelSize(11);
    face.setBold(true);
    const int needs = QFontMetrics(face).horizontalAdvance(title) + 4 * 20;
    if (needs > window->width()) cut.push_back(describe(window, title, needs, window->width()));
  }
  return cut;
}

// The items a list's drop-down cannot show in full, opened as the user opens it.
std::vector<std::string> cutItems(QComboBox* list) {
  std::vector<std::string> cut;
  list->showPopup();
  QAbstractItemView* view = list->view();
  if (!waitUntil([&] { return view->isVisible(); })) return {"the drop-down did not open"};
  for (int i = 0; i < list->count(); ++i) {
    const QRect item = view->visualRect(list->model()->index(i, 0));
    // The program's lists draw an item's text one pixel in from its left edge.
    const int room = std::min(item.right(), view->viewport()->width()) - item.left() - 1;
    if (advance(view, list->itemText(i)) > room)
      cut.push_back(describe(list, list->itemText(i) + QStringLiteral(" (drop-down)"),
                             advance(view, list->itemText(i)), room));
  }
  list->hidePopup();
  return cut;
}

std::string join(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += "\n  " + line;
  return all;
}

// The program's windows, made as at program start, with settings of their own.
class ProgramWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LANG", "ko_KR.UTF-8");
    main = std::make_unique<TFrmPictaro>(QStringList{QStringLiteral("pictaro")});
    area = std::make_unique<TFrmArea>(AreaHooksOf(*main));
    hotKey = std::make_unique<TFrmHotKey>();
    explorer = std::make_unique<TFrmIExplorer>(ExplorerHooksOf(*main));
    size = std::make_unique<TFrmSize>();
    area->SetSizeDialog(size.get());
    main->SetTools({area.get(), nullptr, hotKey.get(), explorer.get(), size.get()});
  }
  void TearDown() override {
    main->SetTools({});
    size.reset();
    explorer.reset();
    hotKey.reset();
    area.reset();
    main.reset();
    ResetTranslationsForTest();
  }

  QAction* languageItem(const char* code) const {
    const std::pair<const char*, QAction*> items[] = {{"ko", Controls(*main).ChkLangKo},
                                                      {"en", Controls(*main).ChkLangEn},
                                                      {"ja", Controls(*main).ChkLangJa},
                                                      {"ru", Controls(*main).ChkLangRu}};
    for (const auto& [name, item] : items)
      if (std::string_view(name) == code) return item;
    return nullptr;
  }

  TempHome home;
  std::unique_ptr<TFrmPictaro> main;
  std::unique_ptr<TFrmArea> area;
  std::unique_ptr<TFrmHotKey> hotKey;
  std::unique_ptr<TFrmIExplorer> explorer;
  std::unique_ptr<TFrmSize> size;
};

TEST_F(ProgramWindows, NoTextIsCutInAnyLanguage) {
  main->show();
  ASSERT_TRUE(waitUntil([&] { return main->isVisible(); }));
  // Korean last: going back must leave no window as wide as for Russian.
  for (const char* language : {"en", "ja", "ru", "ko"}) {
    SCOPED_TRACE(language);
    languageItem(language)->trigger();
    ASSERT_EQ(CurrentLanguage(), QString::fromLatin1(language));
    std::vector<std::string> cut;
    const auto add = [&](const std::vector<std::string>& more) {
      cut.insert(cut.end(), more.begin(), more.end());
    };
    // Every card of the main window, every item of its lists as the chosen one.
    for (int card = 0; card < Controls(*main).PnlMain->count(); ++card) {
      Controls(*main).PnlMain->setCurrentIndex(card);
      for (int item = 0; item < Controls(*main).ChkArea->count(); ++item) {
        Controls(*main).ChkArea->setCurrentIndex(item);
        add(cutTexts(main.get()));
      }
    }
    Controls(*main).PnlMain->setCurrentIndex(0);
    // Choosing a target as the user does lays the list out for it (narrow for JPEG).
    for (int item = Controls(*main).ChkSaveTo->count() - 1; item >= 0; --item) {
      Controls(*main).ChkSaveTo->setCurrentIndex(item);
      emit Controls(*main).ChkSaveTo->activated(item);
      add(cutTexts(main.get()));
      add(cutItems(Controls(*main).ChkSaveTo));
    }
    Controls(*main).ChkArea->setCurrentIndex(0);
    add(cutItems(Controls(*main).ChkArea));
    for (QWidget* dialog : {static_cast<QWidget*>(area.get()), static_cast<QWidget*>(size.get()),
                            static_cast<QWidget*>(hotKey.get())}) {
      dialog->show();
      waitUntil([&] { return dialog->isVisible(); });
      add(cutTexts(dialog));
    }
    add(cutItems(hotKey->ChkHotKey));
    for (QWidget* dialog : {static_cast<QWidget*>(area.get()), static_cast<QWidget*>(size.get()),
                            static_cast<QWidget*>(hotKey.get())})
      dialog->hide();
    // Shown, the browser window would start its engine; its bar holds no text but the title.
    add(cutTexts(explorer.get()));
    EXPECT_TRUE(cut.empty()) << join(cut);
  }
  // The frame's head names the hole's size, four digits each way on a large screen.
  area->SetSize(1880, 1000, 0);
  area->show();
  ASSERT_TRUE(waitUntil([&] { return area->isVisible(); }));
  EXPECT_EQ(area->LblSize->text(), QStringLiteral("1880x1000"));
  const auto frameCut = cutTexts(area.get());
  EXPECT_TRUE(frameCut.empty()) << join(frameCut);
  area->hide();

  // In Korean, the language they were laid out for, the windows keep their sizes (the
  // hotkey dialog grows for its list's "PrintScreen" in every language).
  EXPECT_EQ(main->size(), QSize(162, 191));
  EXPECT_EQ(size->size(), QSize(387, 250));
}

TEST_F(ProgramWindows, EveryTextTheTableHoldsIsShown) {
  const struct {
    const char* language;
    const char* naming2;
    const char* copy;
    const char* frame;
  } cases[] = {
      {"ja", "自動インクリメント番号 #2", "コピー", "キャプチャー領域 - Pictaro"},
      {"ru", "Порядковый номер #2", "Копировать", "Область захвата - Pictaro"},
      {"ja", "自動インクリメント番号 #2", "コピー", "キャプチャー領域 - Pictaro"},
      {"en", "Auto increment number #2", "Copy", "Capture region - Pictaro"},
      {"ko", "순차적 #2", "복사", "영역지정 - Pictaro"},
  };
  for (const auto& c : cases) {
    languageItem(c.language)->trigger();
    EXPECT_EQ(Controls(*main).ChkAppend3->text(), QString::fromUtf8(c.naming2)) << c.language;
    EXPECT_EQ(Controls(*main).MnuColorCopy->text(), QString::fromUtf8(c.copy)) << c.language;
    EXPECT_EQ(area->windowTitle(), QString::fromUtf8(c.frame)) << c.language;
  }
  // Two entries share "Open Folder" in English; the menu item finds its own again.
  languageItem("en")->trigger();
  languageItem("ru")->trigger();
  EXPECT_EQ(Controls(*main).MnuOpenDir->text(), QStringLiteral("Открыть папку сохранения"));
  EXPECT_EQ(Controls(*main).BtnOpenDir->text(), QStringLiteral("Открыть папку"));
}

// The X windows from bottom to top, as the window manager stacks them.
std::vector<std::uint32_t> stacking() {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  xprop.waitForFinished(5000);
  const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
  std::vector<std::uint32_t> windows;
  for (const QString& word : out.section(u'#', 1).split(u',', Qt::SkipEmptyParts))
    windows.push_back(word.trimmed().toUInt(nullptr, 16));
  return windows;
}

bool above(std::uint32_t upper, std::uint32_t lower) {
  const auto order = stacking();
  const auto u = std::find(order.begin(), order.end(), upper);
  const auto l = std::find(order.begin(), order.end(), lower);
  return u != order.end() && l != order.end() && u > l;
}

// The region frame stays on top of every window; a dialog the program opens while it shows
// must lie above it, or the frame covers the dialog's buttons.
TEST_F(ProgramWindows, DialogsOpenAboveTheRegionFrame) {
  main->show();
  area->show();
  area->raise();
  ASSERT_TRUE(waitUntil([&] { return area->isVisible() && main->isVisible(); }));
  const auto frame = static_cast<std::uint32_t>(area->winId());

  // The quit question, from the main window's menu, while the frame shows.
  bool quitAbove = false;
  QTimer::singleShot(0, [&] {
    waitUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    quitAbove = waitUntil([&] { return above(static_cast<std::uint32_t>(box->winId()), frame); });
    EXPECT_EQ(roleOnX(box), QStringLiteral("PictaroMessage"));
    box->button(QMessageBox::No)->click();
  });
  Controls(*main).MnuQuit->trigger();
  EXPECT_TRUE(quitAbove) << "the quit question lies under the region frame";

  // The hotkey dialog, from the same menu.
  bool hotKeyAbove = false;
  QTimer::singleShot(0, [&] {
    waitUntil([&] { return hotKey->isVisible(); });
    hotKeyAbove =
        waitUntil([&] { return above(static_cast<std::uint32_t>(hotKey->winId()), frame); });
    EXPECT_EQ(roleOnX(hotKey.get()), QStringLiteral("TFrmHotKey"));
    hotKey->BtnNo->click();
  });
  Controls(*main).MnuHotKey->trigger();
  EXPECT_TRUE(hotKeyAbove) << "the hotkey dialog lies under the region frame";

  // The save folder's dialog, from the same menu.
  bool folderAbove = false;
  QTimer::singleShot(0, [&] {
    waitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); });
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    folderAbove =
        waitUntil([&] { return above(static_cast<std::uint32_t>(dialog->winId()), frame); });
    dialog->reject();
  });
  Controls(*main).MnuSaveDir->trigger();
  EXPECT_TRUE(folderAbove) << "the folder dialog lies under the region frame";
}

}  // namespace
