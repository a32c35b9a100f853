#pragma once

#include <QString>
#include <QStringList>

#include "capture/Rect.h"

// The command lines of ffmpeg that a recording runs: plain text in, plain text out.

// What one recording asks of ffmpeg.
struct TRecordCommand {
  // The PulseAudio source to record; empty records no sound.
  QString Driver;
  // A region recording reads its frames (24 bpp B,G,R rows, FrameWidth x FrameHeight)
  // from the descriptor FrameInput; otherwise ffmpeg grabs Monitor of the X display
  // Display itself.
  bool Region = false;
  int FrameWidth = 0;
  int FrameHeight = 0;
  int FrameInput = 3;
  TRect Monitor;
  QString Display;
  // Whether ffmpeg draws the pointer into a monitor grab. A region's frames carry the
  // pointer already when it is wanted.
  bool Mouse = true;
  // The descriptor ffmpeg writes the film to: the file the recorder created for it, so
  // that no name ffmpeg opens can lead it into another file.
  int FilmOutput = 4;
};

// The arguments after the program, one element each: no shell ever reads them, so a
// path may hold blanks, quotes or dollars.
QStringList RecordArguments(const TRecordCommand& Command);

// The arguments of the run that copies a recorded film, read from the descriptor
// FilmInput, as far as it plays, into an ordinary MP4 written to the descriptor
// CopyOutput: its index in front, ready for every player.
QStringList RemuxArguments(int FilmInput, int CopyOutput);

// The arguments of the run that reads a film, from the descriptor FilmInput, to its end
// without writing anything: its progress lines tell how much of it plays.
QStringList ProbeArguments(int FilmInput);

// The seconds in an elapsed time as ffmpeg prints it ("00:01:02.35"); negative for a
// text that is not one ("N/A").
double RecSeconds(const QString& Time);

// The arguments of the run that lists PulseAudio's sources.
QStringList ListSourcesArguments();

// The source to record from ffmpeg's list of PulseAudio sources: the one marked as the
// default, else the first listed; empty when the list names none.
QString ParseSources(const QString& Listing);

// The elapsed time of an ffmpeg progress line: the text between "time=" and the next
// blank, or Current when the line has none.
QString ParseRecTime(const QString& Line, const QString& Current);

// A region's side made even for the encoder: twice its half rounded to the nearest
// whole number, halves to the even neighbour (5 gives 4, 7 gives 8).
int EvenSize(int Size);

// How a command reads in a message or the log: the program and its arguments, those
// with blanks or quotes in double quotes.
QString CommandText(const QString& Program, const QStringList& Arguments);
