/*
 * Tests TConfig, which keeps settings under a registry-style key and stores them in a .reg text
 * hive at pictaro/user.reg inside the XDG config folder. Each test runs in its own TempHome;
 * forgetUserHive drops the hive held in memory so that the next TConfig reads the file the way a
 * new run would. The tests cover the stored forms of values, reads of stored data of the wrong
 * type or range (which give the default and a deferred notice), damaged or unusable hive files
 * moved aside to .bad, unreachable folders that fall back to memory, failed or interrupted writes,
 * and writers in two processes. Notices arrive through SetNoticeSink only once the event loop
 * runs, so tests call processEvents before checking them.
 */
#include "lib/Config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "FileSizeLimit.h"
#include "ReadFile.h"
#include "TempHome.h"
#include "lib/Messages.h"
#include "lib/UserAction.h"
#include "platform/Registry.h"

using namespace pictaro::platform;
using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

// The path handed to TConfig; its key in the hive is kKey, the same path under "Software".
const QString kPath = "Varnhold\\Pictaro";
constexpr std::string_view kKey = "Software\\Varnhold\\Pictaro";

void writeFile(const std::string& path, std::string_view text) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement.
  std::ofstream(path, std::ios::binary) << text;
}

// What a read gives, and " (wrong)" when it was taken as a wrong value.
std::string outcome(const std::function<std::string()>& read) {
  std::string got = read();
  // SetUp also takes the list once, so a test starts with no wrong names left over from earlier
  // reads.
  if (!TakeWrongSettings().isEmpty()) got += " (wrong)";
  return got;
}

// Every test gets its own configuration folder, read as at the start of a run, and sees
// the notices the user would be shown.
class ConfigStore : public testing::Test {
 protected:
  void SetUp() override {
    // Delivers notices queued by an earlier test before this test's sink is installed, so they are
    // not counted here.
    QCoreApplication::processEvents();  // what an earlier test left to tell
    // Makes the first TConfig of the test read the hive from disk.
    forgetUserHive();
    (void)takeHiveDamage();
    (void)TakeWrongSettings();
    pictaro::SetNoticeSink([this](const QString& Text) { notices.append(Text); });
  }
  void TearDown() override {
    QCoreApplication::processEvents();
    // The sink is cleared before the fixture and its notices list are destroyed.
    pictaro::SetNoticeSink(nullptr);
    forgetUserHive();
  }

  QStringList notices;

  std::string folder() const { return home_.config().toStdString() + "/pictaro"; }
  std::string hive() const { return home_.hive().toStdString(); }

  // Sorted so that ElementsAre checks do not depend on directory order.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Opens the same key directly, without TConfig, to plant raw stored data or inspect it.
  std::unique_ptr<RegistryKey> openKey() {
    std::error_code ec;
    auto key = RegistryKey::create(kKey, ec);
    EXPECT_TRUE(key) << ec.message();
    return key;
  }

 private:
  TempHome home_;
};

