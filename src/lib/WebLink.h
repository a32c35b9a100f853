#pragma once

#include <QString>

// Whether a link that came from a server is a plain web address (http or https with a
// host). Only such links are opened: anything else from outside (a file path, a
// file:, smb: or other handler's scheme) could make the desktop run or open something
// the user never asked for.
bool IsWebLink(const QString& Link);
// Opens a link that came from a server when it is a web address; drops it otherwise.
// Returns whether it was opened.
bool OpenWebLink(const QString& Link);
