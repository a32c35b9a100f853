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
// Every write re-reads the file under an exclusive lock, applies the change and
// replaces the file atomically (temporary file in the same folder, fsync, rename),
// so it is on disk when the call returns and several open keys, in this process or
// another, see each other's writes at once. A hive file that is not valid .reg text is
// read as empty; the first write moves it aside (never over an earlier one) before it
// writes a new hive, and the program is told once through takeHiveDamageNotice().
namespace pictaro::platform {

std::string userHivePath();

class RegistryKey {
 public:
  // Opens HKEY_CURRENT_USER\subkey, creating it and its missing parents.
  // Returns nullptr, with the reason in ec, when the key can be neither read nor created.
  static std::unique_ptr<RegistryKey> create(std::string_view subkey, std::error_code& ec);

  // nullopt when the value does not exist (or the hive cannot be read).
  std::optional<RegValue> query(std::string_view name) const;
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

// The message for the user after a damaged hive file was moved aside, once.
std::optional<std::string> takeHiveDamageNotice();

}  // namespace pictaro::platform
