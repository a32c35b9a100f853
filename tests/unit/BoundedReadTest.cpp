// What another program hands over (KWin's picture through a pipe, the Screenshot portal's
// file) is read within a limit, and only from what it claims to be.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/wayland/BoundedRead.h"

namespace {

using pictaro::platform::pictureByteLimit;
using pictaro::platform::readAnswered;
using pictaro::platform::takeOwnFile;
using namespace std::chrono_literals;

// The message of what Call throws, or "" when it returns.
std::string thrown(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

void writeFile(const std::string& Path, std::size_t Size) {
  QFile file(QString::fromStdString(Path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(static_cast<qsizetype>(Size), 'p'));
}

bool exists(const std::string& Path) {
  struct stat info {};
  return ::lstat(Path.c_str(), &info) == 0;
}

// Two connected ends, as KWin's pipe is: the test writes to one, the program reads the
// other. A socket pair: a writer whose reader has gone fails instead of being killed.
struct Ends {
  int read = -1;
  int write = -1;
  Ends() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Ends() {
    closeWrite();
    if (read >= 0) ::close(read);
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  // Writes Size bytes, a part at a time as the reader takes them; false once it is gone.
  bool send(std::size_t Size) const {
    const std::vector<char> block(65536, 'k');
    while (Size > 0) {
      const ssize_t sent = ::send(write, block.data(), std::min(Size, block.size()), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      Size -= static_cast<std::size_t>(sent);
    }
    return true;
  }
};

constexpr std::size_t kLimit = 1 << 20;

}  // namespace

TEST(PictureByteLimit, HoldsTheScreensTwiceOverAndNeverLessThanAnEightKPicture) {
  using pictaro::platform::DisplayScreen;
  EXPECT_EQ(pictureByteLimit({}), std::size_t{256} << 20);
  // Two screens of 7680 x 4320 physical pixels.
  const std::vector<DisplayScreen> screens{{{0, 0, 7680, 4320}, 1.0, true},
                                           {{3840, 0, 7680, 4320}, 2.0, false}};
  EXPECT_EQ(pictureByteLimit(screens), std::size_t{2} * 7680 * 4320 * 8);
}

// KWin may write its picture before it answers with its size, or after; it may keep its
// end open, or send more than the picture.
TEST(ReadAnswered, TakesAsManyBytesAsTheAnswerTellsWrittenBeforeOrAfterIt) {
  const struct {
    const char* name;
    bool answerFirst;
    std::size_t written;
    std::size_t told;
  } cases[] = {
      {"answered, then written", true, 300000, 300000},
      {"written beyond what a pipe holds, then answered", false, 300000, 300000},
      {"more written than told", false, 5000, 4000},
      {"exactly the limit", false, kLimit, kLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ends ends;
    std::atomic<bool> written = false;
    std::thread writer([&] {
      if (c.answerFirst) std::this_thread::sleep_for(50ms);
      ends.send(c.written);
      written = true;
    });
    std::vector<std::uint8_t> data;
    const std::string error = thrown([&] {
      data = readAnswered(
          ends.read,
          [&](bool) -> std::optional<std::size_t> {
            if (c.answerFirst || written) return c.told;
            return std::nullopt;
          },
          kLimit, 10s, "the picture");
    });
    writer.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(data, std::vector<std::uint8_t>(c.told, 'k'));
  }
}

TEST(ReadAnswered, AWriterThatSendsTooMuchOrTooLittleIsGivenUpOnAtOnce) {
  const struct {
    const char* name;
    std::size_t written;
    std::optional<std::size_t> told;  // nullopt: never answers
    const char* error;
  } cases[] = {
      {"endless bytes and no answer", 100 * kLimit, std::nullopt, "the picture is larger"},
      {"an answer beyond the limit", 10, kLimit + 1, "the picture is larger"},
      {"fewer bytes than told, then the end", 1000, 2000, "the picture is incomplete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ends ends;
    std::thread writer([&] {
      ends.send(c.written);
      // Closed: the end comes once all is read. An endless writer is stopped by the test.
      if (c.written < kLimit) ends.closeWrite();
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string error = thrown([&] {
      readAnswered(
          ends.read, [&](bool) { return c.told; }, kLimit, 10s, "the picture");
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "waited for the time to run out";
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    ::shutdown(ends.read, SHUT_RDWR);
    writer.join();
  }

  // Closed before any answer: the answer is waited for, and what it throws (KWin's
  // refusal) is what the caller hears.
  Ends ends;
  ends.closeWrite();
  bool waited = false;
  const std::string error = thrown([&] {
    readAnswered(
        ends.read,
        [&](bool Wait) -> std::optional<std::size_t> {
          if (!Wait) return std::nullopt;
          waited = true;
          throw std::runtime_error("refused");
        },
        kLimit, 10s, "the picture");
  });
  EXPECT_TRUE(waited);
  EXPECT_EQ(error, "refused");
}

// The Screenshot portal names a file in a folder of the user's: whatever it turns out to
// be when the program comes to read it, only the user's own picture file is read and
// removed.
TEST(TakeOwnFile, ReadsAndRemovesOnlyARegularFileOfTheUsersOwnWithinTheLimit) {
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString();
  const std::string kept = dir + "/kept.png";  // a picture of the user's, not the portal's
  writeFile(kept, 100);
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* error;  // "" for a file read and removed
  } cases[] = {
      {"a picture", [](const std::string& P) { writeFile(P, 5000); }, ""},
      {"a picture of the limit", [](const std::string& P) { writeFile(P, kLimit); }, ""},
      {"a picture beyond the limit", [](const std::string& P) { writeFile(P, kLimit + 1); },
       "is larger than"},
      {"a link to another picture",
       [&](const std::string& P) { ASSERT_EQ(::symlink(kept.c_str(), P.c_str()), 0); },
       "is a symbolic link"},
      {"a link to nothing",
       [&](const std::string& P) { ASSERT_EQ(::symlink((dir + "/none").c_str(), P.c_str()), 0); },
       "is a symbolic link"},
      // Opened to read, a FIFO would wait for a writer that never comes.
      {"a FIFO", [](const std::string& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0); },
       "is not a regular file"},
      {"a folder", [](const std::string& P) { ASSERT_EQ(::mkdir(P.c_str(), 0700), 0); },
       "is not a regular file"},
      {"nothing", [](const std::string&) {}, "cannot be opened"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/Screenshot-" + std::to_string(++n) + ".png";
    c.make(path);
    std::vector<std::uint8_t> data;
    const std::string error = thrown([&] { data = takeOwnFile(path, kLimit); });
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
      EXPECT_FALSE(data.empty());
      EXPECT_FALSE(exists(path)) << "the portal's file was left behind";
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(error.rfind(path, 0), 0u) << "the message names the file: " << error;
      EXPECT_EQ(exists(path), std::string(c.name) != "nothing") << "removed what is not ours";
    }
  }
  EXPECT_EQ(QFile(QString::fromStdString(kept)).size(), 100) << "the link's target was touched";

  // Another user's file, where the test may make one.
  if (::geteuid() == 0) {
    const std::string path = dir + "/Screenshot-other.png";
    writeFile(path, 100);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const std::string error = thrown([&] { takeOwnFile(path, kLimit); });
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    EXPECT_TRUE(exists(path));
  }
}
