#include "platform/wayland/KWinScreenShot.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Posix.h"
#include "platform/Desktop.h"
#include "platform/wayland/BoundedRead.h"

namespace pictaro::platform {

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kKWinPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kKWinInterface = QStringLiteral("org.kde.KWin.ScreenShot2");

// How long KWin may take to hand over the picture (0.2 s measured for a whole screen).
constexpr int kKWinAnswerMilliseconds = 10'000;

// The picture's layout as KWin's answer gives it.
struct Layout {
  int width = 0;
  int height = 0;
  qsizetype stride = 0;
  QImage::Format format = QImage::Format_Invalid;
  std::size_t bytes() const {
    return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  }
};

// The layout KWin's answer to the call tells; nullopt for an answer that says the service is
// not there. Throws as kwinActiveWindow does for a refusal or a picture it cannot read.
std::optional<Layout> layoutOf(const QDBusPendingCall& Pending) {
  const QDBusMessage reply = Pending.reply();
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString error = reply.errorName();
    // A KWin older than the service, or another program holding KWin's name.
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
      return std::nullopt;
    if (error.endsWith(QLatin1String(".NoAuthorized")))
      throw DesktopRefused("KWin does not let this program capture windows (" +
                           reply.errorMessage().toStdString() + ")");
    if (error.endsWith(QLatin1String(".InvalidWindow")))
      throw std::runtime_error("KWin has no active window to capture");
    throw std::runtime_error("KWin gave no picture of the active window (" +
                             reply.errorMessage().toStdString() + ")");
  }
  const QVariantMap results = QDBusPendingReply<QVariantMap>(Pending).value();
  const QString type = results.value(QStringLiteral("type")).toString();
  Layout layout;
  layout.width = results.value(QStringLiteral("width")).toInt();
  layout.height = results.value(QStringLiteral("height")).toInt();
  layout.stride = results.value(QStringLiteral("stride")).toLongLong();
  const uint format = results.value(QStringLiteral("format")).toUInt();
  // No window is larger than a screen of 32768 pixels a side.
  if ((!type.isEmpty() && type != QLatin1String("raw")) || layout.width <= 0 ||
      layout.height <= 0 || layout.width > 32768 || layout.height > 32768 ||
      format == QImage::Format_Invalid || format >= QImage::NImageFormats)
    throw std::runtime_error(
        "KWin's picture of the window is of a kind this program does not read");
  layout.format = static_cast<QImage::Format>(format);
  const qsizetype row =
      (static_cast<qsizetype>(layout.width) * QImage::toPixelFormat(layout.format).bitsPerPixel() +
       7) /
      8;
  if (layout.stride < row || layout.stride > row + 4096)
    throw std::runtime_error(
        "KWin's picture of the window is of a kind this program does not read");
  return layout;
}

// The window as its frame bounds it, opaque: KWin's picture of a decorated window reaches
// out over the frame's shadow, whose pixels are partly or wholly transparent. The
// smallest rectangle around the opaque pixels is the frame (its rounded corners keep
// what little of the shadow lies in them, as black).
QImage framed(const QImage& Picture) {
  QImage picture = Picture.convertToFormat(QImage::Format_ARGB32);
  int left = picture.width();
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    int first = -1;
    int last = -1;
    for (int x = 0; x < picture.width(); ++x)
      if (qAlpha(row[x]) == 255) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top >= 0) picture = picture.copy(left, top, right - left + 1, bottom - top + 1);
  return picture.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

std::optional<QImage> kwinActiveWindow(bool Cursor) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kKWinService))
    return std::nullopt;

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("No pipe for the window's picture from KWin");
  const UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);

  QDBusPendingCall pending = [&] {
    QDBusMessage call = QDBusMessage::createMethodCall(kKWinService, kKWinPath, kKWinInterface,
                                                       QStringLiteral("CaptureActiveWindow"));
    call << QVariantMap{{QStringLiteral("include-cursor"), Cursor},
                        {QStringLiteral("include-decoration"), true},
                        {QStringLiteral("native-resolution"), true}}
         << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get()));
    return bus.asyncCall(call, kKWinAnswerMilliseconds);
  }();
  writeEnd = UniqueFd();

  // The pipe is read as KWin writes (it may write before it answers, more than a pipe
  // holds) while the answer is looked for: it arrives on the bus's own thread. The picture
  // ends where the answer's layout says, not where the pipe closes: the pending call keeps
  // a copy of our end until it goes, and KWin may keep its own end of a refused call open.
  // However much KWin sends, no more is taken than a picture of the screens can hold.
  std::optional<Layout> layout;
  const auto answer = [&](bool Wait) -> std::optional<std::size_t> {
    if (Wait) pending.waitForFinished();
    if (!pending.isFinished()) return std::nullopt;
    layout = layoutOf(pending);
    // No service: nothing is to come.
    return layout ? layout->bytes() : std::size_t{0};
  };
  const std::vector<std::uint8_t> data =
      readAnswered(readEnd.get(), answer, pictureByteLimit(toolkitScreens()),
                   std::chrono::milliseconds(kKWinAnswerMilliseconds), "KWin's picture of the window");
  if (!layout) return std::nullopt;
  return framed(QImage(data.data(), layout->width, layout->height, layout->stride, layout->format));
}

}  // namespace pictaro::platform
