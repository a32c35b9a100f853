// Limits that keep a remote party from holding the program: answers without end or in a
// trickle, services that never answer, and openers that fail.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttp.h"
#include "http/Http.h"
#include "lib/Update.h"
#include "platform/Opener.h"

namespace {

using namespace std::chrono_literals;

// A server on a loopback port that takes one request per connection and then answers in
// the way the test asks: with nothing at all, with a body that never ends, or one byte
// at a time. Counts the connections it accepted.
class StreamingServer {
 public:
  enum class Kind { Silent, Endless, Trickle };

  StreamingServer(Kind What, std::string Head) : What_(What), Head_(std::move(Head)) {
    Port_ = ListenOnLoopback(Listener_);
    // Each connection is served on a thread of its own: a silent one holds no other up.
    Thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(Listener_, nullptr, nullptr);
        if (c < 0) return;
        ++Connections_;
        Served_.emplace_back([this, c] {
          Serve(c);
          ::close(c);
        });
      }
    });
  }
  ~StreamingServer() {
    Stop_ = true;
    ::shutdown(Listener_, SHUT_RDWR);
    Thread_.join();
    for (std::thread& served : Served_) served.join();
    ::close(Listener_);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port_) + "/"; }
  int Connections() const { return Connections_; }

 private:
  void Serve(int C) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(C, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    if (What_ == Kind::Silent) {
      while (!Stop_) std::this_thread::sleep_for(10ms);
      return;
    }
    if (!send(C, Head_)) return;
    const std::string piece(What_ == Kind::Endless ? 65536 : 1, 'x');
    while (!Stop_ && send(C, piece))
      if (What_ == Kind::Trickle) std::this_thread::sleep_for(200ms);
  }
  static bool send(int C, const std::string& Data) {
    return ::send(C, Data.data(), Data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Data.size());
  }

  const Kind What_;
  const std::string Head_;
  int Listener_ = -1;
  int Port_ = 0;
  std::atomic<int> Connections_ = 0;
  std::atomic<bool> Stop_ = false;
  std::thread Thread_;
  std::vector<std::thread> Served_;  // only the accepting thread adds, until it is joined
};

constexpr char kJsonHead[] = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n";

}  // namespace

TEST(HttpLimits, AnswersTooLargeOrTooSlowAreGivenUpOn) {
  using Limit = pictaro::http::HttpResponse::Limit;
  const struct {
    const char* name;
    StreamingServer::Kind kind;
    std::string head;
    Limit expected;
  } cases[] = {
      {"a body without end", StreamingServer::Kind::Endless, kJsonHead, Limit::TooLarge},
      {"a length beyond the limit", StreamingServer::Kind::Endless,
       "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n", Limit::TooLarge},
      // A byte every 200 ms never stands still for the stall limit's second.
      {"a byte now and then", StreamingServer::Kind::Trickle, kJsonHead, Limit::TooLong},
      {"no answer at all", StreamingServer::Kind::Silent, "", Limit::Stalled},
  };
  for (const auto& c : cases) {
    StreamingServer server(c.kind, c.head);
    pictaro::http::HttpRequest request;
    request.Url = server.Url();
    request.StallSeconds = 1;
    request.TotalMs = 2500;
    request.MaxAnswerBytes = 256 * 1024;
    const pictaro::http::HttpResponse response = PerformHttp(request);
    EXPECT_FALSE(response.Completed) << c.name;
    EXPECT_EQ(response.GaveUp, c.expected) << c.name << ": " << response.Error;
    EXPECT_TRUE(response.Body.empty()) << c.name;
    EXPECT_FALSE(response.Error.empty()) << c.name;
  }
}

TEST(HttpLimits, AnAnswerOfExactlyTheLimitIsWhole) {
  const std::string body(4096, 'a');
  LoopbackHttpServer server("HTTP/1.0 200 OK\r\n\r\n" + body);
  pictaro::http::HttpRequest request;
  request.Url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  request.MaxAnswerBytes = body.size();
  const pictaro::http::HttpResponse response = PerformHttp(request);
  EXPECT_TRUE(response.Completed) << response.Error;
  EXPECT_EQ(response.Body, body);
}

TEST(HttpLimits, AFailingProgressReportEndsTheExchangeInsteadOfThrowingThroughTheClient) {
  StreamingServer server(StreamingServer::Kind::Silent, "");
  pictaro::http::HttpRequest request;
  request.Url = server.Url();
  request.Method = "POST";
  request.Body = std::string(100000, 'x');
  request.TotalMs = 5000;
  request.Progress = [](std::size_t, std::size_t) { throw std::bad_alloc(); };
  const pictaro::http::HttpResponse response = PerformHttp(request);
  EXPECT_FALSE(response.Completed);
}

