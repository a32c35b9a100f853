/*
 * Checks small helpers used at start-up: the user's language taken from the locale variables, the
 * desktop folder read from the XDG user-dirs file, the built-in version string, the autostart
 * desktop entry, and which links may be opened. The user-dirs and autostart tests write their
 * files under a TempHome's path and config folder and read them back from there. The autostart
 * test runs its steps in order on one entry file. Each step starts from the file the step before
 * left behind or wrote.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "TempHome.h"
#include "lib/AutoStart.h"
#include "lib/Translate.h"
#include "lib/UserDirs.h"
#include "lib/Version.h"
#include "lib/WebLink.h"

// The first non-empty variable wins, in the order LC_ALL, LC_MESSAGES, LANG. The language is the
// part before the first '_', '.' or '@', so "zh_CN.GB2312" gives "zh" and "sr@latin" gives "sr". A
// locale that names no language gives "en". For example, LC_ALL=POSIX gives "en" even though LANG
// says Korean.
TEST(UserLanguage, TakesTheLanguageOfTheFirstLocaleVariableSet) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "ko_KR.UTF-8", "ko"},
      {"ja_JP.UTF-8", "ru_RU.UTF-8", "ko_KR.UTF-8", "ja"},
      {"", "ru_RU", "ko_KR.UTF-8", "ru"},  // an empty variable counts as unset
      {nullptr, nullptr, "zh_CN.GB2312", "zh"},
      {nullptr, nullptr, "sr@latin", "sr"},
      {nullptr, nullptr, "fil_PH", "fil"},
      {nullptr, nullptr, "C.UTF-8", "en"},  // names no language
      {"POSIX", nullptr, "ko_KR", "en"},
  };
  for (const Case& c : cases) {
    TempHome home;
    // A null value unsets the variable instead of setting it empty, so the cases can tell an
    // absent variable from an empty one.
    const auto set = [](const char* name, const char* value) {
      if (value)
        qputenv(name, value);
      else
        qunsetenv(name);
    };
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(GetUserLanguage(), QString::fromLatin1(c.expected)) << c.lang;
  }
}

// UserDirFromConfig parses the text it is given, so it needs no home folder. Only "$HOME/..." or
// an absolute path is taken, with a trailing slash dropped. A relative path, a missing line or
// empty text all give the home folder that was passed in.
TEST(UserDirs, ReadsTheDesktopFolderFromTheUserDirsFile) {
  const QString home = QStringLiteral("/home/u");
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Bureau/\"\n", "/home/u/Bureau"},
      {"XDG_DESKTOP_DIR=\"/data/desk\"\n", "/data/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_DESKTOP_DIR=\"relative/path\"\n", "/home/u"},  // not allowed by the format
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u"},
      {"", "/home/u"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UserDirFromConfig(QString::fromUtf8(c.text), QStringLiteral("DESKTOP"), home),
              QString::fromUtf8(c.expected))
        << c.text;
}

// The file names ~/Desktop, but UserDir answers with HOME until that folder exists. After the
// mkdir, the same call returns the folder, so existence is checked on each call.
TEST(UserDirs, FallsBackToHomeWhenTheDesktopFolderDoesNotExist) {
  TempHome home;
  home.writeFile(home.config() + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  EXPECT_EQ(UserDir(QStringLiteral("DESKTOP")), home.path());
  QDir(home.path()).mkdir(QStringLiteral("Desktop"));
  EXPECT_EQ(UserDir(QStringLiteral("DESKTOP")), home.path() + "/Desktop");
}

// An empty expected value means HOME itself. A file line always beats the default ~/Desktop: when
// the named folder is missing, or the file names $HOME/, the answer is HOME even though ~/Desktop
// exists.
TEST(UserDirs, DesktopIsWhatXdgUserDirAnswersWhenThatFolderExists) {
  struct Case {
    const char* what;
    const char* userDirs;  // nullptr: no user-dirs.dirs
    QStringList folders;   // made under HOME
    const char* expected;  // relative to HOME
  };
  const Case cases[] = {
      {"no file, ~/Desktop exists", nullptr, {"Desktop"}, "/Desktop"},
      {"no file, no ~/Desktop", nullptr, {}, ""},
      {"file without the desktop",
       "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
       {"Desktop"},
       "/Desktop"},
      {"file names another folder",
       "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n",
       {"Desktop", "Bureau"},
       "/Bureau"},
      {"named folder missing", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", {"Desktop"}, ""},
      {"desktop turned off as home", "XDG_DESKTOP_DIR=\"$HOME/\"\n", {"Desktop"}, ""},
  };
  for (const Case& c : cases) {
    TempHome home;
    if (c.userDirs) home.writeFile(home.config() + "/user-dirs.dirs", c.userDirs);
    for (const QString& folder : c.folders) QDir(home.path()).mkdir(folder);
    EXPECT_EQ(UserDir(QStringLiteral("DESKTOP")), home.path() + QString::fromUtf8(c.expected))
        << c.what;
  }
}

// The built-in version must parse into four numbers, and GetAppVersion fills a printf-style
// pattern with them. Parsing rejects a wrong count of parts, a part that is not a number, and a
// part as large as 70000.
TEST(AppVersion, FormatsTheBuiltInVersionAndRejectsMalformedOnes) {
  int parts[4] = {};
  EXPECT_TRUE(ParseVersion(QStringLiteral(PICTARO_VERSION), parts));
  EXPECT_EQ(GetAppVersion(QStringLiteral("%d.%d.%d.%d")),
            QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]));
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.x.3.4", "1.2.3.70000"})
    EXPECT_FALSE(ParseVersion(QString::fromLatin1(bad), parts)) << bad;
}

TEST(AutoStart, QuotesTheExecutableAsDesktopEntriesRequire) {
  EXPECT_EQ(AutoStartCommand(QStringLiteral("/opt/pictaro/pictaro")),
            QStringLiteral("\"/opt/pictaro/pictaro\" /start"));
  EXPECT_EQ(AutoStartCommand(QStringLiteral("/my apps/100%/a\"b$c`d\\e")),
            QStringLiteral("\"/my apps/100%%/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\" /start"));
}

TEST(AutoStart, EnablesRefreshesAndDisables) {
  TempHome home;
  const QString file = AutoStartFile(QStringLiteral("Pictaro"));
  EXPECT_FALSE(IsAutoStart(QStringLiteral("Pictaro")));
  EXPECT_FALSE(QFile::exists(file)) << "a query created the entry";

  // The executable running now, as the kernel names it (the test's path has nothing to
  // quote).
  const QByteArray exec =
      "\nExec=\"" + QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toUtf8() + "\" /start\n";
  // Enabling writes an Exec line with the executable that is running now, resolved through
  // /proc/self/exe.
  SetAutoStart(QStringLiteral("Pictaro"), true);
  EXPECT_TRUE(home.readFile(file).contains(exec)) << home.readFile(file).toStdString();

  // An entry that points at an old place is rewritten with the current executable.
  home.writeFile(file, "[Desktop Entry]\nType=Application\nExec=\"/old/pictaro\" /start\n");
  // The query itself rewrites an entry whose Exec points elsewhere, so checking is enough to
  // repair a moved install.
  EXPECT_TRUE(IsAutoStart(QStringLiteral("Pictaro")));
  EXPECT_FALSE(home.readFile(file).contains("/old/pictaro"));
  EXPECT_TRUE(home.readFile(file).contains(exec)) << home.readFile(file).toStdString();

  // Switched off in the desktop's own settings: not ours to switch back on.
  home.writeFile(file, "[Desktop Entry]\nExec=\"/old/pictaro\" /start\nHidden=true\n");
  // With Hidden=true the entry reports off and is left as it is; the query does not rewrite it.
  EXPECT_FALSE(IsAutoStart(QStringLiteral("Pictaro")));
  EXPECT_TRUE(home.readFile(file).contains("Hidden=true"));

  // Disabling a second time finds no file and still leaves none.
  SetAutoStart(QStringLiteral("Pictaro"), false);
  SetAutoStart(QStringLiteral("Pictaro"), false);
  EXPECT_FALSE(QFile::exists(file));
}

// Only an http or https address with a non-empty host is accepted; the scheme may be in any case.
// An empty host, a space in the host, and every other scheme, including file, javascript and ftp,
// are refused.
TEST(WebLinks, OnlyHttpAndHttpsAddressesFromAServerAreOpened) {
  for (const char* link :
       {"https://example.test/p/1.png", "http://example.test", "HTTPS://Example.test/a?b=c#d"})
    EXPECT_TRUE(IsWebLink(QString::fromLatin1(link))) << link;
  for (const char* link : {"", "file:///etc/passwd", "/usr/bin/xterm", "smb://host/share",
                           "javascript:alert(1)", "https://", "https:///path", "ftp://x.test",
                           "x-scheme-handler://run", "https://exa mple.test/"})
    EXPECT_FALSE(IsWebLink(QString::fromLatin1(link))) << link;
}
