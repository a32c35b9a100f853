#pragma once

#include <QString>
#include <functional>

class QObject;

namespace pictaro::platform {

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the session bus) to
// show the folder of the file Path with the file selected. The call does not wait:
// OnFailed runs later when no file manager takes the request, and never once Context is
// gone.
void ShowInFileManager(const QString& Path, QObject* Context, std::function<void()> OnFailed);

}  // namespace pictaro::platform
