#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// Tells the user-interface thread that the user's session is ending: SIGTERM or SIGHUP
// (what a session leader sends its children on logout) or the session manager's
// request to save and quit.
namespace pictaro::platform {

class SessionEnd : public QObject {
  Q_OBJECT
 public:
  explicit SessionEnd(QObject* parent = nullptr);
  ~SessionEnd() override;

 signals:
  void ending();

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace pictaro::platform
