#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/Posix.h"

namespace pictaro::platform {

// A file that appears at its path complete or not at all. The data goes to a temporary
// file in the same folder (so that rename() can move it into place without copying),
// and commit() renames it over the target, replacing any file there. Until then the
// target is untouched; an AtomicFile destroyed before commit() removes its temporary
// file. Errors throw std::system_error whose message names the target path and the
// system's reason.
class AtomicFile {
 public:
  struct Options {
    // Start of the temporary file's path, to which six random characters are added;
    // empty for ".<name>." in the target's folder, hidden from file managers.
    std::string TempPrefix;
    // Permission bits of the new file; negative for those of any new file (0666 less
    // the umask, and the folder's default ACL).
    int Mode = -1;
    // Whether commit() flushes the file and then the folder entry to the disk, for data
    // that must survive a power loss, not just a crash of the program.
    bool Durable = false;
    // Whether commit() leaves a file that has appeared at the path meanwhile alone: it
    // then throws std::system_error with EEXIST, and the temporary file is removed.
    bool NoReplace = false;
  };

  explicit AtomicFile(std::string Path) : AtomicFile(std::move(Path), Options()) {}
  AtomicFile(std::string Path, Options Opts);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::span<const std::uint8_t> Data);
  void write(const void* Data, std::size_t Size) {
    write(std::span(static_cast<const std::uint8_t*>(Data), Size));
  }
  void commit();

  const std::string& path() const { return Path_; }
  const std::string& tempPath() const { return TempPath_; }
  // The temporary file's descriptor, for a program that writes the data itself (through
  // /dev/fd/N): its writes go to this file whatever takes the name meanwhile.
  int descriptor() const { return Fd_; }

 private:
  [[noreturn]] void fail(int Error) const;
  void flush();
  void writeOut(std::span<const std::uint8_t> Data);

  std::string Path_;
  Options Opts_;
  std::string TempPath_;  // empty once renamed or removed
  int Fd_ = -1;
  // Small writes (chunk headers, CRCs) are gathered so that each costs no system call.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  std::unique_ptr<std::uint8_t[]> Buffer_;
  std::size_t Buffered_ = 0;
};

// Creates the file Path for reading and writing, with the permission bits Mode less the
// umask, when no entry of any kind has that name: never through a symbolic link, not even
// one that points nowhere, and never into an existing file. The file is then the caller's
// alone. An empty descriptor with errno (EEXIST for a name taken) when it cannot.
UniqueFd claimName(const std::string& Path, mode_t Mode);

// Renames From to To unless To exists (then -1 with errno EEXIST), also on file systems
// whose rename cannot refuse to replace: there by a hard link, or where there are none by
// a name reserved with an exclusive create.
int renameNoReplace(const std::string& From, const std::string& To);

}  // namespace pictaro::platform
