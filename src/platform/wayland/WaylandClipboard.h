#pragma once

#include <QByteArray>
#include <QString>

// The clipboard on a Wayland compositor that guards it: GNOME's mutter takes a selection
// only from the program with the keyboard focus, which a capture started by a key
// binding or a command never has. wl-copy (wl-clipboard) gets the focus for a moment as a
// client of its own and then serves the data in the background until something else is
// copied; Qt's own clipboard would be dropped.
namespace pictaro::platform {

// Whether copies go through wl-copy: the program runs on Wayland and wl-copy is
// installed.
bool clipboardThroughWlCopy();

// Puts Data on the clipboard as MimeType (empty: text, offered in every text type).
// Throws std::runtime_error when wl-copy fails.
void wlCopy(const QByteArray& Data, const QString& MimeType);

}  // namespace pictaro::platform
