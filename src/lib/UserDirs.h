#pragma once

#include <QString>
#include <optional>

// The folder that the XDG user-dirs configuration ($XDG_CONFIG_HOME/user-dirs.dirs)
// names for Name ("DESKTOP", "PICTURES", ...); nullopt when it names none.
std::optional<QString> NamedUserDir(const QString& ConfigText, const QString& Name,
                                    const QString& Home);
// The same, or Home when the configuration names none.
QString UserDirFromConfig(const QString& ConfigText, const QString& Name, const QString& Home);

// The folder as `xdg-user-dir Name` answers it for the current user: the one the file
// names, else ~/Desktop for "DESKTOP"; the home folder when that folder does not exist.
QString UserDir(const QString& Name);
