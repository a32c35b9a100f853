/*
 * Saves eight locale and XDG variables, points HOME and XDG_CONFIG_HOME into a fresh temporary
 * folder and creates its .config; the destructor sets each saved variable back, or unsets it.
 * Writes create missing parent folders, and a failed read gives an empty array.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>

// Gives a test its own HOME and XDG folders, and puts the environment back afterwards.
class TempHome {
 public:
  TempHome() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      // An empty optional marks a variable that was unset, so restoring can tell it from one set
      // to an empty value.
      saved_[name] =
          qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config().toUtf8());
    QDir().mkpath(config());
  }
  ~TempHome() {
    for (const auto& [name, value] : saved_) {
      if (value)
        qputenv(name.c_str(), *value);
      else
        qunsetenv(name.c_str());
    }
  }
  QString path() const { return dir_.path(); }
  QString config() const { return dir_.path() + QStringLiteral("/.config"); }
  QString hive() const { return config() + QStringLiteral("/pictaro/user.reg"); }

  void writeFile(const QString& path, const QByteArray& text) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
  }
  QByteArray readFile(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  // Declared first, so the folder exists before the constructor body uses path() and is removed
  // only after the destructor body has restored the environment.
  QTemporaryDir dir_;
  std::map<std::string, std::optional<QByteArray>> saved_;
};
