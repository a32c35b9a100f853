#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The update service's address, https://<host>/api.init.php, the host being the build's
// or PICTARO_UPDATE_HOST's; empty when no service is named (the placeholder host), so
// that a build without one asks nothing at start.
QString UpdateURL();

// How many times the update service is asked: twenty when the program was started with
// "/start" (at logon, the network may not be up yet), else one.
int UpdateAttempts();

// One GET of URL with the headers "User-Version", "User-Language" (Lang) and
// "User-Debug", run on the calling thread (a worker: it takes seconds when the service
// is slow). The answer's body decoded by its declared character set (UTF-8 when none), or
// the empty text when every attempt failed. Each attempt waits at most 3 s to connect and
// 3 s for the answer to move, lasts 10 s at most and takes 1 MiB of answer at most; a
// failed one is followed by a 1 s pause. Gives up within a tenth of a second of Cancelled
// turning true.
QString GetHTTP(const QString& URL, const QString& Lang, bool Debug, int Attempts,
                const std::atomic<bool>* Cancelled = nullptr);

// The prompt that offers an update, in the language of the user's locale ("ko", "ja",
// "zh", English for any other): three paragraphs separated by two carriage returns.
QString UpdatePrompt(const QString& Lang);
// The download link in an answer of the update service; empty when it has none.
QString UpdateLink(const QString& Answer);

// The question whether a newer version exists, asked beside everything else: the program
// answers its hotkey, tray and later starts while the service takes its time and while
// the offer is shown. When the service offers a web link, the user is asked whether to
// download it; Yes opens the link and asks the program to end through Quit, the way a
// quit request ends it. Going away stops the question at once.
class TUpdateCheck : public QObject {
  Q_OBJECT
 public:
  // How the service is asked, as GetHTTP asks it.
  using TFetch = std::function<QString(const QString& URL, const QString& Lang, bool Debug,
                                       int Attempts, const std::atomic<bool>* Cancelled)>;
  // Fetch: what asks the service; GetHTTP unless a test hands in its own.
  explicit TUpdateCheck(std::function<void()> Quit, TFetch Fetch = GetHTTP);
  ~TUpdateCheck() override;

  // Starts asking URL, Attempts times at most, on a thread of its own. A question that
  // fails in any way (an error out of Fetch among them) is one the service did not answer.
  void CheckUpdate(const QString& URL, bool Debug, int Attempts);
  // The offer while it is shown.
  QMessageBox* Offer() const { return FOffer; }

 signals:
  // The service's raw answer (empty when every attempt failed), before any offer shows.
  void Answered(const QString& Answer);

 private:
  void ShowOffer(const QString& Link, const QString& Lang);

  std::function<void()> FQuit;
  TFetch FFetch;
  std::atomic<bool> FCancelled = false;
  std::thread FWorker;
  QPointer<QMessageBox> FOffer;
};