TEST(UpdateCheck, CancellingEndsTheAttemptsAtOnce) {
  StreamingServer server(StreamingServer::Kind::Silent, "");
  std::atomic<bool> cancelled = false;
  std::thread cancel([&] {
    while (server.Connections() == 0) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);
    cancelled = true;
  });
  // Twenty attempts of several seconds each, were it not cancelled.
  const QString answer =
      GetHTTP(QString::fromStdString(server.Url()), QStringLiteral("en"), false, 20, &cancelled);
  cancel.join();
  EXPECT_TRUE(answer.isEmpty());
  EXPECT_EQ(server.Connections(), 1) << "attempts went on after the cancel";
}

TEST(UpdateCheck, RunsBesideTheEventLoopAndOffersWithoutBlockingIt) {
  const std::string offer = R"({"update":"https:\/\/get.test\/p.deb"})";
  StreamingServer silent(StreamingServer::Kind::Silent, "");
  {
    // A check of a service that says nothing: events are handled meanwhile, and the
    // check goes away without waiting for the service.
    TUpdateCheck check([] {});
    check.CheckUpdate(QString::fromStdString(silent.Url()), false, 20);
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    QDeadlineTimer deadline(10000);
    while ((!ticked || silent.Connections() == 0) && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ticked) << "the event loop stood still during the check";
    EXPECT_EQ(silent.Connections(), 1);
  }

  LoopbackHttpServer offering("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(offer.size()) +
                              "\r\n\r\n" + offer);
  bool quit = false;
  TUpdateCheck check([&quit] { quit = true; });
  std::optional<QString> answered;
  QObject::connect(&check, &TUpdateCheck::Answered,
                   [&](const QString& Answer) { answered = Answer; });
  check.CheckUpdate(QStringLiteral("http://127.0.0.1:%1/").arg(offering.Port()), false, 1);
  QDeadlineTimer deadline(10000);
  while (!check.Offer() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(check.Offer()) << "no offer";
  EXPECT_EQ(answered, QString::fromStdString(offer));
  EXPECT_TRUE(check.Offer()->isVisible());
  EXPECT_EQ(check.Offer()->windowModality(), Qt::NonModal);
  // No: the offer goes and the program goes on.
  check.Offer()->button(QMessageBox::No)->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(quit);
}

// An error on the check's own thread would end the program, a recording with it: the
// question is one the service did not answer, as when it is silent.
TEST(UpdateCheck, AnErrorOnItsThreadIsAQuestionNotAnswered) {
  const std::function<void()> errors[] = {
      [] { throw std::runtime_error("no certificate store"); },
      [] { throw std::bad_alloc(); },
      [] { throw 1; },
  };
  for (const auto& error : errors) {
    bool quit = false;
    TUpdateCheck check(
        [&quit] { quit = true; },
        [&error](const QString&, const QString&, bool, int, const std::atomic<bool>*) -> QString {
          error();
          return QStringLiteral(R"({"update":"https:\/\/get.test\/p.deb"})");
        });
    std::optional<QString> answered;
    QObject::connect(&check, &TUpdateCheck::Answered,
                     [&](const QString& Answer) { answered = Answer; });
    check.CheckUpdate(QStringLiteral("https://updates.test/api.init.php"), false, 1);
    QDeadlineTimer deadline(10000);
    while (!answered && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(answered, QString());
    EXPECT_FALSE(check.Offer());
    EXPECT_FALSE(quit);
  }
}

TEST(Opener, FailureSoonAfterTheStartIsReportedOnceAndAMissingOpenerAtOnce) {
  QTemporaryDir bin;
  const QString ran = bin.filePath(QStringLiteral("ran"));
  const QByteArray path = qgetenv("PATH");
  const auto stub = [&](const char* Script) {
    QFile file(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n: >\"" + ran.toLocal8Bit() + "\"\n" + Script + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  const auto pump = [](int Ms) {
    QDeadlineTimer deadline(Ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  qputenv("PATH", bin.path().toLocal8Bit());
  const struct {
    const char* script;
    std::vector<int> reported;
  } cases[] = {{"exit 3", {3}}, {"exit 4", {4}}, {"exit 0", {}}, {"kill -9 $$", {128 + 9}}};
  for (const auto& c : cases) {
    stub(c.script);
    QFile::remove(ran);
    std::vector<int> reports;
    ASSERT_TRUE(pictaro::platform::StartOpener("/tmp", [&](int Code) { reports.push_back(Code); }))
        << c.script;
    // A failure is waited for; a success is given a moment once the stub has run.
    QDeadlineTimer deadline(10000);
    while ((c.reported.empty() ? !QFile::exists(ran) : reports.empty()) && !deadline.hasExpired())
      pump(20);
    pump(300);
    EXPECT_EQ(reports, c.reported) << c.script;
  }
  QFile::remove(bin.filePath(QStringLiteral("xdg-open")));
  EXPECT_FALSE(pictaro::platform::StartOpener("/tmp", [](int) {}));
  qputenv("PATH", path);
}
