#pragma once

#include <QString>
#include <optional>

#include "app/CaptureRequest.h"

namespace pictaro::platform {
class Desktop;
}

// Shows the overlay over Request.Picture (the whole screen, frozen) on every monitor of
// Desktop and waits for the user: fills the request's selection and marks, and for Ctrl+C
// or Ctrl+S its target or file. False when the user cancelled.
bool SelectAndAnnotate(pictaro::platform::Desktop& Desktop, TCaptureRequest& Request);

// The format a file the user named is written in, as its extension says (tPNG, tJPG, tGIF
// or tBMP); nullopt for a type Pictaro does not write.
std::optional<int> NamedFileFormat(const QString& File);
// That File names a type Pictaro does not write, in the interface language.
QString UnwrittenTypeText(const QString& File);
