#include "lib/Translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolButton>
#include <QTranslator>
#include <QVariant>
#include <cstdlib>
#include <memory>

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

// A caption keeps the text it was made with (the program's own, Korean) and the text it
// was last given: every later translation starts from the program's own text, so that a
// text two entries share in one language ("Open Folder", "OK", "Setting") finds its own
// entry again in the next. A caption the program has changed since is taken as it is.
const char* const kSourceText = "_pictaro_source_text";
const char* const kShownText = "_pictaro_shown_text";

QString sourceOf(const QObject* owner, const QString& shown) {
  const QVariant last = owner->property(kShownText);
  return last.isValid() && last.toString() == shown ? owner->property(kSourceText).toString()
                                                    : shown;
}

void remember(QObject* owner, const QString& source, const QString& shown) {
  owner->setProperty(kSourceText, source);
  owner->setProperty(kShownText, shown);
}

// The actions already translated in one walk. A submenu's title is the text of its menu
// action and a tool button shows its default action's text, so one text can be reached
// twice; translating it again may change it once more, when an earlier entry holds the
// translation in another language.
using Visited = QSet<QAction*>;

template <typename Get, typename Set>
void translateCaption(QObject* owner, Get get, Set set) {
  const QString text = get();
  const QString source = sourceOf(owner, text);
  const QString translated = TranslateText(source);
  // An unchanged caption is not written again, so no widget reports a change.
  if (translated != text) set(translated);
  remember(owner, source, translated);
}

void translateAction(QAction* action, Visited& visited) {
  if (!action || action->isSeparator() || visited.contains(action)) return;
  visited.insert(action);
  translateCaption(
      action, [&] { return action->text(); }, [&](const QString& s) { action->setText(s); });
}

void translateObject(QObject* object, Visited& visited) {
  if (auto* menu = qobject_cast<QMenu*>(object)) {
    translateAction(menu->menuAction(), visited);
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    translateAction(action, visited);
  } else if (auto* label = qobject_cast<QLabel*>(object)) {
    translateCaption(
        label, [&] { return label->text(); }, [&](const QString& s) { label->setText(s); });
  } else if (auto* tool = qobject_cast<QToolButton*>(object); tool && tool->defaultAction()) {
    translateAction(tool->defaultAction(), visited);
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    translateCaption(
        button, [&] { return button->text(); }, [&](const QString& s) { button->setText(s); });
  } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
    translateCaption(
        group, [&] { return group->title(); }, [&](const QString& s) { group->setTitle(s); });
  } else if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow()) {
    translateCaption(
        widget, [&] { return widget->windowTitle(); },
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

std::string TranslatedUtf8(const UserText& Text) {
  const QString text = TranslateText(QString::fromUtf8(Text.Korean));
  // One pass over the text: a part holding "%2" is never filled in itself.
  QString filled;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype digit = i + 1;
    if (text[i] == QLatin1Char('%') && digit < text.size() && text[digit] >= QLatin1Char('1') &&
        text[digit] <= QLatin1Char('9')) {
      const auto part = static_cast<std::size_t>(text[digit].unicode() - '1');
      if (part < Text.Parts.size()) {
        filled += QString::fromStdString(Text.Parts[part]);
        i = digit;
        continue;
      }
    }
    filled += text[i];
  }
  return filled.toStdString();
}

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

namespace {

QString koreanOf(const QStringList& all, qsizetype entry) {
  for (qsizetype i = entry; i < all.size() && !all.at(i).isEmpty(); ++i)
    if (all.at(i).startsWith(QLatin1String("ko="))) return all.at(i).mid(3);
  return {};
}

}  // namespace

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
      // An entry without a line for this language shows the program's own text, not
      // the language the caption happened to show before.
      if (result.isEmpty()) result = koreanOf(all, entry);
      break;
    }
  }
  if (result.isEmpty()) result = Text;
  // The table writes a line break inside a text as backslash-n; captions break at CR.
  return result.replace(QStringLiteral("\\n"), QStringLiteral("\r"));
}

namespace {

// Qt's own texts (the buttons of message boxes, the folder dialog) follow the interface's
// language: its catalogue for that language replaces the one installed before. Korean is
// a catalogue too, so that a switch back to Korean does not leave Russian buttons behind.
void useQtTranslations(const QString& Language) {
  if (!QCoreApplication::instance()) return;
  static QTranslator* installed = nullptr;
  static QString installedLanguage;
  if (installed && installedLanguage == Language) return;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  installedLanguage = Language;
  auto translator = std::make_unique<QTranslator>();
  // Without the catalogue (Qt's translations not installed) Qt's English texts remain.
  if (!translator->load(QLocale(Language), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
}

}  // namespace

void TranslateComponents(QObject* Component, const QString& Language) {
  if (!Language.isEmpty()) {
    table().Language = Language;
    useQtTranslations(Language);
  }
  if (!Component) return;
  if (auto* combo = qobject_cast<QComboBox*>(Component)) {
    // Translating is not a choice of the user: no signal may report one.
    const QSignalBlocker blocker(combo);
    const int index = combo->currentIndex();
    // Like a caption, each item is translated from the program's own text.
    const QStringList lastSources = combo->property(kSourceText).toStringList();
    const QStringList lastShown = combo->property(kShownText).toStringList();
    QStringList sources;
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) {
      const QString text = combo->itemText(i);
      const bool same = i < lastShown.size() && i < lastSources.size() && lastShown.at(i) == text;
      const QString source = same ? lastSources.at(i) : text;
      const QString translated = TranslateText(source);
      if (translated != text) combo->setItemText(i, translated);
      sources.append(source);
      shown.append(translated);
    }
    combo->setProperty(kSourceText, sources);
    combo->setProperty(kShownText, shown);
    combo->setCurrentIndex(index);
    return;
  }
  Visited visited;
  translateObject(Component, visited);
}
