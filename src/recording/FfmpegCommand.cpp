#include "recording/FfmpegCommand.h"

#include "lib/Strings.h"

namespace {

// How ffmpeg opens a descriptor it was given as a file: a seekable one, which an MP4
// needs (its index is written where the film begins), unlike "pipe:N".
QString descriptorName(int Fd) { return QStringLiteral("/dev/fd/%1").arg(Fd); }

}  // namespace

QStringList RecordArguments(const TRecordCommand& Command) {
  QStringList args{QStringLiteral("-rtbufsize"), QStringLiteral("150M")};
  const bool sound = !Command.Driver.isEmpty();
  if (sound)
    args << QStringLiteral("-f") << QStringLiteral("pulse") << QStringLiteral("-i")
         << Command.Driver;

  // Options that describe an input stand before its -i: after it ffmpeg would apply them
  // to the output, where a grab's "-draw_mouse 0" does nothing. A region's frames come by
  // a descriptor named as a file: ffmpeg stops reading "q" from its standard input when
  // an input is named "pipe:". Its frames are B,G,R without the fourth byte: ffmpeg turns
  // those rows of an even width into the film's YUV 4:2:0 on a direct path, which costs it
  // a fraction of the general conversion that B,G,R,X rows take, and gives the same
  // picture.
  if (Command.Region) {
    args << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pixel_format")
         << QStringLiteral("bgr24") << QStringLiteral("-video_size")
         << QStringLiteral("%1x%2").arg(Command.FrameWidth).arg(Command.FrameHeight)
         << QStringLiteral("-framerate") << QStringLiteral("30") << QStringLiteral("-i")
         << descriptorName(Command.FrameInput);
  } else {
    const TRect& m = Command.Monitor;
    args << QStringLiteral("-f") << QStringLiteral("x11grab") << QStringLiteral("-grab_x")
         << QString::number(m.Left) << QStringLiteral("-grab_y") << QString::number(m.Top)
         << QStringLiteral("-video_size") << QStringLiteral("%1x%2").arg(m.Width()).arg(m.Height());
    if (!Command.Mouse) args << QStringLiteral("-draw_mouse") << QStringLiteral("0");
    args << QStringLiteral("-framerate") << QStringLiteral("30") << QStringLiteral("-i")
         << Command.Display;
  }

  if (sound)
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-ac")
         << QStringLiteral("2") << QStringLiteral("-b:a") << QStringLiteral("128k");
  args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
       << QStringLiteral("ultrafast") << QStringLiteral("-r") << QStringLiteral("30")
       << QStringLiteral("-tune") << QStringLiteral("zerolatency") << QStringLiteral("-crf")
       << QStringLiteral("25") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
       << QStringLiteral("-vf") << QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
  // A film in fragments of a second, each with its own index, plays up to the last one
  // written however ffmpeg ends: killed, crashed, or out of disk. Each packet goes to the
  // file at once: ffmpeg's buffer would otherwise hold the first small fragments back. A
  // normal stop makes an ordinary MP4 of the film afterwards.
  args << QStringLiteral("-movflags") << QStringLiteral("+empty_moov+default_base_moof")
       << QStringLiteral("-frag_duration") << QStringLiteral("1000000")
       << QStringLiteral("-flush_packets") << QStringLiteral("1");
  // The film is a file the recorder has just created, named by its descriptor: ffmpeg
  // finds it there and must be told that it may write into it.
  args << QStringLiteral("-f") << QStringLiteral("mp4") << QStringLiteral("-y")
       << descriptorName(Command.FilmOutput);
  return args;
}

QStringList RemuxArguments(int FilmInput, int CopyOutput) {
  return {QStringLiteral("-nostdin"),   QStringLiteral("-hide_banner"), QStringLiteral("-i"),
          descriptorName(FilmInput),    QStringLiteral("-map"),         QStringLiteral("0"),
          QStringLiteral("-c"),         QStringLiteral("copy"),         QStringLiteral("-movflags"),
          QStringLiteral("+faststart"), QStringLiteral("-f"),           QStringLiteral("mp4"),
          QStringLiteral("-y"),         descriptorName(CopyOutput)};
}

QStringList ProbeArguments(int FilmInput) {
  return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
          QStringLiteral("-i"),       descriptorName(FilmInput),
          QStringLiteral("-map"),     QStringLiteral("0"),
          QStringLiteral("-c"),       QStringLiteral("copy"),
          QStringLiteral("-f"),       QStringLiteral("null"),
          QStringLiteral("-")};
}

double RecSeconds(const QString& Time) {
  const QStringList parts = Time.split(QLatin1Char(':'));
  if (parts.size() != 3) return -1;
  bool okH = false, okM = false, okS = false;
  const double h = parts[0].toDouble(&okH);
  const double m = parts[1].toDouble(&okM);
  const double s = parts[2].toDouble(&okS);
  if (!okH || !okM || !okS || h < 0) return -1;
  return h * 3600 + m * 60 + s;
}

QStringList ListSourcesArguments() {
  return {QStringLiteral("-hide_banner"), QStringLiteral("-sources"), QStringLiteral("pulse")};
}

QString ParseSources(const QString& Listing) {
  // "Auto-detected sources for pulse:", then one source a line: "  name [description]",
  // the default one marked "* name [description]".
  const QString list = TextBetween(Listing, QStringLiteral("sources for pulse:"), QString());
  QString first;
  for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    QString entry = line.trimmed();
    const bool isDefault = entry.startsWith(QLatin1Char('*'));
    if (isDefault) entry = entry.mid(1).trimmed();
    const QString name = entry.section(QLatin1Char(' '), 0, 0);
    if (name.isEmpty() || !entry.contains(QLatin1Char('['))) continue;
    if (isDefault) return name;
    if (first.isEmpty()) first = name;
  }
  return first;
}

QString ParseRecTime(const QString& Line, const QString& Current) {
  const QString time = TextBetween(Line, QStringLiteral("time="), QStringLiteral(" "));
  return time.isEmpty() ? Current : time;
}

int EvenSize(int Size) {
  if (Size % 2 == 0) return Size;
  const int half = Size / 2;  // the half rounds to the even one of half and half + 1
  return half % 2 == 0 ? 2 * half : 2 * (half + 1);
}

QString CommandText(const QString& Program, const QStringList& Arguments) {
  QStringList parts;
  for (const QString& part : QStringList{Program} + Arguments) {
    if (part.isEmpty() || part.contains(QLatin1Char(' ')) || part.contains(QLatin1Char('"'))) {
      QString quoted = part;
      quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
      parts << QLatin1Char('"') + quoted + QLatin1Char('"');
    } else {
      parts << part;
    }
  }
  return parts.join(QLatin1Char(' '));
}