TEST_F(ConfigStore, OpeningCreatesEveryLevelInAPrivateFile) {
  TConfig config(kPath);

  const auto parsed = parseHive(readFile(hive()));
  ASSERT_TRUE(parsed);
  std::vector<std::string> paths;
  for (const RegKey& key : parsed->keys) paths.push_back(key.path);
  // Each level of the path is created as its own key, outermost first.
  EXPECT_THAT(paths, ElementsAre("Software", "Software\\Varnhold", "Software\\Varnhold\\Pictaro"));

  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  // The folder is 0700 and the hive 0600, so only the owner can read the settings.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(hive().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An existing key is opened without writing: the file is not replaced.
  const ino_t inode = st.st_ino;
  TConfig again(kPath);
  ASSERT_EQ(::stat(hive().c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode);
}

TEST_F(ConfigStore, AbsentValuesGiveTheDefaultExactly) {
  const TConfig config(kPath);
  EXPECT_EQ(config.ReadInteger("x", -7), -7);
  EXPECT_EQ(config.ReadString("x", "dflt"), "dflt");
  EXPECT_EQ(config.ReadString("x", ""), "");
  EXPECT_TRUE(config.ReadBoolean("x", true));
  EXPECT_FALSE(config.ReadBoolean("x", false));
}

TEST_F(ConfigStore, WrittenValuesReadBackInAnotherStore) {
  const std::vector<int> ints{0, 1, -1, INT_MIN, INT_MAX};
  // Backslashes, quotes, CRLF, and non-ASCII text including a character outside the BMP that needs
  // a UTF-16 surrogate pair.
  const std::vector<QString> strings{"", "plain", "C:\\dir \"q\"", "two\r\nlines",
                                     "\u00e9\u20ac\U0001F600"};
  {
    // Lives in its own block, so this store is destroyed before the second one reads.
    TConfig config(kPath);
    for (std::size_t i = 0; i < ints.size(); ++i)
      config.WriteInteger(QString("i%1").arg(i), ints[i]);
    for (std::size_t i = 0; i < strings.size(); ++i)
      config.WriteString(QString("s%1").arg(i), strings[i]);
  }
  const TConfig config(kPath);
  for (std::size_t i = 0; i < ints.size(); ++i)
    EXPECT_EQ(config.ReadInteger(QString("i%1").arg(i), 5), ints[i]);
  for (std::size_t i = 0; i < strings.size(); ++i)
    EXPECT_EQ(config.ReadString(QString("s%1").arg(i), "dflt"), strings[i]);
}

TEST_F(ConfigStore, WritesStoreTheRegistryForms) {
  TConfig config(kPath);
  config.WriteBoolean("t", true);
  config.WriteBoolean("f", false);
  config.WriteInteger("n", -2);
  config.WriteString("e", "");
  config.WriteString("s", "ab");

  const auto key = openKey();
  const auto stored = [&](const char* name) {
    const auto v = key->query(name);
    // An absent value gives ~0u, which no real type uses, and no bytes, so it cannot compare equal
    // to any expected pair.
    return v ? std::make_pair(v->type, v->data) : std::make_pair(~0u, Bytes{});
  };
  EXPECT_EQ(stored("t"), std::make_pair(std::uint32_t(REG_DWORD), Bytes{1, 0, 0, 0}));
  EXPECT_EQ(stored("f"), std::make_pair(std::uint32_t(REG_DWORD), Bytes{0, 0, 0, 0}));
  // -2 is 0xFFFFFFFE, stored little-endian as fe ff ff ff.
  EXPECT_EQ(stored("n"), std::make_pair(std::uint32_t(REG_DWORD), Bytes{0xfe, 0xff, 0xff, 0xff}));
  EXPECT_EQ(stored("e"), std::make_pair(std::uint32_t(REG_SZ), Bytes{0, 0}));
  // REG_SZ is UTF-16LE with a terminating null, so "ab" takes 6 bytes and "" takes 2.
  EXPECT_EQ(stored("s"), std::make_pair(std::uint32_t(REG_SZ), Bytes{'a', 0, 'b', 0, 0, 0}));
}

enum class Read { Integer, String, Boolean };

struct StoredCase {
  std::uint32_t type;
  Bytes data;
  Read read;
  std::string expected;  // the value read, or "error: " and the message
};

class StoredData : public ConfigStore, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredData, ReadsAsTheRegistryWould) {
  const StoredCase& c = GetParam();
  // set returns an error code, which is false on success.
  ASSERT_FALSE(openKey()->set("x", c.type, c.data));
  const TConfig config(kPath);
  const std::string got = outcome([&]() -> std::string {
    switch (c.read) {
      case Read::Integer:
        return std::to_string(config.ReadInteger("x", 99));
      case Read::String:
        return config.ReadString("x", "dflt").toStdString();
      case Read::Boolean:
        return config.ReadBoolean("x", false) ? "true" : "false";
    }
    // Reached only for a Read value outside the three cases.
    return {};
  });
  EXPECT_EQ(got, c.expected);
}

// UTF-16LE, low byte first. For example, u"1" with its terminator is 31 00 00 00.
Bytes utf16(std::u16string_view s, bool terminate = true) {
  Bytes out;
  for (char16_t c : s)
    out.insert(out.end(), {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)});
  if (terminate) out.insert(out.end(), {0, 0});
  return out;
}

// Empty data reads as "" for both REG_SZ and REG_BINARY, REG_EXPAND_SZ is not expanded, a missing
// terminator is accepted, and an embedded null ends the text. Any nonzero DWORD is true, and 00 00
// 00 80 is INT_MIN. A number stored as text, a 4-byte REG_BINARY, and a DWORD of 2 or 8 bytes are
// all wrong for an integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredData,
    testing::Values(StoredCase{REG_SZ, {}, Read::String, ""},
                    StoredCase{REG_BINARY, {}, Read::String, ""},
                    StoredCase{REG_EXPAND_SZ, utf16(u"%HOME%\\x"), Read::String, "%HOME%\\x"},
                    StoredCase{REG_SZ, utf16(u"ab", false), Read::String, "ab"},
                    StoredCase{REG_SZ, utf16(std::u16string_view(u"a\0b", 3)), Read::String, "a"},
                    StoredCase{REG_DWORD, {2, 0, 0, 0}, Read::Boolean, "true"},
                    StoredCase{REG_DWORD, {0, 0, 0, 0x80}, Read::Integer, std::to_string(INT_MIN)},
                    StoredCase{REG_SZ, utf16(u"1"), Read::Integer, "99 (wrong)"},
                    StoredCase{REG_SZ, utf16(u"a longer text"), Read::Integer, "99 (wrong)"},
                    StoredCase{REG_SZ, utf16(u"1"), Read::Boolean, "false (wrong)"},
                    StoredCase{REG_BINARY, {1, 0, 0, 0}, Read::Integer, "99 (wrong)"},
                    StoredCase{REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, Read::Integer, "99 (wrong)"},
                    StoredCase{REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}, Read::Integer, "99 (wrong)"},
                    StoredCase{REG_DWORD, {1, 0}, Read::Integer, "99 (wrong)"},
                    StoredCase{REG_DWORD, {1, 0, 0, 0}, Read::String, "dflt (wrong)"}));

// Numbers the program cannot represent at all are wrong like a wrong type; numbers it can
// represent are left to the reader's own rules.
TEST_F(ConfigStore, ValuesOutsideWhatTheProgramCanHoldReadAsTheirDefault) {
  struct Case {
    const char* name;
    int stored;
    int expected;
  };
  {
    TConfig config(kPath);
    // A value that reads back exactly gives no mark; any other gives the default and "(wrong)".
    // For example, left -32769 reads as 7 (wrong), while top -32768 reads back, and hotkey 0x10000
    // gives 0x2C (wrong) where 0xFFFF is kept.
    for (const Case& c :
         {Case{"hotkey", 0x10000, 0x2C}, Case{"hotkey", 0xFFFF, 0xFFFF}, Case{"Width", 40000, 480},
          Case{"height", -1, 360}, Case{"left", -32769, 7}, Case{"top", -32768, -32768},
          Case{"width_2", 32767, 32767}, Case{"area", 9, 9}}) {
      config.WriteInteger(c.name, c.stored);
      EXPECT_EQ(outcome([&] { return std::to_string(config.ReadInteger(c.name, c.expected)); }),
                std::to_string(c.expected) + (c.stored == c.expected ? "" : " (wrong)"))
          << c.name << " = " << c.stored;
    }
  }
  // Every wrong value read while the windows are made is named in one notice.
  TConfig config(kPath);
  config.WriteString("audio", "yes");
  config.WriteInteger("path", 1);
  // "audio" was written as text, so reading it as a boolean gives the default true.
  EXPECT_TRUE(config.ReadBoolean("audio", true));
  EXPECT_EQ(config.ReadString("path", "/home"), "/home");
  // Text cannot be read under a name that holds a switch, even when it was written as text.
  EXPECT_EQ(config.ReadString("audio", "d"), "d") << "a switch is no text";
  EXPECT_TRUE(notices.isEmpty()) << "the notice waits for the event loop";
  QCoreApplication::processEvents();
  // A single notice names both settings, and "audio" appears once even though it was read wrongly
  // twice.
  EXPECT_EQ(notices, QStringList{WrongSettingsText({"audio", "path"})});
}

TEST_F(ConfigStore, TwoOpenStoresSeeEachOthersWrites) {
  TConfig a(kPath);
  TConfig b(kPath);
  a.WriteInteger("fromA", 1);
  b.WriteString("fromB", "b");
  EXPECT_EQ(b.ReadInteger("fromA", 0), 1);
  EXPECT_EQ(a.ReadString("fromB", ""), "b");
  // Value names match without regard to case, so "FROMa" and "froma" are the same value.
  a.WriteInteger("FROMa", 2);  // same value, other case
  EXPECT_EQ(b.ReadInteger("froma", 0), 2);
}

