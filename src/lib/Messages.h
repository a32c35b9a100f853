#pragma once

#include <QString>
#include <QStringList>
#include <system_error>

// The sentences by which the program tells the user that something failed, in the user's
// language. Each is written in Korean, the interface's own language, and passed through
// the translation table.

// Why a file could not be written, as a short clause: "the folder does not exist", "the
// disk is full", ...; the system's own text for reasons without a sentence of ours.
QString FileErrorReason(const std::error_code& Error);

// A capture file that could not be written.
QString SaveFailedText(const QString& Path, const std::error_code& Error);
QString SaveFailedText(const QString& Path, const QString& Reason);
// A capture whose pixels could not be had; Detail is the grabber's reason.
QString CaptureFailedText(const QString& Detail);
QString WindowGoneText();
QString NoPrinterText();
QString PrintFailedText(const QString& Printer);
QString GifTooLargeText();
// ffmpeg ended without leaving a film at Path.
QString RecordingFailedText(const QString& Path);
// A recording that did not finish as asked. How: why (RecordingEndText); Seconds: how
// much of the film at Path plays, negative when nothing does.
QString RecordingUnfinishedText(const QString& Path, const QString& How, double Seconds);
// How ffmpeg ended, as a clause: it did not stop when asked and was ended; it was ended
// by signal Signal; it exited with Code by itself.
QString RecordingEndText(bool Forced, int Code, int Signal);
// The screen cast a recording read failed (Reason, PipeWire's words): the recording was
// stopped and its film kept.
QString CastFailedText(const QString& Reason);
// Pictaro ended before the film at Path was finished: while it was being made an ordinary
// MP4 when Copying, else while ffmpeg still recorded. Either way the film plays.
QString RecordingCutShortText(const QString& Path, bool Copying);
// A copy of a film that a Pictaro ended during its making left behind, now the film at
// Path.
QString FilmRecoveredText(const QString& Path);
// The tray's tooltip while recording: the time so far and the key that stops it.
QString RecordingHintText(const QString& Time, const QString& HotKey);

// The autostart entry could not be written.
QString AutoStartFailedText(const QString& Path);

// Stored settings that could not be used and were replaced by their defaults.
QString WrongSettingsText(const QStringList& Names);
// The settings file cannot be written: changes last only while the program runs.
QString SettingsNotSavedText(const QString& Path, const std::error_code& Error);
// A damaged settings file was kept under another name.
QString SettingsMovedAsideText(const QString& Path, const QString& MovedTo);
