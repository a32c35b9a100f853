#pragma once

#include <QString>

// The program's four-part version formatted with Format's four integer placeholders
// (major, minor, release, build); "0.0.0.0" when the build carries no version.
QString GetAppVersion(const QString& Format);
// Parses a version text such as "3.4.0.0"; false when it is not four numbers.
bool ParseVersion(const QString& Text, int (&Parts)[4]);
