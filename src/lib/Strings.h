#pragma once

#include <QString>

// Cutting a field out of a server's answer or a tool's console output without a parser.
// Positions are 1-based UTF-16 code units; the markers match regardless of the case of the
// letters a to z only.

// The text between StartMarker, searched from Cursor, and the next EndMarker after it.
// An empty StartMarker starts the value at position 1, whatever Cursor holds; an empty
// EndMarker ends it at the end of Text. When EndMarker is a quote, a backslash before a
// quote keeps that quote from ending the value. Cursor becomes one past the first
// character of the end marker, or 0 with an empty result when a marker is missing (a
// Cursor below 1 finds nothing).
QString FindBetween(const QString& Text, const QString& StartMarker, const QString& EndMarker,
                    int& Cursor);

// FindBetween from position 1. With Wrap, a value that is not all blanks comes back with
// the markers around it, as they were passed.
QString TextBetween(const QString& Text, const QString& StartMarker, const QString& EndMarker,
                    bool Wrap = false);

// Text with the backslash escapes of a JSON string decoded. A backslash before any other
// character drops both, and a lone trailing backslash is dropped. A \u escape that is not a
// hexadecimal number throws std::invalid_argument; fewer than four digits at the very end
// of Text are read as they are.
QString UnescapeJson(const QString& Text);
