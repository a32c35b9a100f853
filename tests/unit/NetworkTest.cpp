/*
 * Tests the networking and output helpers: the Wait helper, the HTTP client against a loopback
 * server, multipart upload bodies and parsing of the answers, PNG encoding, the progress form, and
 * the update-check link, prompt, URL and request headers. Each test builds its own server or
 * inputs, so the tests share no state. The exception is the environment variables some tests set,
 * which those tests unset again before they end.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LoopbackHttp.h"
#include "http/Http.h"
#include "lib/Thread.h"
#include "lib/Update.h"
#include "output/ImageBox.h"
#include "output/Save.h"

namespace {

// Turns the UTF-16 literals of the tables below into QStrings, so non-Latin text needs no escapes.
QString q(const char16_t* Text) { return QString::fromUtf16(Text); }

}  // namespace

// Wait should run the function on another thread and keep handling events until that thread ends.
TEST(Wait, ReturnsWhenTheWorkerEndsAndHandlesEventsMeanwhile) {
  bool timerFired = false;
  // The 10 ms timer falls due inside the worker's 200 ms sleep, so it can fire only if events are
  // processed during the wait.
  QTimer::singleShot(10, [&] { timerFired = true; });
  std::atomic<bool> ranOffThread = false;
  const auto caller = std::this_thread::get_id();
  Wait([&] {
    ranOffThread = std::this_thread::get_id() != caller;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  EXPECT_TRUE(ranOffThread);
  EXPECT_TRUE(timerFired) << "a timer due during the wait did not run";

  // A worker that ends at once, or by an error, ends the wait like any other.
  Wait([] {});
  // Wait is expected to return normally even when the worker throws; an escaping exception would
  // fail the test.
  Wait([] { throw std::runtime_error("lost"); });
}

TEST(Http, SendsTheBodyInPiecesAndReportsEachBeforeItGoes) {
  LoopbackHttpServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nstored");
  pictaro::http::HttpRequest request;
  request.Url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/image";
  request.Method = "POST";
  request.Http10 = true;
  request.Body = std::string(10000, 'x');
  // With 1024-byte pieces, a report comes before each piece at 0, 1024, … 9216, ten reports in
  // all, and a final (10000, 10000) follows once everything is sent.
  request.PieceSize = 1024;
  std::vector<std::pair<std::size_t, std::size_t>> reports;
  request.Progress = [&](std::size_t Position, std::size_t Total) {
    reports.emplace_back(Position, Total);
  };
  const pictaro::http::HttpResponse response = PerformHttp(request);

  std::vector<std::pair<std::size_t, std::size_t>> expected;
  for (std::size_t at = 0; at < 10000; at += 1024) expected.emplace_back(at, 10000);
  expected.emplace_back(10000, 10000);
  EXPECT_EQ(reports, expected);
  EXPECT_TRUE(response.Completed) << response.Error;
  EXPECT_EQ(GetStatusCode(response), 200);
  EXPECT_EQ(ReadResponse(response), "stored");
  // Http10 makes the request line say HTTP/1.0, and the body follows the blank line byte for byte.
  EXPECT_TRUE(server.Request().starts_with("POST /image HTTP/1.0\r\n"));
  EXPECT_TRUE(server.Request().ends_with("\r\n\r\n" + request.Body));
}

TEST(Http, RefusedConnectionIsNoAnswer) {
  // A port that was bound and let go: nothing listens there.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Binding to port 0 lets the system pick a free loopback port, and getsockname reads it back.
  // Closing the socket leaves nothing listening there, so the connection is refused.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(s);

  pictaro::http::HttpRequest request;
  request.Url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  const pictaro::http::HttpResponse response = PerformHttp(request);
  EXPECT_FALSE(response.Completed);
  // A request that got no answer reports status 0.
  EXPECT_EQ(GetStatusCode(response), 0);
  EXPECT_FALSE(response.Error.empty());
}

TEST(Upload, BodyIsOnePngPartBetweenAFreshBoundary) {
  // The sample holds CR, LF, NUL and 0xFF bytes, so the body must carry raw bytes unchanged.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0, 0xFF};
  const std::string boundary = NewBoundary(png);
  // Two calls should give different boundaries. Each must be at most 70 characters of letters,
  // digits and hyphens, the multipart limit.
  EXPECT_NE(boundary, NewBoundary(png));
  EXPECT_LE(boundary.size(), 70u);
  EXPECT_EQ(
      boundary.find_first_not_of("-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
      std::string::npos);
  EXPECT_EQ(UploadBody(png, boundary),
            "--" + boundary + "\r\n" +
                "Content-Disposition: form-data; name=\"file\"; filename=\"pictaro.png\"\r\n"
                "Content-Type: image/png\r\n\r\n" +
                std::string(png.begin(), png.end()) + "\r\n--" + boundary + "--\r\n");
  // The Host header names the port along with the host.
  EXPECT_EQ(UploadHeaders({"store.test", 8080}, boundary),
            (std::vector<std::string>{"Host: store.test:8080",
                                      "Content-Type: multipart/form-data; boundary=" + boundary}));
}

TEST(Upload, StoreAddressNamesItsPortOrTakes80) {
  const struct {
    const char* setting;
    const char* host;
    int port;
  } cases[] = {{"store.test", "store.test", 80},
               {"127.0.0.1:8081", "127.0.0.1", 8081},
               {"store.test:99999", "store.test:99999", 80}};
  for (const auto& c : cases) {
    qputenv("PICTARO_STORE_HOST", c.setting);
    const TStoreAddress address = StoreAddress();
    EXPECT_EQ(address.Host, c.host) << c.setting;
    EXPECT_EQ(address.Port, c.port) << c.setting;
  }
  qunsetenv("PICTARO_STORE_HOST");
}

TEST(Upload, OnlyASuccessWithAWebLinkGivesALink) {
  const struct {
    long status;
    const char* answer;
    const char* link;
  } cases[] = {
      {200, R"({"status":"success","url":"https:\/\/img.test\/a.png"})", "https://img.test/a.png"},
      {200, R"({"URL":"http://img.test/b","status":"success"})", "http://img.test/b"},
      // The first key ending in url is taken, whatever its name.
      {200, R"({"status":"success","thumb_url":"http://img.test/t","url":"http://img.test/i"})",
       "http://img.test/t"},
      {200, R"({"status":"error","url":"http://img.test/a"})", ""},
      {500, R"({"status":"success","url":"http://img.test/a"})", ""},
      {201, R"({"status":"success","url":"http://img.test/a"})", ""},
      {200, R"({"status": "success","url":"http://img.test/a"})", ""},
      {200, R"({"STATUS":"SUCCESS","url":"http://img.test/a"})", ""},
      {200, R"({"status":"success"})", ""},
      {200, R"({"status":"success","url":""})", ""},
      {200, R"({"status":"success","url":"http:\/\/img.test\/\uZZ12"})", ""},
      {200, R"({"status":"success","url":"file:///etc/passwd"})", ""},
      {200, R"({"status":"success","url":"javascript:open"})", ""},
      {200, R"({"status":"success","url":"http:///nohost"})", ""},
      {200, "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UploadedLink(c.status, c.answer), QString::fromUtf8(c.link)) << c.answer;
}

TEST(Upload, PngInMemoryIsTheFileTheWriterWrites) {
  TBitmap bitmap;
  bitmap.SetSize(37, 5);
  // Filling Stride times the height also covers any row padding beyond the 37 pixels.
  for (std::size_t i = 0; i < bitmap.Stride * 5; ++i)
    bitmap.Pixels[i] = static_cast<std::uint8_t>(i * 7);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.png"));
  SaveAsPNG(bitmap, path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  const std::vector<std::uint8_t> encoded = EncodePNG(bitmap);
  // The in-memory encoding must equal the file SaveAsPNG writes, byte for byte.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(encoded.data()),
                       static_cast<qsizetype>(encoded.size())),
            written);
}

TEST(ProgressForm, LiesAlongTheBottomAndTakesReportsFromAnyThread) {
  TProgressForm form(QStringLiteral("Uploading."));
  const QRect screen = form.screen()->geometry();
  // A strip 30 pixels tall across the bottom of its screen. QRect's bottom() is the last row
  // inside, hence the + 1.
  EXPECT_EQ(form.geometry(), QRect(screen.x(), screen.bottom() + 1 - 30, screen.width(), 30));
  EXPECT_FALSE(form.isActiveWindow());
  EXPECT_TRUE(form.windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_NEAR(form.windowOpacity(), 140.0 / 255.0, 0.005);
  EXPECT_EQ(form.Maximum(), 100);
  // A report from another thread takes effect only after events are processed, and the form's
  // maximum adopts the reported total.
  std::thread([&] { form.Report(10000, 10000); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Position(), 10000);
  EXPECT_EQ(form.Maximum(), 10000);
}

TEST(UpdateCheck, LinkOnlyFromTheUpdateFieldWrittenExactly) {
  const struct {
    const char16_t* answer;
    const char16_t* link;
  } cases[] = {
      {u"{\"update\":\"https:\\/\\/get.test\\/p.deb\"}", u"https://get.test/p.deb"},
      {u"{\"Update\":\"https://get.test/p\",\"x\":1}", u"https://get.test/p"},
      {u"{\"version\":\"3.4\"}", u""},
      {u"{\"update\":\"\"}", u""},
      {u"{\"update\" : \"https://get.test/p\"}", u""},
      {u"{\"update\":\"https://get.test/\\uZZZZ\"}", u""},
      {u"<html>Service Unavailable</html>", u""},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdateLink(q(c.answer)), q(c.link)) << q(c.answer).toStdString();
}

TEST(UpdateCheck, PromptInTheLocalesLanguageOrEnglish) {
  const struct {
    const char* lang;
    const char16_t* first;
    const char16_t* last;
  } cases[] = {
      {"ko", u"업데이트가 정보가 있습니다.", u"다운로드 받으시겠습니까?"},
      {"ja", u"このプログラムがアップデートされました。", u"ダウンロードしますか。"},
      {"zh", u"该程序已更新。", u"您要下载吗？"},
      {"ru", u"This program has been updated.", u"Do you want to download it?"},
      {"en", u"This program has been updated.", u"Do you want to download it?"},
  };
  for (const auto& c : cases) {
    // The prompt's three paragraphs are separated by two CRs. A language without its own text,
    // such as ru, gets the English one.
    const QStringList paragraphs =
        UpdatePrompt(QLatin1String(c.lang)).split(QStringLiteral("\r\r"));
    ASSERT_EQ(paragraphs.size(), 3) << c.lang;
    EXPECT_EQ(paragraphs.first(), q(c.first)) << c.lang;
    EXPECT_EQ(paragraphs.last(), q(c.last)) << c.lang;
  }
  EXPECT_EQ(UpdatePrompt(QStringLiteral("en")).split(QStringLiteral("\r\r")).at(1),
            QStringLiteral("It is recommended to download and execute new for stable use."));
}

TEST(UpdateCheck, ThePlaceholderHostAsksNothing) {
  qunsetenv("PICTARO_UPDATE_HOST");
  // With no override and the placeholder host built in, UpdateURL gives an empty URL, so no
  // question is asked.
  if (QStringLiteral(PICTARO_UPDATE_HOST) == QLatin1String("pictaro.invalid")) {
    EXPECT_EQ(UpdateURL(), QString());
  }
  qputenv("PICTARO_UPDATE_HOST", "updates.test:8443");
  // The override's host and port go into an https URL ending in /api.init.php.
  EXPECT_EQ(UpdateURL(), QStringLiteral("https://updates.test:8443/api.init.php"));
  qunsetenv("PICTARO_UPDATE_HOST");
}

TEST(UpdateCheck, RequestCarriesItsHeadersAndTheAnswerItsCharset) {
  const struct {
    const char* contentType;
    std::string body;
  } cases[] = {
      {"application/json; charset=ISO-8859-1", "{\"update\":\"caf\xE9\"}"},
      {"application/json; charset=\"utf-8\"", "{\"update\":\"caf\xC3\xA9\"}"},
      {"application/json", "{\"update\":\"caf\xC3\xA9\"}"},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server(std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.contentType +
                              "\r\nContent-Length: " + std::to_string(c.body.size()) +
                              "\r\nConnection: close\r\n\r\n" + c.body);
    const QString answer =
        GetHTTP(QStringLiteral("http://127.0.0.1:%1/api.init.php").arg(server.Port()),
                QStringLiteral("ja"), true, 1);
    EXPECT_EQ(answer, q(u"{\"update\":\"caf\u00e9\"}")) << c.contentType;
    const std::string& request = server.Request();
    EXPECT_TRUE(request.starts_with("GET /api.init.php HTTP/1.1\r\n")) << request;
    // The request carries the version, the language passed in, and User-Debug: true from the third
    // argument.
    for (const char* header :
         {"\r\nUser-Version: 0.1.0.0\r\n", "\r\nUser-Language: ja\r\n", "\r\nUser-Debug: true\r\n"})
      EXPECT_NE(request.find(header), std::string::npos) << header << request;
  }
}
