#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

namespace pictaro::platform {
class RegistryKey;
}

// The key under "Software\" that holds every setting of the program.
inline const QString kConfigPath = QStringLiteral("Varnhold\\Pictaro");

class EConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the program can use of each stored setting: its type and the numbers it can
// represent at all. A stored value outside them counts as a value of the wrong type.
// Numbers the program can represent but that no list entry or menu item has (an "area"
// of 9) are left to the reader, whose rules for them differ.
enum class TSettingType { Integer, Boolean, String };
struct TSettingRule {
  const char* Name;
  TSettingType Type;
  std::int64_t Min = INT32_MIN;
  std::int64_t Max = INT32_MAX;
};
std::span<const TSettingRule> SettingRules();
// The rule of a value name (matched without regard to case); null for names of no rule.
const TSettingRule* FindSettingRule(const QString& Name);

// A store over one key of the user's registry hive: "Software\" + the caller's path.
// Created for one load or one save and freed right after it.
//
// Settings never stop the program: a stored value of the wrong type, or outside what its
// rule allows, reads as the caller's default, and the user is told once, in one notice
// that names every such value read while the windows were being made. A write that
// cannot reach the disk keeps the value in memory for the rest of the run and tells the
// user once.
// The language the user chose ("language"), else the locale's; read without touching the
// settings file, for a start that only passes a request on.
QString StoredLanguage();

class TConfig {
 public:
  explicit TConfig(const QString& Path);
  ~TConfig();
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;

  int ReadInteger(const QString& Name, int Default) const;
  QString ReadString(const QString& Name, const QString& Default) const;
  bool ReadBoolean(const QString& Name, bool Default) const;
  void WriteInteger(const QString& Name, int Value);
  void WriteString(const QString& Name, const QString& Value);
  void WriteBoolean(const QString& Name, bool Value);

 private:
  std::unique_ptr<pictaro::platform::RegistryKey> FReg;  // null only for an invalid path
};

// The names of the wrong values read since the last call, each once, in the order read.
// The notice about them takes them itself; tests ask here.
QStringList TakeWrongSettings();