TEST_F(ConfigStore, HiveIsReadOnceAndAFileReplacedMeanwhileIsReadBeforeTheNextWrite) {
  TConfig config(kPath);
  config.WriteInteger("old", 1);
  // Replaces the hive on disk behind the open store with nothing but the header.
  writeFile(hive(), "Windows Registry Editor Version 5.00\n");
  EXPECT_EQ(config.ReadInteger("old", 0), 1) << "reads come from memory";
  // The key went with the hand edit; writing brings it back, without what the edit removed.
  config.WriteInteger("new", 2);
  EXPECT_EQ(config.ReadInteger("new", 0), 2);
  EXPECT_EQ(config.ReadInteger("old", 0), 0);

  const auto key = openKey();
  // Removing a value returns an error code, and removing an absent value is not an error.
  EXPECT_FALSE(key->remove("new"));
  EXPECT_FALSE(key->query("new"));
  EXPECT_FALSE(key->remove("new"));  // already gone: no error
}

TEST_F(ConfigStore, DamagedHiveGivesDefaultsAndIsMovedAsideByTheFirstWrite) {
  const std::string damaged =
      "Windows Registry Editor Version 5.00\n\n[Software\\Varnhold]\n"
      "\"n\"=dword:5\nnot a hive\n\x01\x02";
  fs::create_directories(folder());
  writeFile(hive(), damaged);

  // Opening the store creates its key: the first write.
  TConfig config(kPath);
  // The damaged file is moved aside byte for byte at the first write, which is when the key is
  // created.
  EXPECT_EQ(readFile(hive() + ".bad"), damaged);
  // Nothing from the damaged file is read.
  EXPECT_EQ(config.ReadInteger("n", -1), -1);
  config.WriteInteger("m", 6);
  EXPECT_EQ(config.ReadInteger("m", 0), 6);
  QCoreApplication::processEvents();
  // One notice names both the hive and where it was moved.
  EXPECT_EQ(notices, QStringList{SettingsMovedAsideText(QString::fromStdString(hive()),
                                                        QString::fromStdString(hive() + ".bad"))});

  // The next run moves a second damaged file beside the first.
  writeFile(hive(), "second");
  // Simulates the next run, which reads the file again.
  forgetUserHive();
  TConfig reopened(kPath);
  EXPECT_EQ(readFile(hive() + ".bad"), damaged);
  // .bad is taken, so the second damaged file becomes .bad.1 and the first is kept.
  EXPECT_EQ(readFile(hive() + ".bad.1"), "second");
  QCoreApplication::processEvents();
  ASSERT_EQ(notices.size(), 2);
  EXPECT_TRUE(notices[1].contains(QString::fromStdString(hive() + ".bad.1")));
  // The hive is replaced by one that parses.
  EXPECT_TRUE(parseHive(readFile(hive())));
}

struct NotAHiveCase {
  const char* what;
  std::function<void(const std::string& hive)> make;
};

class NotAHive : public ConfigStore, public testing::WithParamInterface<NotAHiveCase> {};

// What no settings file can be is damaged: read as empty (a FIFO without blocking), then
// moved aside and replaced by the first write.
TEST_P(NotAHive, StartsOnDefaultsAndIsMovedAside) {
  fs::create_directories(folder());
  // Puts something at the hive path that is not a regular file of usable size.
  GetParam().make(hive());
  TConfig config(kPath);
  EXPECT_EQ(config.ReadInteger("saveto", -1), -1);
  // symlink_status checks the link itself, not what it points to.
  EXPECT_TRUE(fs::exists(fs::symlink_status(hive() + ".bad")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hive())));
  EXPECT_TRUE(parseHive(readFile(hive())));
  QCoreApplication::processEvents();
  EXPECT_EQ(notices.size(), 1);
  // Only the link is moved aside; its target is untouched.
  EXPECT_TRUE(fs::exists("/dev/zero")) << "what a link led to was moved";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAHive,
    testing::Values(NotAHiveCase{"Fifo", [](const std::string& h) { ::mkfifo(h.c_str(), 0600); }},
                    NotAHiveCase{"LinkToADevice",
                                 [](const std::string& h) { fs::create_symlink("/dev/zero", h); }},
                    NotAHiveCase{"LargerThanOneMebibyte",
                                 [](const std::string& h) {
                                   // The loop stops only once the text is larger than
                                   // kMaxHiveSize, so the file exceeds the limit by at least one
                                   // byte.
                                   std::string text = "Windows Registry Editor Version 5.00\n\n";
                                   while (text.size() <= kMaxHiveSize) text += "; padding\n";
                                   writeFile(h, text);
                                 }}),
    [](const testing::TestParamInfo<NotAHiveCase>& p) { return p.param.what; });

