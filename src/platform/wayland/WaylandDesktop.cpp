#include "platform/wayland/WaylandDesktop.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wayland/BoundedRead.h"
#include "platform/wayland/KWinScreenShot.h"
#include "platform/wayland/PortalRequest.h"

namespace pictaro::platform {

namespace {

// The portal's answer to one request: the results of a yes, DesktopRefused for a no.
QVariantMap ask(const QString& Interface, const QString& Method, QVariantMap Options,
                const char* What) {
  return askPortal(Interface, Method, {QString()}, std::move(Options), What);
}

}  // namespace

WaylandDesktop::WaylandDesktop() = default;
WaylandDesktop::~WaylandDesktop() = default;

std::vector<DisplayScreen> WaylandDesktop::screens() { return toolkitScreens(); }

std::vector<ScreenBox> WaylandDesktop::monitors() { return {}; }

ScreenBox WaylandDesktop::root() {
  if (FPicture.width > 0) return FPicture;
  ScreenBox bounds;
  for (const DisplayScreen& screen : toolkitScreens()) {
    const ScreenBox& box = screen.box;
    if (bounds.width == 0) {
      bounds = box;
      continue;
    }
    const int right = std::max(bounds.x + bounds.width, box.x + box.width);
    const int bottom = std::max(bounds.y + bounds.height, box.y + box.height);
    bounds.x = std::min(bounds.x, box.x);
    bounds.y = std::min(bounds.y, box.y);
    bounds.width = right - bounds.x;
    bounds.height = bottom - bounds.y;
  }
  if (bounds.width == 0) throw std::runtime_error("The compositor reports no screen");
  return {0, 0, bounds.x + bounds.width, bounds.y + bounds.height};
}

ScreenPixels WaylandDesktop::grab(const ScreenBox& area) {
  QVariantMap results;
  try {
    results = ask(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
                  {{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}},
                  "a picture of the screen");
  } catch (const DesktopFailed& failed) {
    // xdg-desktop-portal itself ends a screenshot that the user's stored answer forbids
    // (GNOME's question, answered no) this way, not as the user's refusal.
    throw DesktopRefused(failed.what());
  }
  const QUrl uri(results.value(QStringLiteral("uri")).toString());
  if (!uri.isLocalFile())
    throw std::runtime_error("The desktop's picture of the screen is not a local file");
  const QString file = uri.toLocalFile();
  // The portal's file is ours to remove once read: it is no capture the user made. Only a
  // file of the user's own is read, as large as a picture of the screens may be: the name
  // comes from another program, and may lead elsewhere by the time it is opened.
  const std::vector<std::uint8_t> bytes =
      takeOwnFile(QFile::encodeName(file).toStdString(), pictureByteLimit(toolkitScreens()));
  QImage picture =
      QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (picture.isNull())
    throw std::runtime_error("The desktop's picture of the screen cannot be read: " +
                             file.toStdString());
  FPicture = {0, 0, picture.width(), picture.height()};
  // RGB32 is 0xffRRGGBB words: B,G,R,X bytes in memory on a little-endian machine.
  return keep(std::move(picture).convertToFormat(QImage::Format_RGB32), area);
}

std::optional<ScreenPixels> WaylandDesktop::grabActiveWindow(bool Cursor) {
  const std::optional<QImage> window = kwinActiveWindow(Cursor);
  if (!window) return std::nullopt;
  // The picture shows the window alone, not the screen: it leaves the screen's size as it
  // was.
  return keep(*window, {0, 0, window->width(), window->height()});
}

ScreenPixels WaylandDesktop::keep(const QImage& Picture, const ScreenBox& area) {
  const auto stride = static_cast<std::size_t>(Picture.width()) * 4;
  FPixels.resize(stride * static_cast<std::size_t>(Picture.height()));
  for (int y = 0; y < Picture.height(); ++y)
    std::memcpy(FPixels.data() + static_cast<std::size_t>(y) * stride, Picture.constScanLine(y),
                stride);

  const int x0 = std::max(area.x, 0);
  const int y0 = std::max(area.y, 0);
  const int x1 = std::min(area.x + area.width, Picture.width());
  const int y1 = std::min(area.y + area.height, Picture.height());
  if (x0 >= x1 || y0 >= y1) return {{}, nullptr, 0};
  return {{x0, y0, x1 - x0, y1 - y0},
          FPixels.data() + static_cast<std::size_t>(y0) * stride + static_cast<std::size_t>(x0) * 4,
          stride};
}

std::optional<std::uint32_t> WaylandDesktop::pickColor() {
  // A desktop without a picker ends the request at once as failed (xdg-desktop-portal-wlr
  // picks through slurp, where it is installed): that DesktopFailed goes on.
  QVariantMap results;
  try {
    results = ask(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("PickColor"),
                  {}, "a colour from the screen");
  } catch (const DesktopRefused&) {
    return std::nullopt;  // the user pressed Escape instead of picking
  }
  const QDBusArgument colour = results.value(QStringLiteral("color")).value<QDBusArgument>();
  double red = 0;
  double green = 0;
  double blue = 0;
  colour.beginStructure();
  colour >> red >> green >> blue;
  colour.endStructure();
  const auto channel = [](double Value) {
    return static_cast<std::uint32_t>(std::clamp(Value, 0.0, 1.0) * 255.0 + 0.5);
  };
  return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

std::unique_ptr<Desktop> WaylandDesktop::another() const {
  return std::make_unique<WaylandDesktop>();
}

bool waylandReachable() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  std::string path = name && *name ? name : "wayland-0";
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

}  // namespace pictaro::platform
