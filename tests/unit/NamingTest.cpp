/*
 * Checks how a new capture's file name is chosen in a folder: sequential numbers either continue
 * past the largest number in use or fill the first free one, date-time names take a suffix when
 * the name is taken, and only some folder entries count as holding a number. A fixture gives each
 * test a fresh temporary folder and a fixed moment. Because the moment is fixed, the DateTime
 * names are predictable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/Naming.h"

namespace {

class NamingTest : public ::testing::Test {
 protected:
  // Creates an empty file of that name. The ASSERT returns only from this helper when it fails,
  // but gtest still marks the test failed.
  void touch(const QString& name) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Keeps only the file name, so expectations do not depend on where the temporary folder lies.
  QString next(TNaming mode, const char* ext) {
    return QFileInfo(NewFilenameIn(dir.path(), mode, QString::fromLatin1(ext), now)).fileName();
  }
  QTemporaryDir dir;
  // The fixed moment that DateTime mode turns into the stamp seen in the expected names.
  QDateTime now{QDate(2026, 12, 3), QTime(7, 5, 9)};
};

TEST_F(NamingTest, SequentialModesContinueOrFillGaps) {
  for (const char* name : {"P-001.png", "P-002.png", "P-005.jpg"}) touch(name);
  // Sequential1 goes one past the largest number of any extension, so 5 becomes 6. Sequential2
  // takes the first number with no file of the same extension, so png gets 3 and jpg gets 1.
  EXPECT_EQ(next(TNaming::Sequential1, "png"), "P-006.png");
  EXPECT_EQ(next(TNaming::Sequential2, "png"), "P-003.png");
  EXPECT_EQ(next(TNaming::Sequential2, "jpg"), "P-001.jpg");
}

TEST_F(NamingTest, EmptyFolderStartsAtOne) {
  EXPECT_EQ(next(TNaming::Sequential1, "gif"), "P-001.gif");
  EXPECT_EQ(next(TNaming::Sequential2, "bmp"), "P-001.bmp");
}

TEST_F(NamingTest, NumbersGrowPastThreeDigits) {
  touch("P-999.png");
  // The number widens instead of staying at three digits.
  EXPECT_EQ(next(TNaming::Sequential1, "png"), "P-1000.png");
}

TEST_F(NamingTest, WhatCountsAsANumber) {
  // -1 stands for "no number". Digits are read up to the first non-digit, a minus sign is kept, a
  // name without an extension gets none, and a value above 2147483647 gets none.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"P-010.png", 10},
      {"P-12.5.png", 12},
      {"P-abc.png", -1},
      {"P-.png", -1},
      {"P-007", -1},
      {"P-20261203-070509.png", -1},
      {"P--4.png", -4},
      {"P-2147483647.png", 2147483647},
      {"P-2147483648.png", -1},
  };
  for (const auto& [name, number] : cases)
    EXPECT_EQ(NumberOfName(QString::fromLatin1(name)), number) << name;
}

TEST_F(NamingTest, OnlyUpperCasePrefixedFilesAndNonPlainFoldersCount) {
  touch("p-010.png");
  touch("x-020.png");
  ASSERT_TRUE(QDir(dir.path()).mkdir("P-030.dat"));
  // Lower-case or other prefixes do not count, and neither does a plain folder.
  EXPECT_EQ(FindLastNumber(dir.path()), 0);
  // A folder its owner may not write to is no plain folder: it counts.
  ASSERT_TRUE(QDir(dir.path()).mkdir("P-050.dat"));
  ::chmod(QFile::encodeName(dir.filePath("P-050.dat")).constData(), 0555);
  // Once its owner cannot write to it, the folder counts and gives 50.
  EXPECT_EQ(FindLastNumber(dir.path()), 50);
  // A folder that does not exist gives 0 instead of failing.
  EXPECT_EQ(FindLastNumber(dir.path() + "/missing"), 0);
}

TEST_F(NamingTest, LinksTakeTheirNamesAndFoldersAreNoFiles) {
  // A folder named like the next file does not stop the name from being used.
  ASSERT_TRUE(QDir(dir.path()).mkdir("P-001.png"));
  EXPECT_EQ(next(TNaming::Sequential2, "png"), "P-001.png");
  // A link to a file takes its number and its name.
  touch("target");
  ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("P-007.png")));
  // The link named P-007 counts, so the next number is 8.
  EXPECT_EQ(next(TNaming::Sequential1, "png"), "P-008.png");
  // A link that points nowhere takes its name too: a file written there would land
  // where it points.
  ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("P-001.mp4")));
  ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("P-20261203-070509.mp4")));
  // Dangling links still hold their names, so number 1 is passed over and the date name takes the
  // suffix -2.
  EXPECT_EQ(next(TNaming::Sequential2, "mp4"), "P-002.mp4");
  EXPECT_EQ(next(TNaming::DateTime, "mp4"), "P-20261203-070509-2.mp4");
}

TEST_F(NamingTest, TheLargestNumberDoesNotOverflow) {
  touch("P-2147483647.png");
  // One past the int maximum is still produced correctly.
  EXPECT_EQ(next(TNaming::Sequential1, "png"), "P-2147483648.png");
}

TEST_F(NamingTest, DateTimeNamesNeverReplaceACaptureOfTheSameSecond) {
  // Each clash within the same second moves to the next suffix, -2 and then -3.
  EXPECT_EQ(next(TNaming::DateTime, "png"), "P-20261203-070509.png");
  touch("P-20261203-070509.png");
  EXPECT_EQ(next(TNaming::DateTime, "png"), "P-20261203-070509-2.png");
  touch("P-20261203-070509-2.png");
  EXPECT_EQ(next(TNaming::DateTime, "png"), "P-20261203-070509-3.png");
  // Date names leave the sequential numbering alone.
  EXPECT_EQ(next(TNaming::Sequential1, "png"), "P-001.png");
}

TEST(JoinPath, OneDelimiterAndNoNulls) {
  // A slash is added only when the folder lacks one. An empty folder yields the bare name, and an
  // embedded NUL character throws.
  EXPECT_EQ(JoinPath("/a/b", "P-001.png"), "/a/b/P-001.png");
  EXPECT_EQ(JoinPath("/a/b/", "P-001.png"), "/a/b/P-001.png");
  EXPECT_EQ(JoinPath("", "P-001.png"), "P-001.png");
  EXPECT_THROW(JoinPath(QString("/a") + QChar(0) + "b", "x"), std::invalid_argument);
}

}  // namespace
