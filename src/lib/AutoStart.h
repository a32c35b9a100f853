#pragma once

#include <QString>

// Starting at the user's logon, through an XDG autostart entry
// ${XDG_CONFIG_HOME:-~/.config}/autostart/<Name>.desktop that runs this executable
// with "/start".

// Whether the entry exists; an existing entry is rewritten with the current path of the
// executable, so a program that was moved keeps starting from its new place. An entry
// the user switched off in the desktop's settings (Hidden=true) counts as absent.
bool IsAutoStart(const QString& Name);
// Writes or removes the entry; writing raises EConfigError when it fails.
void SetAutoStart(const QString& Name, bool Enable);

// The Exec line's command for an executable: the path quoted as desktop entries quote
// arguments, then " /start".
QString AutoStartCommand(const QString& Executable);
QString AutoStartFile(const QString& Name);
