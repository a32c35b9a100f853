/*
 * Reads bytes that another process supplies, under a size limit taken from the screens.
 * readAnswered gathers a pipe's bytes while polling an answer that tells their count; takeOwnFile
 * checks a named file's type, owner and size before reading and removing it. Both throw
 * std::runtime_error whose message starts with the caller's name for the data.
 */
#include "platform/wayland/BoundedRead.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/Posix.h"

namespace pictaro::platform {

std::size_t pictureByteLimit(const std::vector<DisplayScreen>& Screens) {
  constexpr std::uint64_t kLeast = std::uint64_t{256} << 20;
  std::uint64_t pixels = 0;
  for (const DisplayScreen& screen : Screens)
    pixels += static_cast<std::uint64_t>(std::max(screen.box.width, 0)) *
              static_cast<std::uint64_t>(std::max(screen.box.height, 0));
  // Two 1920x1080 screens give 4,147,200 pixels, times 8 is 33,177,600 bytes, under the floor, so
  // 268,435,456; widths or heights below zero count as 0, and no screens give the floor.
  return static_cast<std::size_t>(std::max(kLeast, pixels * 8));
}

std::vector<std::uint8_t> readAnswered(
    int Fd, const std::function<std::optional<std::size_t>(bool Wait)>& Answer, std::size_t Limit,
    std::chrono::milliseconds Timeout, const std::string& What) {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  // Each answer is checked against Limit as it comes, whether asked with or without waiting.
  const auto told = [&](bool Wait) {
    const std::optional<std::size_t> size = Answer(Wait);
    if (size && *size > Limit)
      throw std::runtime_error(What + " is larger than a picture of the screens can be");
    return size;
  };
  std::optional<std::size_t> size;
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[65536];
  for (;;) {
    if (!size) size = told(false);
    // Bytes read before the answer can exceed what it tells; the loop then ends and the resize
    // below drops the excess.
    if (size && data.size() >= *size) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error(What + " did not come in time");
    pollfd wait{Fd, POLLIN, 0};
    // Waits at most 20 ms so Answer is asked again and the deadline checked while nothing arrives;
    // a timeout or EINTR just loops.
    const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long>(left.count(), 20)));
    if (ready < 0 && errno != EINTR)
      throw std::runtime_error(What + " cannot be read: " + std::strerror(errno));
    if (ready <= 0) continue;
    // Before the answer, one byte beyond the limit tells that the writer sends too much.
    const std::size_t room = size ? *size - data.size() : Limit + 1 - data.size();
    const ssize_t got = ::read(Fd, chunk, std::min(room, sizeof chunk));
    // EAGAIN is passed over, for a non-blocking Fd.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) throw std::runtime_error(What + " cannot be read: " + std::strerror(errno));
    if (got == 0) {
      if (size) throw std::runtime_error(What + " is incomplete");
      // The writer closed its end before it answered: the answer tells why.
      size = told(true);
      if (!size) throw std::runtime_error(What + " did not come");
      continue;
    }
    data.insert(data.end(), chunk, chunk + got);
    if (!size && data.size() > Limit)
      throw std::runtime_error(What + " is larger than a picture of the screens can be");
  }
  // size is always set here, since the loop ends only once it is known.
  data.resize(*size);
  return data;
}

std::vector<std::uint8_t> takeOwnFile(const std::string& Path, std::size_t Limit) {
  // Not blocking: opening a FIFO to read would wait for a writer.
  const UniqueFd fd(
      ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // O_NOFOLLOW makes open fail with ELOOP when the last part of Path is a symbolic link.
  if (!fd) {
    if (errno == ELOOP) throw std::runtime_error(Path + " is a symbolic link, not a picture");
    throw std::runtime_error(Path + " cannot be opened: " + std::strerror(errno));
  }
  struct stat info {};
  // fstat looks at the descriptor, so the checks apply to the very file that is read; the owner is
  // compared with the effective user id.
  if (::fstat(fd.get(), &info) != 0)
    throw std::runtime_error(Path + " cannot be read: " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw std::runtime_error(Path + " is not a regular file");
  if (info.st_uid != ::geteuid()) throw std::runtime_error(Path + " belongs to another user");
  if (static_cast<std::uint64_t>(info.st_size) > Limit)
    throw std::runtime_error(Path + " is larger than a picture of the screens can be");

  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(Path + " cannot be read: " + std::strerror(errno));
    if (got == 0) break;
    data.insert(data.end(), chunk, chunk + got);
    // A file that grows while it is read is not the picture that was written.
    if (data.size() > Limit)
      throw std::runtime_error(Path + " is larger than a picture of the screens can be");
  }
  // Removed only while its name still leads to the file that was read.
  struct stat now {};
  // If lstat fails or the name now leads elsewhere, the file stays and its contents are still
  // returned.
  if (::lstat(Path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino)
    ::unlink(Path.c_str());
  return data;
}

}  // namespace pictaro::platform
