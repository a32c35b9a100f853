#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The current user's registry hive, kept as one text file in the Windows .reg form:
//
//   Windows Registry Editor Version 5.00
//
//   [Software\Varnhold\Pictaro]
//   "saveto"=dword:00000000
//   "path"="/home/me/Desktop"
//   "cmd"=hex(2):25,00,00,00
//
// Keys and value names compare without regard to case and keep the case they were
// first written with. This module is the pure model: parsing and formatting.
namespace pictaro::platform {

// Registry value types, numbered as the .reg form numbers them in hex(N).
enum RegType : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
};

struct RegValue {
  std::string name;  // UTF-8; empty for the key's default value ("@" in the text)
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;  // raw bytes as the registry holds them (REG_SZ: UTF-16LE)
};

struct RegKey {
  std::string path;  // without a root, e.g. "Software\\Varnhold\\Pictaro"
  std::vector<RegValue> values;
};

struct Hive {
  std::vector<RegKey> keys;  // in the order they were created

  RegKey* findKey(std::string_view path);
  const RegKey* findKey(std::string_view path) const;
  // Creates the key and every missing level above it; returns the key.
  RegKey& createKey(std::string_view path);
};

const RegValue* findValue(const RegKey& key, std::string_view name);
// Sets or replaces the value; a new value keeps the given name's case.
void setValue(RegKey& key, std::string_view name, std::uint32_t type,
              std::vector<std::uint8_t> data);
// Returns whether a value was removed.
bool removeValue(RegKey& key, std::string_view name);

// Case-insensitive equality of key paths and value names.
bool sameName(std::string_view a, std::string_view b);

// Whether a key path or value name can be kept in the text form: valid UTF-8 without
// line breaks or nulls; a key path also needs every level between backslashes non-empty.
bool validKeyPath(std::string_view path);
bool validValueName(std::string_view name);

struct ParseError {
  int line = 0;  // 1-based
  std::string reason;
};

// Parses the text of a hive file: UTF-8 (with or without a byte-order mark), or UTF-16LE
// behind its byte-order mark as regedit saves it. Fails on anything that is not valid
// .reg text. formatHive always writes UTF-8.
std::optional<Hive> parseHive(std::string_view text, ParseError* error = nullptr);
std::string formatHive(const Hive& hive);

}  // namespace pictaro::platform
