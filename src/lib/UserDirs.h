#pragma once

#include <QString>

// The folder that the XDG user-dirs configuration ($XDG_CONFIG_HOME/user-dirs.dirs)
// names for Name ("DESKTOP", "PICTURES", ...), or Home when it names none.
QString UserDirFromConfig(const QString& ConfigText, const QString& Name, const QString& Home);

// The same for the current user, read from the environment and the file; the home
// folder when the named folder is not configured or does not exist.
QString UserDir(const QString& Name);
