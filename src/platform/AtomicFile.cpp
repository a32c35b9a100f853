#include "platform/AtomicFile.h"

#include "base/Folders.h"
#include "base/Posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

namespace pictaro::platform {

namespace {

std::string defaultTempPrefix(const std::string& Path) {
  const auto slash = Path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return Path.substr(0, nameStart) + "." + Path.substr(nameStart) + ".";
}

// Like mkstemp, but the file is created with the mode of any new file (mkstemp's are
// always 0600), so the umask and a default ACL apply as the user expects.
int createUnique(const std::string& Prefix, mode_t Mode, std::string& TempPath) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      static_cast<std::uint64_t>(::getpid())};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    TempPath = Prefix;
    for (int i = 0; i < 6; ++i) TempPath += kChars[pick(random)];
    UniqueFd fd = claimName(TempPath, Mode);
    if (fd || errno != EEXIST) return fd.release();
  }
  return -1;
}

}  // namespace

UniqueFd claimName(const std::string& Path, mode_t Mode) {
  // O_EXCL refuses any entry at the name, a symbolic link included; O_NOFOLLOW says so
  // again for systems where it might not.
  return UniqueFd(::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode));
}

int renameNoReplace(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (::link(From.c_str(), To.c_str()) == 0) return ::unlink(From.c_str());
  if (errno == EEXIST) return -1;
  // No hard links here (FAT): the name is taken first, then the file renamed over it.
  if (!claimName(To, 0600)) return -1;
  if (::rename(From.c_str(), To.c_str()) == 0) return 0;
  const int error = errno;
  ::unlink(To.c_str());
  errno = error;
  return -1;
}

AtomicFile::AtomicFile(std::string Path, Options Opts)
    : Path_(std::move(Path)),
      Opts_(std::move(Opts)),
      Buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {
  const std::string prefix = Opts_.TempPrefix.empty() ? defaultTempPrefix(Path_) : Opts_.TempPrefix;
  // A file with a mode of its own never has more access than that, not even while written.
  Fd_ = createUnique(prefix, Opts_.Mode >= 0 ? static_cast<mode_t>(Opts_.Mode) : 0666, TempPath_);
  if (Fd_ < 0) {
    TempPath_.clear();
    fail(errno);
  }
}

AtomicFile::~AtomicFile() {
  if (Fd_ >= 0) ::close(Fd_);
  if (!TempPath_.empty()) ::unlink(TempPath_.c_str());
}

void AtomicFile::fail(int Error) const {
  throw std::system_error(Error, std::generic_category(), "Cannot write " + Path_);
}

void AtomicFile::writeOut(std::span<const std::uint8_t> Data) {
  while (!Data.empty()) {
    const ssize_t n = ::write(Fd_, Data.data(), Data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    Data = Data.subspan(static_cast<std::size_t>(n));
  }
}

void AtomicFile::flush() { writeOut(std::span(Buffer_.get(), std::exchange(Buffered_, 0))); }

void AtomicFile::write(std::span<const std::uint8_t> Data) {
  if (Fd_ < 0) fail(EBADF);
  if (Buffered_ + Data.size() <= kBufferSize) {
    if (!Data.empty()) std::memcpy(Buffer_.get() + Buffered_, Data.data(), Data.size());
    Buffered_ += Data.size();
    return;
  }
  flush();
  if (Data.size() < kBufferSize) {
    std::memcpy(Buffer_.get(), Data.data(), Data.size());
    Buffered_ = Data.size();
  } else {
    writeOut(Data);
  }
}

void AtomicFile::commit() {
  if (Fd_ < 0) fail(EBADF);
  flush();
  if (Opts_.Mode >= 0 && ::fchmod(Fd_, static_cast<mode_t>(Opts_.Mode)) != 0) fail(errno);
  if (Opts_.Durable && ::fsync(Fd_) != 0) fail(errno);
  // close() is where some file systems (NFS) report a failed write.
  if (::close(std::exchange(Fd_, -1)) != 0) fail(errno);
  const int renamed = Opts_.NoReplace ? renameNoReplace(TempPath_, Path_)
                                      : ::rename(TempPath_.c_str(), Path_.c_str());
  if (renamed != 0) fail(errno);
  TempPath_.clear();
  if (Opts_.Durable) {
    // The rename itself must reach the disk for the new file to survive a power loss.
    const UniqueFd folder(::open(folderOf(Path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) fail(errno);
    if (::fsync(folder.get()) != 0 && errno != EINVAL) fail(errno);
  }
}

}  // namespace pictaro::platform
