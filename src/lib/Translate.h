#pragma once

#include <QString>
#include <string_view>

// The ISO 639 language name of the user's locale ("ko", "en", "ja", "zh", ...), from
// LC_ALL, LC_MESSAGES, LANG, then the system's default locale; "en" when none names one.
QString GetUserLanguage();

// The language part of a POSIX locale name ("ko_KR.UTF-8" gives "ko"); empty for "C",
// "POSIX" and anything that names no language.
QString LanguageOfLocale(std::string_view locale);
