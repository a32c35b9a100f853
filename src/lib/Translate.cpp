#include "lib/Translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolButton>
#include <cstdlib>

namespace {

// The system's default locale, as Debian (/etc/default/locale) and systemd
// (/etc/locale.conf) record it.
QString systemLocale() {
  for (const char* path : {"/etc/locale.conf", "/etc/default/locale"}) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    static const QRegularExpression line(QStringLiteral("^\\s*LANG\\s*=\\s*\"?([^\"\\s]*)"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(file.readAll()));
    if (match.hasMatch()) return match.captured(1);
  }
  return {};
}

}  // namespace

QString LanguageOfLocale(std::string_view locale) {
  std::size_t end = 0;
  while (end < locale.size() && locale[end] >= 'a' && locale[end] <= 'z') ++end;
  // A language name is two or three lower-case letters, ended by the territory, the
  // code set, the modifier or the end of the name.
  if (end < 2 || end > 3) return {};
  if (end < locale.size() && locale[end] != '_' && locale[end] != '.' && locale[end] != '@')
    return {};
  return QString::fromLatin1(locale.data(), static_cast<qsizetype>(end));
}

QString GetUserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // POSIX: an empty variable counts as unset, and the first one set decides.
    if (value && *value) {
      const QString language = LanguageOfLocale(value);
      return language.isEmpty() ? QStringLiteral("en") : language;
    }
  }
  const QString language = LanguageOfLocale(systemLocale().toStdString());
  return language.isEmpty() ? QStringLiteral("en") : language;
}

namespace {

struct TranslationTable {
  QStringList Lines;
  bool Loaded = false;
  QString Language;
};

TranslationTable& table() {
  static TranslationTable instance;
  return instance;
}

QStringList splitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  qsizetype at = 0;
  while (at < text.size()) {
    const QChar c = text.at(at);
    if (c != u'\r' && c != u'\n') {
      ++at;
      continue;
    }
    lines.append(text.mid(start, at - start));
    at += (c == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n') ? 2 : 1;
    start = at;
  }
  // A break after the last line ends that line; it does not start another.
  if (start < text.size()) lines.append(text.mid(start));
  return lines;
}

const QStringList& lines() {
  TranslationTable& t = table();
  if (!t.Loaded) {
    QFile file(QStringLiteral(":/translate"));
    // Without the resource the table stays empty and every caption keeps its own text.
    LoadTranslations(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
  }
  return t.Lines;
}

// The actions already translated in one walk. A submenu's title is the text of its menu
// action and a tool button shows its default action's text, so one text can be reached
// twice; translating it again may change it once more, when an earlier entry holds the
// translation in another language.
using Visited = QSet<QAction*>;

void translateAction(QAction* action, Visited& visited) {
  if (!action || action->isSeparator() || visited.contains(action)) return;
  visited.insert(action);
  const QString text = action->text();
  const QString translated = TranslateText(text);
  if (translated != text) action->setText(translated);
}

template <typename Get, typename Set>
void translateCaption(Get get, Set set) {
  const QString text = get();
  const QString translated = TranslateText(text);
  // An unchanged caption is not written again, so no widget reports a change.
  if (translated != text) set(translated);
}

void translateObject(QObject* object, Visited& visited) {
  if (auto* menu = qobject_cast<QMenu*>(object)) {
    translateAction(menu->menuAction(), visited);
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    translateAction(action, visited);
  } else if (auto* label = qobject_cast<QLabel*>(object)) {
    translateCaption([&] { return label->text(); }, [&](const QString& s) { label->setText(s); });
  } else if (auto* tool = qobject_cast<QToolButton*>(object); tool && tool->defaultAction()) {
    translateAction(tool->defaultAction(), visited);
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    translateCaption([&] { return button->text(); }, [&](const QString& s) { button->setText(s); });
  } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
    translateCaption([&] { return group->title(); }, [&](const QString& s) { group->setTitle(s); });
  } else if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow()) {
    translateCaption([&] { return widget->windowTitle(); },
                     [&](const QString& s) { widget->setWindowTitle(s); });
  }
  for (QObject* child : object->children()) {
    // Its owner may keep a combo box's item texts as values: they are translated only when
    // the combo box itself is passed.
    if (!qobject_cast<QComboBox*>(child)) translateObject(child, visited);
  }
}

}  // namespace

void LoadTranslations(const QByteArray& Resource) {
  static const QByteArray bom("\xEF\xBB\xBF");
  const QByteArray body = Resource.startsWith(bom) ? Resource.mid(bom.size()) : Resource;
  TranslationTable& t = table();
  t.Lines = splitLines(QString::fromUtf8(body));
  t.Loaded = true;
}

void ResetTranslationsForTest() {
  TranslationTable& t = table();
  t.Lines.clear();
  t.Loaded = false;
  t.Language.clear();
}

QString CurrentLanguage() { return table().Language; }

QString GetBlockText(int Index) {
  const QStringList& all = lines();
  if (Index < 0) return {};
  const QString& language = table().Language;
  for (qsizetype i = Index; i < all.size() && !all.at(i).isEmpty(); ++i) {
    const QString& line = all.at(i);
    const qsizetype equals = line.indexOf(u'=');
    if (equals >= 0 && QStringView(line).left(equals) == language) return line.mid(equals + 1);
  }
  return {};
}

QString TranslateText(const QString& Text) {
  if (table().Language.isEmpty()) return Text;
  const QStringList& all = lines();
  QString result;
  qsizetype entry = 0;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QString& line = all.at(i);
    if (line.isEmpty()) {
      entry = i + 1;
      continue;
    }
    // A line without "=" names no language and holds no text.
    const qsizetype equals = line.indexOf(u'=');
    if (equals >= 0 && QStringView(line).mid(equals + 1) == Text) {
      result = GetBlockText(static_cast<int>(entry));
      break;
    }
  }
  if (result.isEmpty()) result = Text;
  // The table writes a line break inside a text as backslash-n; captions break at CR.
  return result.replace(QStringLiteral("\\n"), QStringLiteral("\r"));
}

void TranslateComponents(QObject* Component, const QString& Language) {
  if (!Language.isEmpty()) table().Language = Language;
  if (!Component) return;
  if (auto* combo = qobject_cast<QComboBox*>(Component)) {
    // Translating is not a choice of the user: no signal may report one.
    const QSignalBlocker blocker(combo);
    const int index = combo->currentIndex();
    for (int i = 0; i < combo->count(); ++i) {
      const QString text = combo->itemText(i);
      const QString translated = TranslateText(text);
      if (translated != text) combo->setItemText(i, translated);
    }
    combo->setCurrentIndex(index);
    return;
  }
  Visited visited;
  translateObject(Component, visited);
}
