#pragma once

#include <QString>

// Opens a link, a file or a folder with the desktop's default handler, without waiting.
// False when no handler could be started (no xdg-open installed). When the handler ends
// with a failure soon after (xdg-open finds no program for it), the user is told once,
// as a failed user action is told.
bool ShellOpen(const QString& FileName);
// Opens Target, or throws a UserError that says no opener is installed: without one the
// click would do nothing at all.
void OpenOrSaySo(const QString& Target);
// What the user is told when the opener ended with ExitCode for Target.
QString OpenerFailedText(const QString& Target, int ExitCode);
