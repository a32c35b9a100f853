#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "base/UserText.h"

// The ISO 639 language name of the user's locale ("ko", "en", "ja", "zh", ...), from
// LC_ALL, LC_MESSAGES, LANG, then the system's default locale; "en" when none names one.
QString GetUserLanguage();

// The language part of a POSIX locale name ("ko_KR.UTF-8" gives "ko"); empty for "C",
// "POSIX" and anything that names no language.
QString LanguageOfLocale(std::string_view locale);

class QByteArray;
class QObject;

// The interface is written in Korean; every caption is looked up at run time in a table of
// entries, one line "code=text" per language, entries separated by an empty line. The
// table is the embedded resource ":/translate", read on first use.

// Replaces the table by the lines of Resource (UTF-8, an initial byte-order mark skipped;
// lines end with CR LF, LF or CR).
void LoadTranslations(const QByteArray& Resource);

// Back to the state at start: no language, and the embedded table read again on next use.
void ResetTranslationsForTest();

// The language captions are shown in; empty until TranslateComponents names one.
QString CurrentLanguage();

// Text in the current language: the first entry holding Text in any language gives its
// line for the current language, or its Korean line when it has none; Text itself when no
// entry holds it. Every backslash-n pair of the result becomes a carriage return. Without a
// current language Text comes back untouched.
QString TranslateText(const QString& Text);

// Korean's translation with its parts put in, all at once (a part holding "%2" is never
// filled in itself), as UTF-8 for a terminal.
template <class... Parts>
std::string TranslatedUtf8(const char* Korean, const Parts&... Part) {
  const QString text = TranslateText(QString::fromUtf8(Korean));
  if constexpr (sizeof...(Part) == 0)
    return text.toStdString();
  else
    return text.arg(QString::fromStdString(Part)...).toStdString();
}

// Text's translation with its parts put in, all at once, as UTF-8.
std::string TranslatedUtf8(const UserText& Text);

// The current language's text of the entry that starts at line Index; empty when it has
// none.
QString GetBlockText(int Index);

// Makes Language, unless empty, the current language (Qt's own texts too), then translates
// Component: the items of a combo box, or else the caption of Component and of every object
// it owns. Each caption and item is translated from the text the program gave it, not from
// the language it shows now; a text the program has set since is taken as given.
void TranslateComponents(QObject* Component, const QString& Language);
