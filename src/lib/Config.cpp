#include "lib/Config.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Registry.h"

namespace reg = pictaro::platform;

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

[[noreturn]] void fail(const char* what, const QString& name) {
  throw EConfigError(std::string(what) + " '" + utf8(name) + "'");
}

}  // namespace

TConfig::TConfig(const QString& Path) {
  std::error_code ec;
  // A key that cannot be opened leaves FReg null: reads give defaults, writes fail.
  FReg = reg::RegistryKey::create(utf8("Software\\" + Path), ec);
}

TConfig::~TConfig() = default;

int TConfig::ReadInteger(const QString& Name, int Default) const {
  if (!FReg) return Default;
  const auto value = FReg->query(utf8(Name));
  if (!value) return Default;
  // The data are fetched into a 4-byte integer, so data that do not fit fail before the
  // type is looked at; text is a plain type mismatch whatever its length.
  const bool text = value->type == reg::REG_SZ || value->type == reg::REG_EXPAND_SZ;
  if (!text && value->data.size() > 4) fail("Failed to get data for", Name);
  if (value->type != reg::REG_DWORD) fail("Invalid data type for", Name);
  if (value->data.size() != 4) fail("Failed to get data for", Name);
  const auto& d = value->data;
  return static_cast<int>(static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
                          static_cast<std::uint32_t>(d[2]) << 16 |
                          static_cast<std::uint32_t>(d[3]) << 24);
}

QString TConfig::ReadString(const QString& Name, const QString& Default) const {
  if (!FReg) return Default;
  const auto value = FReg->query(utf8(Name));
  if (!value) return Default;
  if (value->data.empty()) return QString();
  if (value->type != reg::REG_SZ && value->type != reg::REG_EXPAND_SZ)
    fail("Invalid data type for", Name);
  QString result;
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value->data[i] | value->data[i + 1] << 8);
    if (unit == 0) break;
    result.append(QChar(unit));
  }
  return result;
}

bool TConfig::ReadBoolean(const QString& Name, bool Default) const {
  return ReadInteger(Name, Default ? 1 : 0) != 0;
}

void TConfig::WriteInteger(const QString& Name, int Value) {
  const auto v = static_cast<std::uint32_t>(Value);
  const std::array<std::uint8_t, 4> data{
      static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  if (!FReg || FReg->set(utf8(Name), reg::REG_DWORD, data)) fail("Failed to set data for", Name);
}

void TConfig::WriteString(const QString& Name, const QString& Value) {
  std::vector<std::uint8_t> data;
  data.reserve(static_cast<std::size_t>(Value.size()) * 2 + 2);
  const auto* units = Value.utf16();
  for (qsizetype i = 0; i <= Value.size(); ++i) {  // through the terminating null
    const auto unit = static_cast<char16_t>(i < Value.size() ? units[i] : 0);
    data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (!FReg || FReg->set(utf8(Name), reg::REG_SZ, data)) fail("Failed to set data for", Name);
}

void TConfig::WriteBoolean(const QString& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }
