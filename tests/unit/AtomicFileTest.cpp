/*
 * Checks that AtomicFile writes into a hidden temporary file beside the target and puts it at the
 * target's name only on commit, removing it when the object goes without a commit. The fixture
 * gives each test an empty temporary folder and lists what is left in it, so each test can show
 * that no temporary file remains. The tests cover buffered writes, the NoReplace option and
 * renameNoReplace, the file's mode under a umask or a given Mode, errors thrown as
 * std::system_error naming the path, and a save that fails midway in a child process under a file
 * size limit.
 */
#include "platform/AtomicFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "FileSizeLimit.h"
#include "ReadFile.h"
#include "output/Save.h"

using pictaro::platform::AtomicFile;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

class AtomicFiles : public testing::Test {
 protected:
  std::string path(const char* Name) const { return Dir_.path().toStdString() + "/" + Name; }
  // Sorted, so ElementsAre does not depend on the order in which the folder lists its entries.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir_.path().toStdString()))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  QTemporaryDir Dir_;
};

TEST_F(AtomicFiles, NothingAppearsBeforeCommitAndNothingStaysWithout) {
  {
    AtomicFile file(path("a.png"));
    file.write("half", 4);
    EXPECT_FALSE(fs::exists(path("a.png")));
    // The temporary file is made in the target's folder, under a hidden name that starts with the
    // target's.
    EXPECT_EQ(fs::path(file.tempPath()).parent_path(), fs::path(path("a.png")).parent_path());
    EXPECT_THAT(fs::path(file.tempPath()).filename().string(), testing::StartsWith(".a.png."));
  }
  // Leaving the scope without commit removed the temporary file.
  EXPECT_THAT(entries(), testing::IsEmpty());
}

TEST_F(AtomicFiles, CommitReplacesTheTargetWithAllThatWasWritten) {
  // An older file at the name is there to be replaced by commit.
  std::ofstream(path("a.png")) << "older and longer content";
  std::string expected;
  {
    AtomicFile file(path("a.png"));
    // Small writes that gather in the buffer and one larger than it, in order.
    for (int i = 0; i < 3000; ++i) {
      const std::string piece = std::to_string(i) + ",";
      file.write(piece.data(), piece.size());
      expected += piece;
    }
    const std::string big(200000, 'x');
    file.write(big.data(), big.size());
    expected += big;
    file.write("end", 3);
    expected += "end";
    file.commit();
  }
  // The bytes arrive whole and in order, across the buffered pieces and the one written past the
  // buffer.
  EXPECT_EQ(readFile(path("a.png")), expected);
  // Only the target is left; the temporary name is gone after commit.
  EXPECT_THAT(entries(), ElementsAre("a.png"));
}

// A name chosen because it was free may be taken by another program before the file is
// complete: that file stays as it is, and the temporary one goes.
TEST_F(AtomicFiles, CommitWithoutReplaceLeavesAFileThatAppearedMeanwhile) {
  AtomicFile::Options keep;
  keep.NoReplace = true;
  try {
    AtomicFile file(path("P-001.png"), keep);
    file.write("ours", 4);
    // Another writer takes the name after the temporary file was opened and before commit.
    std::ofstream(path("P-001.png")) << "theirs";
    file.commit();
    // Reached only if commit did not throw.
    ADD_FAILURE() << "the other file was replaced";
  } catch (const std::system_error& e) {
    // NoReplace makes commit fail with file_exists instead of renaming over the file.
    EXPECT_EQ(e.code(), std::errc::file_exists);
  }
  EXPECT_EQ(readFile(path("P-001.png")), "theirs");
  // The temporary file was removed as the exception left the scope.
  EXPECT_THAT(entries(), ElementsAre("P-001.png"));

  AtomicFile free(path("P-002.png"), keep);
  free.write("ours", 4);
  // With the name still free, a NoReplace commit succeeds as usual.
  free.commit();
  EXPECT_EQ(readFile(path("P-002.png")), "ours");
}

TEST_F(AtomicFiles, RenameWithoutReplaceRefusesAnExistingName) {
  std::ofstream(path("from")) << "new";
  std::ofstream(path("to")) << "old";
  // Returns -1 with errno EEXIST, as a POSIX call does, when the new name exists, and 0 once it is
  // free.
  EXPECT_EQ(pictaro::platform::renameNoReplace(path("from"), path("to")), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readFile(path("to")), "old");
  fs::remove(path("to"));
  EXPECT_EQ(pictaro::platform::renameNoReplace(path("from"), path("to")), 0);
  EXPECT_EQ(readFile(path("to")), "new");
  EXPECT_THAT(entries(), ElementsAre("to"));
}

TEST_F(AtomicFiles, NewFilesGetTheModeOfAnyNewFile) {
  for (const auto& [mask, mode] :
       {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {002, 0664}}) {
    const mode_t old = ::umask(mask);
    AtomicFile file(path("m"));
    file.commit();
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(path("m").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << std::oct << mask;
  }
  // A given Mode of 0600 is what the file gets.
  AtomicFile file(path("private"), {.TempPrefix = "", .Mode = 0600, .Durable = true});
  file.commit();
  struct stat st {};
  ASSERT_EQ(::stat(path("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFiles, MissingFolderIsReportedWithThePath) {
  const std::string target = path("gone") + "/P-001.png";
  try {
    // The constructor already throws, before any write, because the folder does not exist.
    AtomicFile file(target);
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    // The message is "Cannot write", then the path, then the system's text for the error.
    EXPECT_EQ(std::string(e.what()), "Cannot write " + target + ": No such file or directory");
  }
}

// A write that fails midway (the disk full, say) keeps the older file and leaves no other;
// here the file size limit of a child process makes the writes fail (EFBIG).
TEST_F(AtomicFiles, FailedSaveKeepsTheOlderFileAndNoTemporaryOne) {
  std::ofstream(path("P-001.png")) << "the older capture";
  TBitmap bitmap;
  bitmap.SetSize(300, 200, 32);
  // Fills all the pixel bytes of 300 x 200 pixels at 32 bits, more than the 100000-byte limit, so
  // the save must fail partway.
  for (std::size_t i = 0; i < bitmap.Stride * 200; ++i)
    bitmap.Pixels[i] = static_cast<std::uint8_t>(i * 7919 >> 3);

  // The child reports 0 for the expected error, 3 for another message, and 2 when the save did not
  // throw.
  const int status = RunWithFileSizeLimit(100000, [&] {
    try {
      SaveAsBMP(bitmap, QString::fromStdString(path("P-001.png")));
    } catch (const std::system_error& e) {
      return std::string(e.what()) == "Cannot write " + path("P-001.png") + ": File too large" ? 0
                                                                                               : 3;
    }
    return 2;
  });
  ASSERT_NE(status, -1);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The older capture is untouched, and no temporary file is left beside it.
  EXPECT_EQ(readFile(path("P-001.png")), "the older capture");
  EXPECT_THAT(entries(), ElementsAre("P-001.png"));
}

}  // namespace
