#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

namespace pictaro::platform {
class RegistryKey;
}

// The key under "Software\" that holds every setting of the program.
inline const QString kConfigPath = QStringLiteral("Varnhold\\Pictaro");

// A store over one key of the user's registry hive: "Software\" + the caller's path.
// Created for one load or one save and freed right after it.
class EConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  std::unique_ptr<pictaro::platform::RegistryKey> FReg;  // null when the key cannot be opened
};
