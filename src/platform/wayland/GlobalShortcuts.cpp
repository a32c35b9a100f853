#include "platform/wayland/GlobalShortcuts.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <atomic>
#include <exception>
#include <optional>
#include <utility>

#include "platform/ShortcutKeys.h"
#include "platform/wayland/PortalRequest.h"

namespace {

// One shortcut as the portal passes it: an id of the program's and its properties.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& Out, const PortalShortcut& Shortcut) {
  Out.beginStructure();
  Out << Shortcut.id << Shortcut.properties;
  Out.endStructure();
  return Out;
}

const QDBusArgument& operator>>(const QDBusArgument& In, PortalShortcut& Shortcut) {
  In.beginStructure();
  In >> Shortcut.id >> Shortcut.properties;
  In.endStructure();
  return In;
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace pictaro::platform {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The program's one shortcut.
const QString kCapture = QStringLiteral("capture");

// A name of ours for the portal's session, unique in this process.
QString nextToken() {
  static std::atomic<unsigned> counter = 0;
  return QStringLiteral("pictaro%1_%2").arg(::getpid()).arg(counter.fetch_add(1) + 1);
}

// The portal's answer to one request of GlobalShortcuts: its results for a yes, nullopt
// for a refusal, no answer or no portal (each told as a key the desktop would not bind).
std::optional<QVariantMap> ask(const QString& Method, const QVariantList& Arguments,
                               QVariantMap Options) {
  try {
    return askPortal(kInterface, Method, Arguments, std::move(Options), "global shortcuts");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QString pathOf(const QVariant& Value) {
  // Portals differ: an object path, or a string that holds one.
  if (Value.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return Value.value<QDBusObjectPath>().path();
  return Value.toString();
}

}  // namespace

QString portalTrigger(std::uint16_t VirtualKey, unsigned Modifiers) {
  return spelledKey(VirtualKey, Modifiers,
                    {{ModControl, "CTRL+"}, {ModAlt, "ALT+"}, {ModShift, "SHIFT+"}});
}

bool portalServesShortcuts(const QStringList& PortalFiles, const QStringList& Desktops) {
  for (const QString& file : PortalFiles) {
    QStringList interfaces;
    QStringList useIn;
    for (const QString& line : file.split(QLatin1Char('\n'))) {
      const QString entry = line.trimmed();
      if (entry.startsWith(QLatin1String("Interfaces=")))
        interfaces = entry.mid(11).split(QLatin1Char(';'), Qt::SkipEmptyParts);
      else if (entry.startsWith(QLatin1String("UseIn=")))
        useIn = entry.mid(6).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    if (!interfaces.contains(QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts")))
      continue;
    for (const QString& desktop : Desktops)
      if (useIn.contains(desktop.trimmed(), Qt::CaseInsensitive)) return true;
  }
  return false;
}

GlobalShortcuts::GlobalShortcuts(QObject* parent) : QObject(parent) {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kInterface,
                                        QStringLiteral("Activated"), this,
                                        SLOT(activated(QDBusMessage)));
}

GlobalShortcuts::~GlobalShortcuts() { unregisterKey(); }

bool GlobalShortcuts::offered() {
  // The backends installed, where xdg-desktop-portal reads them.
  QStringList folders;
  if (const QString dir = qEnvironmentVariable("XDG_DESKTOP_PORTAL_DIR"); !dir.isEmpty())
    folders << dir;
  else
    for (const QString& data :
         qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
             .split(QLatin1Char(':'), Qt::SkipEmptyParts))
      folders << data + QStringLiteral("/xdg-desktop-portal/portals");
  QStringList files;
  for (const QString& folder : folders)
    for (const QFileInfo& info :
         QDir(folder).entryInfoList({QStringLiteral("*.portal")}, QDir::Files)) {
      QFile file(info.filePath());
      if (file.open(QIODevice::ReadOnly)) files << QString::fromUtf8(file.readAll());
    }
  // A sandbox shows no backends: the portal's word alone counts there.
  if (!files.isEmpty() &&
      !portalServesShortcuts(
          files,
          qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts)))
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  call << kInterface << QStringLiteral("version");
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5'000);
  return reply.type() == QDBusMessage::ReplyMessage &&
         reply.arguments().value(0).value<QDBusVariant>().variant().toUInt() >= 1;
}

bool GlobalShortcuts::registerKey(std::uint32_t Id, std::uint16_t VirtualKey, unsigned Modifiers,
                                  const QString& Description) {
  unregisterKey();
  const QString trigger = portalTrigger(VirtualKey, Modifiers);
  if (trigger.isEmpty()) return false;
  // The shortcuts go with the session's creation: KDE 5.27 binds those, and registers
  // nothing that BindShortcuts asks for afterwards.
  const QList<PortalShortcut> shortcuts{{kCapture,
                                         {{QStringLiteral("description"), Description},
                                          {QStringLiteral("preferred_trigger"), trigger}}}};
  const auto created = ask(QStringLiteral("CreateSession"), {},
                           {{QStringLiteral("session_handle_token"), nextToken()},
                            {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
  if (!created) return false;
  FSession = pathOf(created->value(QStringLiteral("session_handle")));
  if (FSession.isEmpty()) return false;
  FId = Id;

  // Which key the desktop bound: none when the one asked for is taken. A desktop that
  // does not list its shortcuts is taken at its word.
  QString boundTrigger = trigger;
  const auto listed = created->contains(QStringLiteral("shortcuts"))
                          ? created
                          : ask(QStringLiteral("ListShortcuts"),
                                {QVariant::fromValue(QDBusObjectPath(FSession))}, {});
  if (listed && listed->contains(QStringLiteral("shortcuts"))) {
    QList<PortalShortcut> bound;
    listed->value(QStringLiteral("shortcuts")).value<QDBusArgument>() >> bound;
    boundTrigger.clear();
    for (const PortalShortcut& shortcut : bound)
      if (shortcut.id == kCapture)
        boundTrigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
  }
  if (boundTrigger.isEmpty()) {
    unregisterKey();
    return false;
  }
  return true;
}

void GlobalShortcuts::unregisterKey() {
  if (FSession.isEmpty()) return;
  QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
      kPortalService, FSession, QStringLiteral("org.freedesktop.portal.Session"),
      QStringLiteral("Close")));
  FSession.clear();
}

void GlobalShortcuts::activated(const QDBusMessage& Message) {
  const QList<QVariant> arguments = Message.arguments();
  if (!FSession.isEmpty() && pathOf(arguments.value(0)) == FSession &&
      arguments.value(1).toString() == kCapture)
    emit pressed(FId);
}

}  // namespace pictaro::platform