TEST_F(ConfigStore, HiveThatIsASymbolicLinkStaysOneAndItsTargetIsWritten) {
  const std::string dotfiles = folder() + "-dotfiles";
  fs::create_directories(folder());
  fs::create_directories(dotfiles);
  writeFile(dotfiles + "/user.reg",
            "Windows Registry Editor Version 5.00\n\n[Software\\Varnhold\\Pictaro]\n"
            "\"kept\"=dword:00000007\n");
  // Relative to the folder: .. is the config folder, so the link resolves to
  // folder()-dotfiles/user.reg.
  fs::create_symlink("../pictaro-dotfiles/user.reg", hive());
  {
    TConfig config(kPath);
    EXPECT_EQ(config.ReadInteger("kept", 0), 7);
    config.WriteInteger("new", 8);
  }
  EXPECT_TRUE(fs::is_symlink(hive()));
  EXPECT_EQ(fs::read_symlink(hive()), "../pictaro-dotfiles/user.reg");
  const auto parsed = parseHive(readFile(dotfiles + "/user.reg"));
  ASSERT_TRUE(parsed);
  // The planted "kept" and the written "new", both in the link's target.
  EXPECT_EQ(parsed->findKey(kKey)->values.size(), 2u);
  // The folder holds only the link and the lock, with no temporary file.
  EXPECT_THAT(entries(), ElementsAre("user.reg", "user.reg.lock"));

  // A link to a file that does not exist yet: the first write creates it.
  fs::remove(dotfiles + "/user.reg");
  forgetUserHive();
  // A temporary store that is written and then destroyed at once.
  TConfig(kPath).WriteInteger("again", 1);
  EXPECT_TRUE(fs::is_symlink(hive()));
  EXPECT_TRUE(parseHive(readFile(dotfiles + "/user.reg")));
  fs::remove_all(dotfiles);
}

TEST_F(ConfigStore, HiveSavedByRegeditInUtf16IsReadAndRewrittenInOurForm) {
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n[Software\\Varnhold\\Pictaro]\r\n"
      u"\"language\"=\"ja\"\r\n\"path\"=\"/home/\u5c71\u7530\"\r\n\"saveto\"=dword:00000003\r\n";
  // A UTF-16LE byte order mark, followed by the text low byte first with CRLF line ends.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  fs::create_directories(folder());
  writeFile(hive(), bytes);

  TConfig config(kPath);
  EXPECT_EQ(config.ReadString("language", ""), "ja");
  // The same two characters as in the UTF-16 text, here in UTF-8.
  EXPECT_EQ(config.ReadString("path", ""), QString::fromUtf8("/home/\xe5\xb1\xb1\xe7\x94\xb0"));
  EXPECT_EQ(config.ReadInteger("saveto", 0), 3);
  config.WriteInteger("saveto", 1);
  const std::string written = readFile(hive());
  // The rewrite is UTF-8 with LF line ends and has no byte order mark before the header.
  EXPECT_TRUE(written.starts_with("Windows Registry Editor Version 5.00\n")) << written;
  EXPECT_NE(written.find("\"language\"=\"ja\""), std::string::npos) << written;
  QCoreApplication::processEvents();
  // A file in another encoding is not treated as damage.
  EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
  EXPECT_THAT(entries(), ElementsAre("user.reg", "user.reg.lock"));
}

