#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "annotate/Marks.h"
#include "app/Naming.h"

// The places of the capture areas and the save targets in their lists, as they are stored.
// Areas added later go after the first ones, so that no stored value changes meaning.
enum TCaptureArea {
  aScreen = 0,
  aRegion = 1,
  aActiveWindow = 2,
  aControl = 3,
  aWebPage = 4,
  aColor = 5,
  aSelect = 6,  // a part of the frozen screen, chosen and marked up in the overlay
};
enum TSaveTarget {
  tPNG = 0,
  tJPG = 1,
  tGIF = 2,
  tBMP = 3,
  tMP4 = 4,
  tClipboard = 5,
  tUpload = 6,
  tPrinter = 7
};

// What one press of the hotkey did, for whoever asked for it and for whoever tells the
// user where the capture went.
struct TCaptureOutcome {
  enum TKind : std::uint8_t {
    Nothing,           // the press was ignored or captured nothing
    File,              // Text: the file written (an image, or a recording that ended)
    Clipboard,         // the image is on the clipboard
    Printer,           // the image went to the printer
    Link,              // Text: the uploaded image's link, opened
    Color,             // Text: the colour code, on the clipboard
    RecordingStarted,  // Text: the file the recording goes to
    // Text: a recording that did not finish as asked, the file and what plays of it;
    // shown in a message box too
    RecordingUnfinished,
    Failed,  // Text: the reason, as the user is shown it
  };
  TKind Kind = Nothing;
  QString Text;
  // For a failure: whether the program shows the reason itself, in a message box. One
  // that nothing else shows is told in the notification after the press.
  bool Shown = true;
  // For a recording's start: the key that stops it, as the user presses it.
  QString HotKey = {};
};

// When the capture sound plays.
enum class TCaptureSound : std::uint8_t { None, Before, After };

// Everything one capture asks for. A press of the hotkey asks for what the window shows;
// the tray's items, the capture command and the overlay build their own from it. Every
// member has its default, so {Area, Target, Folder} stays a whole request.
struct TCaptureRequest {
  int Area = aScreen;
  int Target = tPNG;
  QString Folder;
  int Quality = 90;  // of a JPG, 1 to 100
  bool Cursor = true;
  TCaptureSound Sound = TCaptureSound::None;
  TNaming Naming = TNaming::Sequential1;
  // For a film: the sound with it, and ffmpeg's log kept beside it.
  bool Audio = false;
  bool RecordLog = false;
  // A file the user named, written (or replaced) instead of a new name in Folder; its
  // extension gives the format (NamedFileFormat), and no other type is written.
  QString File{};
  // For the selected area: the screen as it was frozen (physical pixels of the whole
  // screen), the part of it chosen and the marks drawn over it. Without a picture the
  // screen is frozen and the user asked for the rest.
  std::shared_ptr<const QImage> Picture{};
  QRect Selection{};
  std::vector<TMark> Marks{};
};
