#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// Names of capture files in the save folder: "P-001.png" and on, or "P-20261212-213000.png".
enum class TNaming {
  Sequential1,  // continues after the highest "P-" number of any extension; never fills gaps
  Sequential2,  // the lowest number free for this extension
  DateTime,
};

// The path of the next capture file; Now is the local time of the request. Raises
// std::invalid_argument when the folder or the name holds a character no path may hold.
QString NewFilenameIn(const QString& Folder, TNaming Mode, const QString& Ext,
                      const QDateTime& Now);

// The highest number among the folder's "P-<number>.<anything>" entries, 0 when there is
// none or the folder cannot be listed. A plain folder does not count; one its owner may
// not write to does; links are followed.
std::int64_t FindLastNumber(const QString& Folder);

// The number a "P-" name stands for: the text from its third character up to the first
// dot after it, read as a signed 32-bit number; -1 when that is not a number.
std::int64_t NumberOfName(const QString& Name);

// Folder and name with one path delimiter between them; an empty folder gives the name.
QString JoinPath(const QString& Folder, const QString& Name);