TEST_F(ConfigStore, ZeroByteHiveIsEmptyNotDamaged) {
  // Made with mode 0700 here, because the store did not create it.
  ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
  writeFile(hive(), "");
  TConfig config(kPath);
  config.WriteInteger("n", 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(notices.isEmpty());
  // No .bad file: an empty hive is not moved aside.
  EXPECT_THAT(entries(), ElementsAre("user.reg", "user.reg.lock"));
}

struct UnreachableCase {
  const char* what;
  std::function<void(const std::string& folder)> prepare;
  int error;
};

class UnreachableHive : public ConfigStore, public testing::WithParamInterface<UnreachableCase> {};

// The program runs on its settings in memory, and says so once.
TEST_P(UnreachableHive, GivesDefaultsKeepsWritesInMemoryAndSaysSoOnce) {
  // Leaves the hive path impossible to create, whoever runs the test.
  GetParam().prepare(folder());

  std::error_code ec;
  // create still returns a key even though ec reports the error.
  EXPECT_TRUE(RegistryKey::create(kKey, ec));
  EXPECT_EQ(ec, std::errc(GetParam().error));
  // Drops any notice that create raised, so only TConfig's notices are counted.
  notices.clear();

  TConfig config(kPath);
  EXPECT_EQ(config.ReadInteger("x", 3), 3);
  EXPECT_EQ(config.ReadString("x", "d"), "d");
  config.WriteInteger("x", 1);
  config.WriteString("y", "s");
  EXPECT_EQ(config.ReadInteger("x", 3), 1);
  // A new store sees the writes that were kept only in memory.
  EXPECT_EQ(TConfig(kPath).ReadString("y", "d"), "s");
  QCoreApplication::processEvents();
  // Several writes, but only one notice.
  ASSERT_EQ(notices.size(), 1) << notices.join('|').toStdString();
  EXPECT_EQ(notices[0], SettingsNotSavedText(QString::fromStdString(hive()),
                                             std::make_error_code(std::errc(GetParam().error))));
}

// Ways that also hold for root, whom file modes do not stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreachableHive,
    testing::Values(UnreachableCase{"HiveIsAFolder",
                                    [](const std::string& f) {
                                      // A folder where the hive file should be.
                                      fs::create_directories(f + "/user.reg");
                                    },
                                    EISDIR},
                    UnreachableCase{"FolderIsAFile",
                                    [](const std::string& f) { writeFile(f, "file"); }, ENOTDIR}),
    [](const testing::TestParamInfo<UnreachableCase>& p) { return p.param.what; });

TEST_F(ConfigStore, FailedWriteKeepsTheEarlierHiveAndNoTemporaryFile) {
  TConfig config(kPath);
  config.WriteString("keep", "old");
  const std::string before = readFile(hive());

  // In a child, whose file size limit makes every write of the new hive fail (EFBIG).
  const int status = RunWithFileSizeLimit(16, [&] {
    config.WriteString("big", QString(500, 'x'));
    if (config.ReadString("big", "") != QString(500, 'x')) return 2;
    QCoreApplication::processEvents();
    return notices.size() == 1 ? 0 : 3;
  });
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The parent's file is still the earlier hive.
  EXPECT_EQ(readFile(hive()), before);
  EXPECT_THAT(entries(), ElementsAre("user.reg", "user.reg.lock"));
  EXPECT_EQ(config.ReadString("keep", ""), "old");
}

TEST_F(ConfigStore, TemporaryFileOfAKilledWriterIsRemovedByTheNextWrite) {
  TConfig config(kPath);
  // A leftover that matches the pattern of a writer's temporary file.
  writeFile(hive() + ".tmp.Ab12Cd", "half a hive");
  config.WriteInteger("n", 1);
  EXPECT_THAT(entries(), ElementsAre("user.reg", "user.reg.lock"));
}

TEST_F(ConfigStore, WritersInTwoProcessesLoseNothing) {
  constexpr int kEach = 200;
  // Both processes write the same hive at once, 200 distinct values each.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An exception in the child becomes exit status 1; _exit skips the destructors and atexit
    // handlers inherited from the parent.
    try {
      TConfig config(kPath);
      for (int i = 0; i < kEach; ++i) config.WriteInteger(QString("child%1").arg(i), i);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  {
    TConfig config(kPath);
    for (int i = 0; i < kEach; ++i) config.WriteInteger(QString("parent%1").arg(i), i);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // What the next run reads.
  forgetUserHive();
  // Every value from both writers must be in the file.
  const TConfig config(kPath);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(config.ReadInteger(QString("child%1").arg(i), -1), i);
    EXPECT_EQ(config.ReadInteger(QString("parent%1").arg(i), -1), i);
  }
  const auto parsed = parseHive(readFile(hive()));
  ASSERT_TRUE(parsed);
  // 400 values in all, so no write from either process was lost.
  EXPECT_EQ(parsed->findKey(kKey)->values.size(), 2u * kEach);
}

TEST_F(ConfigStore, HivePathFollowsTheXdgConfigFolder) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* expected;
  };
  ::setenv("HOME", "/home/me", 1);
  // A trailing slash is dropped, and an empty or relative XDG_CONFIG_HOME falls back to
  // $HOME/.config, as with an unset one.
  for (const Case& c :
       {Case{"/cfg", "/cfg/pictaro/user.reg"}, Case{"/cfg/", "/cfg/pictaro/user.reg"},
        Case{"relative/cfg", "/home/me/.config/pictaro/user.reg"},
        Case{"", "/home/me/.config/pictaro/user.reg"},
        Case{nullptr, "/home/me/.config/pictaro/user.reg"}}) {
    if (c.xdg)
      ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userHivePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
