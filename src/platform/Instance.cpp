#include "platform/Instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pictaro::platform {
namespace {

std::string socketPath() { return instanceDir() + "/TFrmPictaro.sock"; }

bool ensurePrivateDir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // A folder in /tmp could have been planted by someone else: use it only if it is ours.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
  return true;
}

UniqueFd connectTo(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return UniqueFd();
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
    return UniqueFd();
  return fd;
}

}  // namespace

std::string instanceDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && runtime[0] == '/' ? std::string(runtime) + "/pictaro"
                                                 : "/tmp/pictaro-" + std::to_string(::getuid());
  ensurePrivateDir(dir);
  return dir;
}

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire() {
  const std::string path = instanceDir() + "/PictaroMutex.lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
  return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(fd)));
}

std::unique_ptr<InstanceWindow> InstanceWindow::find() {
  UniqueFd fd = connectTo(socketPath());
  if (!fd) return nullptr;
  return std::unique_ptr<InstanceWindow>(new InstanceWindow(std::move(fd)));
}

void InstanceWindow::send(int request, int timeoutMs) {
  const unsigned char byte = static_cast<unsigned char>(request);
  if (::send(fd_.get(), &byte, 1, MSG_NOSIGNAL) != 1) return;
  // Like a synchronous window message: wait until the instance has handled the request
  // (a quit may first show the user a refusal), or until it has gone away.
  pollfd answer{fd_.get(), POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&answer, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  if (ready > 0) {
    unsigned char reply = 0;
    [[maybe_unused]] const ssize_t n = ::recv(fd_.get(), &reply, 1, 0);
  }
}

bool InstanceWindow::exists() { return static_cast<bool>(connectTo(socketPath())); }

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent), server_(std::make_unique<QLocalServer>()) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        char byte = 0;
        while (client->getChar(&byte)) {
          emit requested(static_cast<unsigned char>(byte));
          client->putChar(0);
          client->flush();
        }
      });
    }
  });
}

InstanceServer::~InstanceServer() {
  // The socket file goes with the window, so a quitting start sees the window gone.
  server_->close();
}

bool InstanceServer::listen() {
  const QString path = QString::fromStdString(socketPath());
  QLocalServer::removeServer(path);
  return server_->listen(path);
}

}  // namespace pictaro::platform
