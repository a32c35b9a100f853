#pragma once

#include <QString>

// The program's four-part version formatted with Format's four integer placeholders
// (major, minor, release, build); "0.0.0.0" when the build carries no version.
QString GetAppVersion(const QString& Format);
// Parses a version text such as "3.4.0.0"; false when it is not four numbers.
bool ParseVersion(const QString& Text, int (&Parts)[4]);

// Opens a link, a file or a folder with the desktop's default handler, without waiting.
void ShellOpen(const QString& FileName);

// Whether a link that came from a server is a plain web address (http or https with a
// host). Only such links are opened: anything else from outside (a file path, a
// file:, smb: or other handler's scheme) could make the desktop run or open something
// the user never asked for.
bool IsWebLink(const QString& Link);
// Opens a link that came from a server when it is a web address; drops it otherwise.
// Returns whether it was opened.
bool OpenWebLink(const QString& Link);
