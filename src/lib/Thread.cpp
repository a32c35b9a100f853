#include "lib/Thread.h"

#include <QEventLoop>
#include <atomic>
#include <thread>

bool Wait(const std::function<void()>& Proc, const std::function<void()>& Cancel) {
  // The loop sleeps until an event arrives; the worker's last act posts the one that
  // ends it, so the wait costs no processor time of its own.
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      Proc();
    } catch (...) {
    }
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // A quit posted before exec() starts waits in the queue for it. When the worker has
  // already ended, the posted event goes with the loop.
  if (!done) loop.exec();
  // Still working: the loop was ended by the application's exit, not by the worker.
  const bool whole = done;
  if (!whole && Cancel) Cancel();
  worker.join();
  return whole;
}
