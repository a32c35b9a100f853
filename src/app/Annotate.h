#pragma once

#include "app/CaptureRequest.h"

namespace pictaro::platform {
class Desktop;
}

// Shows the overlay over Request.Picture (the whole screen, frozen) on every monitor of
// Desktop and waits for the user: fills the request's selection and marks, and for Ctrl+C
// or Ctrl+S its target or file. False when the user cancelled.
bool SelectAndAnnotate(pictaro::platform::Desktop& Desktop, TCaptureRequest& Request);
