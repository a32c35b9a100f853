#include "output/ImageBox.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>

#include "http/Http.h"
#include "lib/Messages.h"
#include "lib/ServiceHost.h"
#include "lib/Strings.h"
#include "lib/Translate.h"
#include "lib/WebLink.h"
#include "output/Save.h"
#include "platform/x11/Panels.h"

namespace {

constexpr char kUserAgent[] = "Pictaro Uploader";
constexpr std::size_t kPieceSize = 1024;
// The store is asked nothing long: a server that takes longer than this to accept the
// connection, or lets the transfer stand still this long, is given up on, as browsers
// and download tools do, so that a dead server does not hold the capture for minutes.
constexpr long kConnectTimeoutMs = 10000;
constexpr long kStallSeconds = 15;
// Besides, the whole exchange has a limit, so that a store that keeps it alive with a
// byte now and then does not hold the capture for ever: time to connect, to send the
// body at the pace of a slow upstream line (256 kbit/s), and for the store to answer.
constexpr long kAnswerMs = 20000;
constexpr std::size_t kSlowestBytesPerSecond = 32 * 1024;
// The store's answer is a JSON text of a few hundred bytes.
constexpr std::size_t kMaxAnswer = 1 << 20;
constexpr int kBarHeight = 30;

std::string_view asText(std::span<const std::uint8_t> Data) {
  return {reinterpret_cast<const char*>(Data.data()), Data.size()};
}

}  // namespace

TStoreAddress StoreAddress() {
  QString host = ServiceHost("PICTARO_STORE_HOST", PICTARO_STORE_HOST);
  TStoreAddress address;
  const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
  bool ok = false;
  const int port = colon > 0 ? host.mid(colon + 1).toInt(&ok) : 0;
  if (ok && port > 0 && port < 65536) {
    address.Port = port;
    host.truncate(colon);
  }
  address.Host = host.toStdString();
  return address;
}

std::string NewBoundary(std::span<const std::uint8_t> Data) {
  std::random_device seed;
  std::mt19937_64 random(static_cast<std::uint64_t>(seed()) << 32 | seed());
  std::uniform_int_distribution<int> digit(0, 9);
  for (;;) {
    std::string boundary = "--------PictaroBoundary";
    for (int i = 0; i < 24; ++i) boundary += static_cast<char>('0' + digit(random));
    if (asText(Data).find(boundary) == std::string_view::npos) return boundary;
  }
}

std::string UploadBody(std::span<const std::uint8_t> Png, const std::string& Boundary) {
  std::string body;
  body.reserve(Png.size() + 2 * Boundary.size() + 160);
  body += "--" + Boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"pictaro.png\"\r\n";
  body += "Content-Type: image/png\r\n";
  body += "\r\n";
  body += asText(Png);
  body += "\r\n";
  body += "--" + Boundary + "--\r\n";
  return body;
}

std::vector<std::string> UploadHeaders(const TStoreAddress& Address, const std::string& Boundary) {
  return {"Host: " + Address.Host + ":" + std::to_string(Address.Port),
          "Content-Type: multipart/form-data; boundary=" + Boundary};
}

QString UploadedLink(long Status, const std::string& Answer) {
  if (Status != 200) return {};
  const QString text = QString::fromUtf8(Answer);
  if (!text.contains(QStringLiteral("\"status\":\"success\""), Qt::CaseSensitive)) return {};
  QString link;
  try {
    link = UnescapeJson(TextBetween(text, QStringLiteral("url\":\""), QStringLiteral("\"")));
  } catch (const std::invalid_argument&) {
    return {};  // a \u escape that is no number: no link to trust
  }
  // Only a web address is opened: anything else could make the desktop run a program.
  return IsWebLink(link) ? link : QString();
}

long UploadTimeLimitMs(std::size_t BodySize) {
  return kConnectTimeoutMs + kAnswerMs +
         static_cast<long>(BodySize * 1000 / kSlowestBytesPerSecond);
}

