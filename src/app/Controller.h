#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <optional>

#include "app/CaptureRequest.h"
#include "capture/Rect.h"

class TCapture;
class TWebBrowser;
struct TBitmap;

// What the controller needs of the rest of the program, each as a small function; an
// unset one is taken as "there is none".
struct TControllerHooks {
  // The region frame's hole.
  std::function<std::optional<TRect>()> Region;
  // The browser window's page.
  std::function<TWebBrowser*()> Browser;
  // Lets the user choose a part of Request.Picture and mark it up: fills its selection
  // and marks, and may change its target or name its file. False when the user cancelled.
  std::function<bool(TCaptureRequest& Request)> Select;
  // The pixels per inch a printed capture is laid out at.
  std::function<int()> PrintDpi;
  std::function<void()> PlaySound;
};

// The capture controller: turns one request into an image and sends it to the request's
// target, through the writers, the clipboard, the printer or the image store. It reads
// nothing but the request and what it was handed: the capture session asks it for every
// image press, and it asks the overlay, through its Select hook, for the part of the
// frozen screen to write.
class TCaptureController {
 public:
  TCaptureController(TCapture& Grabber, TControllerHooks Hooks);
  void SetGrabber(TCapture& Grabber) { FGrabber = &Grabber; }

  // One image capture with its sounds and its output: what it did. Nothing for an empty
  // area or a selection the user cancelled. Throws pictaro::UserError with the reason the
  // user is shown.
  TCaptureOutcome Capture(TCaptureRequest Request);
  // Fills Bitmap from the request's area (for the selected area, the marked-up selection).
  void Grab(TBitmap& Bitmap, const TCaptureRequest& Request);
  // The whole screen now, as one picture in physical pixels, opaque.
  std::shared_ptr<const QImage> Freeze(bool Cursor);

 private:
  TCaptureOutcome Write(const TBitmap& Bitmap, const TCaptureRequest& Request);
  // Uploads the capture and opens its link; one that could not be uploaded is kept as a
  // PNG file in the request's folder, and the failure names it.
  TCaptureOutcome Upload(const TBitmap& Bitmap, const TCaptureRequest& Request);

  TCapture* FGrabber;
  TControllerHooks FHooks;
};
