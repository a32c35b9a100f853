#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Hive.h"

// The registry operations the program needs, over the user's hive file
// ${XDG_CONFIG_HOME:-$HOME/.config}/pictaro/user.reg.
//
// The file is read once per run and kept in memory; every key of the process shares that
// copy, so reads cost no file access. Each change is one atomic replacement of the file
// (temporary file in the same folder, fsync, rename) under an exclusive lock, so it is on
// disk when the call returns; a file that another process replaced meanwhile is read
// again first, so that no writer loses another's values. A settings file that is a
// symbolic link stays one: writes go to the file it points to.
//
// A hive that is not valid .reg text, is not a regular file (a FIFO, a device) or is far
// larger than any settings file (1 MiB) counts as damaged: it is read as empty, and the
// first write moves it aside (never over an earlier one) before it writes a new hive; the
// program is told once through takeHiveDamage(). A hive that cannot be written leaves
// the change in memory: the call reports the error, and reads see the new value.
namespace pictaro::platform {

std::string userHivePath();

// Files larger than this are no settings file of ours.
constexpr std::size_t kMaxHiveSize = 1 << 20;

class RegistryKey {
 public:
  // Opens HKEY_CURRENT_USER\subkey, creating it and its missing parents. Returns nullptr
  // only for a path that no key can have; otherwise the key, with the reason in ec when
  // the hive could not be read or the new key not written (the key then lives in memory).
  static std::unique_ptr<RegistryKey> create(std::string_view subkey, std::error_code& ec);

  // The value Name of HKEY_CURRENT_USER\subkey, read without creating or writing
  // anything; nullopt when the key or the value does not exist or the hive is unreadable.
  static std::optional<RegValue> peek(std::string_view subkey, std::string_view name);

  // nullopt when the value does not exist.
  std::optional<RegValue> query(std::string_view name) const;
  // The change is made in memory in any case; the error tells why it is not on disk.
  std::error_code set(std::string_view name, std::uint32_t type,
                      std::span<const std::uint8_t> data);
  // Removing a value that does not exist is no error.
  std::error_code remove(std::string_view name);

  const std::string& path() const { return path_; }

 private:
  RegistryKey(std::string hivePath, std::string subkey)
      : hivePath_(std::move(hivePath)), path_(std::move(subkey)) {}
  std::string hivePath_;
  std::string path_;
};

// A damaged hive file that a write moved aside: where it was and where it is now.
struct HiveMovedAside {
  std::string path;
  std::string movedTo;
};
// The last damaged hive moved aside, once.
std::optional<HiveMovedAside> takeHiveDamage();

// Forgets the copy in memory: the next access reads the file again, as a new run would.
void forgetUserHive();

}  // namespace pictaro::platform
