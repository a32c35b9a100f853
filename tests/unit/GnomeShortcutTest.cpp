// The GNOME keyboard shortcut that runs the capture command on desktops that keep global
// keys to themselves: written through the real gsettings, into a settings file of the
// test's own.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "TempHome.h"
#include "platform/wayland/GnomeShortcut.h"
#include "platform/wayland/SwayBinding.h"
#include "platform/x11/GlobalKey.h"

namespace {

using namespace pictaro::platform;

// These are the settings schema and the fixed path under custom-keybindings where the program
// keeps its own shortcut. ours() reads one key of that relocatable entry.
const QString kSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kOurs =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pictaro/");

// Runs the real gsettings for up to ten seconds and returns its trimmed standard output. The
// result is empty when gsettings printed nothing, which is what the skip checks look for.
QString gsettings(const QStringList& Arguments) {
  QProcess process;
  process.start(QStringLiteral("gsettings"), Arguments);
  process.waitForFinished(10'000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Returns the value in gsettings' printed form, so strings come back inside single quotes.
QString ours(const char* Key) {
  return gsettings({QStringLiteral("get"), kSchema + QStringLiteral(".custom-keybinding:") + kOurs,
                    QString::fromLatin1(Key)});
}

// withShortcutPath edits the printed form of a string array. Adding puts the path at the end
// exactly once, so ['/p/', '/a/'] becomes ['/a/', '/p/']. Removing drops it, and an empty result
// is written as "@as []". The other entries keep their order and escapes, as the '/it\'s/' case
// shows.
TEST(GnomeShortcutTest, PathListKeepsOthersInOrderAndHoldsOursOnce) {
  struct Case {
    const char* List;
    bool Present;
    const char* Expected;
  };
  const Case cases[] = {
      {"@as []", true, "['/p/']"},
      {"['/a/', '/b/']", true, "['/a/', '/b/', '/p/']"},
      {"['/p/', '/a/']", true, "['/a/', '/p/']"},
      {"['/a/', '/p/', '/b/']", false, "['/a/', '/b/']"},
      {"['/p/']", false, "@as []"},
      {"@as []", false, "@as []"},
      {R"(['/it\'s/'])", true, R"(['/it\'s/', '/p/'])"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withShortcutPath(QString::fromUtf8(c.List), QStringLiteral("/p/"), c.Present),
              QString::fromUtf8(c.Expected))
        << c.List << " " << c.Present;
}

// Modifiers come out as <Shift>, <Control>, <Alt> in that order, before the key name. A modifier
// key alone gives an empty string.
TEST(GnomeShortcutTest, AcceleratorsNameKeysAsGnomeDoes) {
  EXPECT_EQ(gnomeAccelerator(0x2C, ModShift | ModControl), QStringLiteral("<Shift><Control>Print"));
  EXPECT_EQ(gnomeAccelerator(0x41, ModAlt), QStringLiteral("<Alt>a"));
  EXPECT_EQ(gnomeAccelerator(0x7B, 0), QStringLiteral("F12"));
  EXPECT_EQ(gnomeAccelerator(0x2E, ModControl | ModAlt), QStringLiteral("<Control><Alt>Delete"));
  EXPECT_EQ(gnomeAccelerator(0x10, ModShift), QString());
}

// A binding line is "bindsym", then the modifiers in the order Shift, Ctrl, Alt joined by '+' with
// the key, then "exec" and the command unchanged. A modifier key alone gives an empty line.
TEST(GnomeShortcutTest, SwayBindingsNameKeysAsSwayDoes) {
  const QString command = QStringLiteral("'/usr/bin/pictaro' --capture");
  struct Case {
    std::uint16_t Key;
    unsigned Modifiers;
    const char* Line;
  };
  const Case cases[] = {
      {0x2C, 0, "bindsym Print exec '/usr/bin/pictaro' --capture"},
      {0x2C, ModShift | ModControl, "bindsym Shift+Ctrl+Print exec '/usr/bin/pictaro' --capture"},
      {0x41, ModAlt, "bindsym Alt+a exec '/usr/bin/pictaro' --capture"},
      {0x35, ModControl | ModAlt, "bindsym Ctrl+Alt+5 exec '/usr/bin/pictaro' --capture"},
      {0x7B, 0, "bindsym F12 exec '/usr/bin/pictaro' --capture"},
      {0x2E, ModShift, "bindsym Shift+Delete exec '/usr/bin/pictaro' --capture"},
      {0x10, ModShift, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(swayBinding(c.Key, c.Modifiers, command), QString::fromUtf8(c.Line)) << c.Key;
}

// normalAccelerator maps two spellings of the same keys to one string. Modifier order is ignored,
// Primary, Ctrl and Control count as one, as do Mod1 and Alt, and the key name's case is ignored.
// An unknown modifier such as <Hyper> is kept, so "<Hyper>a" differs from "a".
TEST(GnomeShortcutTest, AcceleratorsCompareWhateverTheirModifiersOrderOrAlias) {
  struct Case {
    const char* A;
    const char* B;
    bool Same;
  };
  const Case cases[] = {
      {"<Shift><Control>Print", "<Control><Shift>Print", true},
      {"<Primary><Shift>print", "<Shift><Ctrl>Print", true},
      {"<Mod1>F4", "<Alt>F4", true},
      {"<Super>a", "<Super>A", true},
      {"Print", "<Shift>Print", false},
      {"<Alt>Print", "<Control>Print", false},
      {"<Hyper>a", "a", false},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        normalAccelerator(QString::fromUtf8(c.A)) == normalAccelerator(QString::fromUtf8(c.B)),
        c.Same)
        << c.A << " / " << c.B;
  EXPECT_EQ(normalAccelerator(QString()), QString());
  // stringsIn reads either a printed array or a single quoted string and undoes \' escapes. The
  // empty array "@as []" gives no strings.
  EXPECT_EQ(stringsIn(QStringLiteral("['<Super>a', 'Print']")),
            QStringList({QStringLiteral("<Super>a"), QStringLiteral("Print")}));
  EXPECT_EQ(stringsIn(QStringLiteral(R"('it\'s')")), QStringList({QStringLiteral("it's")}));
  EXPECT_EQ(stringsIn(QStringLiteral("@as []")), QStringList());
}

TEST(GnomeShortcutTest, KeysTheShellOrAnotherShortcutBindsAreFoundTaken) {
  if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() ||
      gsettings({QStringLiteral("list-keys"), QStringLiteral("org.gnome.shell.keybindings")})
          .isEmpty())
    GTEST_SKIP() << "no gsettings or no GNOME Shell settings schemas";
  // The keyfile backend is set after TempHome, so each gsettings call below reads and writes the
  // test's own settings file.
  TempHome home;
  qputenv("GSETTINGS_BACKEND", "keyfile");
  // The shell's screenshot key out of the box, and a shortcut of the user's own.
  EXPECT_EQ(gnomeShortcutOwner(QStringLiteral("Print")),
            QStringLiteral("org.gnome.shell.keybindings show-screenshot-ui"));
  // This adds a user shortcut the way a settings panel would: name and binding on a custom0 entry,
  // then its path in the list.
  const QString theirs =
      QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
  const QString entry = kSchema + QStringLiteral(".custom-keybinding:") + theirs;
  gsettings({QStringLiteral("set"), entry, QStringLiteral("name"), QStringLiteral("'Terminal'")});
  gsettings({QStringLiteral("set"), entry, QStringLiteral("binding"),
             QStringLiteral("'<Primary><Alt>t'")});
  gsettings({QStringLiteral("set"), kSchema, QStringLiteral("custom-keybindings"),
             QStringLiteral("['%1']").arg(theirs)});
  // The query <Control><Alt>t finds the binding stored as <Primary><Alt>t, so owners are compared
  // in their normal form. A custom shortcut's owner is its name.
  EXPECT_EQ(gnomeShortcutOwner(QStringLiteral("<Control><Alt>t")), QStringLiteral("Terminal"));
  // Our own shortcut is no other's, and a free key is nobody's.
  setGnomeShortcut(QStringLiteral("<Shift><Control>Print"), QStringLiteral("pictaro --capture"));
  // The program's own entry is never reported as taken.
  EXPECT_EQ(gnomeShortcutOwner(QStringLiteral("<Shift><Control>Print")), QString());
  qunsetenv("GSETTINGS_BACKEND");
}

TEST(GnomeShortcutTest, AddedChangedAndRemovedLeavingTheUsersOwn) {
  if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty() ||
      gsettings({QStringLiteral("list-keys"), kSchema}).isEmpty())
    GTEST_SKIP() << "no gsettings or no GNOME settings schemas";
  TempHome home;
  qputenv("GSETTINGS_BACKEND", "keyfile");
  const QString theirs =
      QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
  gsettings({QStringLiteral("set"), kSchema, QStringLiteral("custom-keybindings"),
             QStringLiteral("['%1']").arg(theirs)});

  // Setting twice keeps one entry and replaces its binding, as the checks on the list and on the
  // binding below show.
  setGnomeShortcut(QStringLiteral("<Shift><Control>Print"),
                   QStringLiteral("'/opt/my pictaro/pictaro' --capture"));
  setGnomeShortcut(QStringLiteral("<Alt>F9"),
                   QStringLiteral("'/opt/my pictaro/pictaro' --capture"));
  // The user's entry stays first and untouched, and ours is appended after it.
  EXPECT_EQ(gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")}),
            QStringLiteral("['%1', '%2']").arg(theirs, kOurs));
  EXPECT_TRUE(hasGnomeShortcut());
  EXPECT_EQ(ours("binding"), QStringLiteral("'<Alt>F9'"));
  // The command contains single quotes, so gsettings prints the stored string in double quotes.
  EXPECT_EQ(ours("command"), QStringLiteral(R"("'/opt/my pictaro/pictaro' --capture")"));
  EXPECT_EQ(ours("name"), QStringLiteral("'Pictaro'"));

  // Removing takes our path out of the list and resets the entry's keys, so the command reads back
  // as an empty string.
  removeGnomeShortcut();
  EXPECT_FALSE(hasGnomeShortcut());
  EXPECT_EQ(gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")}),
            QStringLiteral("['%1']").arg(theirs));
  EXPECT_EQ(ours("command"), QStringLiteral("''"));
  qunsetenv("GSETTINGS_BACKEND");
}

}  // namespace