QString KeepCapture(const TBitmap& Bitmap, const std::function<QString()>& NextName,
                    QString& Path) {
  Path.clear();
  QString tried;
  try {
    // A file that takes the name first is never overwritten: the next name is taken.
    for (int attempt = 1;; ++attempt) {
      tried = NextName();
      try {
        SaveAsPNG(Bitmap, tried, TSaveMode::KeepExisting);
        break;
      } catch (const std::system_error& error) {
        if (error.code() != std::errc::file_exists || attempt == 10) throw;
      }
    }
  } catch (const std::system_error& error) {
    return SaveFailedText(tried, error.code());
  } catch (const std::exception& error) {
    return SaveFailedText(tried, QString::fromUtf8(error.what()));
  }
  Path = tried;
  return TranslateText(QStringLiteral("캡쳐는 %1 파일로 저장했습니다.")).arg(Path);
}

int GetStatusCode(const pictaro::http::HttpResponse& Request) {
  return Request.Completed ? static_cast<int>(Request.Status) : 0;
}

std::string ReadResponse(const pictaro::http::HttpResponse& Request) { return Request.Body; }

void UploadImage(const TBitmap& Bitmap, const TUploadProgress& Progress, QString& URL,
                 const std::atomic<bool>* Cancelled) {
  pictaro::http::HttpRequest request;
  {
    const std::vector<std::uint8_t> png = EncodePNG(Bitmap);
    const std::string boundary = NewBoundary(png);
    const TStoreAddress address = StoreAddress();
    request.Url = "http://" + address.Host + ":" + std::to_string(address.Port) + "/image";
    request.Headers = UploadHeaders(address, boundary);
    request.Body = UploadBody(png, boundary);
  }
  request.Method = "POST";
  request.Http10 = true;
  request.UserAgent = kUserAgent;
  request.PieceSize = kPieceSize;
  request.Progress = Progress;
  request.ConnectTimeoutMs = kConnectTimeoutMs;
  request.StallSeconds = kStallSeconds;
  request.TotalMs = UploadTimeLimitMs(request.Body.size());
  request.MaxAnswerBytes = kMaxAnswer;
  request.Cancelled = Cancelled;
  const pictaro::http::HttpResponse response = pictaro::http::PerformHttp(request);
  URL = UploadedLink(GetStatusCode(response), ReadResponse(response));
}

TProgressForm::TProgressForm(const QString& Text) : QWidget(nullptr), FText(Text) {
  // Not managed by the window manager: no frame, no task bar entry, no focus, placed
  // exactly; above the other windows when shown; the mouse goes through it.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                 Qt::WindowTransparentForInput);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowRole(QStringLiteral("TProgressForm"));
  setWindowOpacity(140.0 / 255.0);
  setFocusPolicy(Qt::NoFocus);

  QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen->devicePixelRatio();
  const QRect logical = screen->geometry();
  // Physical pixels for the panels, logical ones for Qt.
  const pictaro::platform::ScreenBox primary{
      qRound(logical.x() * ratio), qRound(logical.y() * ratio), qRound(logical.width() * ratio),
      qRound(logical.height() * ratio)};
  const int bottom = pictaro::platform::FreeBottom(primary);
  setGeometry(qRound(primary.x / ratio), qRound((bottom - kBarHeight) / ratio),
              qRound(primary.width / ratio), qRound(kBarHeight / ratio));
  show();
}

void TProgressForm::Report(std::size_t Position, std::size_t Total) {
  constexpr std::size_t most = std::numeric_limits<int>::max();
  FReportedPosition = static_cast<int>(std::min(Position, most));
  FReportedTotal = static_cast<int>(std::min(Total, most));
  // One update waits on the bar's thread at a time and shows the latest report when it
  // runs: thousands of pieces cost thousands of events otherwise, for one visible change.
  if (FUpdatePending.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FUpdatePending = false;
        SetGauge(FReportedPosition, FReportedTotal);
      },
      Qt::QueuedConnection);
}

void TProgressForm::SetGauge(int Position, int Maximum) {
  FMaximum = Maximum;
  FPosition = Position;
  update();
}

void TProgressForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  painter.fillRect(all, QColor(64, 0, 0));
  const double part = FMaximum > 0 ? std::clamp(double(FPosition) / FMaximum, 0.0, 1.0) : 0.0;
  painter.fillRect(QRect(0, 0, qRound(all.width() * part), all.height()), Qt::red);
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(all.adjusted(0, 0, -1, -1));

  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 8, all.width(), all.height() - 8), Qt::AlignHCenter | Qt::AlignTop,
                   FText);
}
