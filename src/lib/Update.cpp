#include "lib/Update.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "http/Http.h"
#include "lib/MessageBox.h"
#include "lib/ServiceHost.h"
#include "lib/Strings.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "lib/Version.h"
#include "lib/WebLink.h"

namespace {

constexpr long kUpdateTimeoutMs = 3000;
// An answer of a few KiB comes in well under a second; one that takes longer than this,
// a byte now and then, is given up on like a service that does not answer.
constexpr long kUpdateTotalMs = 10000;
constexpr std::size_t kMaxUpdateAnswer = 1 << 20;
constexpr int kStartAttempts = 20;
constexpr auto kPauseAfterFailure = std::chrono::milliseconds(1000);

QString decodeAnswer(const std::string& Body, const std::string& ContentType) {
  // charset=name, perhaps quoted, among the parameters of the content type.
  static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = charset.match(QString::fromLatin1(ContentType));
  const QByteArray bytes(Body.data(), static_cast<qsizetype>(Body.size()));
  if (match.hasMatch()) {
    QStringDecoder decoder(match.captured(1).toLatin1().constData());
    if (decoder.isValid()) return decoder.decode(bytes);
  }
  return QString::fromUtf8(bytes);
}

}  // namespace

QString UpdateURL() {
  const QString host = ServiceHost("PICTARO_UPDATE_HOST", PICTARO_UPDATE_HOST);
  if (host.isEmpty() || host == QLatin1String("pictaro.invalid")) return {};
  return QStringLiteral("https://") + host + QStringLiteral("/api.init.php");
}

int UpdateAttempts() {
  const QStringList args = QCoreApplication::arguments();
  const bool atLogon = args.size() > 1 && args.at(1) == QLatin1String("/start");
  return atLogon ? kStartAttempts : 1;
}

QString GetHTTP(const QString& URL, const QString& Lang, bool Debug, int Attempts,
                const std::atomic<bool>* Cancelled) {
  pictaro::http::HttpRequest request;
  request.Url = URL.toStdString();
  request.Headers = {"User-Version: " + GetAppVersion(QStringLiteral("%d.%d.%d.%d")).toStdString(),
                     "User-Language: " + Lang.toStdString(),
                     std::string("User-Debug: ") + (Debug ? "true" : "false")};
  request.ConnectTimeoutMs = kUpdateTimeoutMs;
  request.StallSeconds = kUpdateTimeoutMs / 1000;
  request.TotalMs = kUpdateTotalMs;
  request.MaxAnswerBytes = kMaxUpdateAnswer;
  request.CaFile = qEnvironmentVariable("PICTARO_TEST_CA_FILE").toStdString();
  request.Cancelled = Cancelled;

  const auto stop = [Cancelled] { return Cancelled && *Cancelled; };
  for (int attempt = 0; attempt < Attempts && !stop(); ++attempt) {
    const pictaro::http::HttpResponse response = pictaro::http::PerformHttp(request);
    if (response.Completed) return decodeAnswer(response.Body, response.ContentType);
    // The pause, a little at a time: a closing program does not wait it out.
    const auto until = std::chrono::steady_clock::now() + kPauseAfterFailure;
    while (!stop() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

QString UpdatePrompt(const QString& Lang) {
  struct Prompt {
    const char* lang;
    const char16_t* paragraphs[3];
  };
  static const Prompt prompts[] = {
      {"ko",
       {u"업데이트가 정보가 있습니다.", u"안정적으로 사용하기 위해 업데이트를 하시길 권장합니다.",
        u"다운로드 받으시겠습니까?"}},
      {"ja",
       {u"このプログラムがアップデートされました。",
        u"安定的に使用するために新しくダウンロード·実行することをお勧めします。",
        u"ダウンロードしますか。"}},
      {"zh", {u"该程序已更新。", u"建议下载并执行新程序以稳定使用。", u"您要下载吗？"}},
      {"",
       {u"This program has been updated.",
        u"It is recommended to download and execute new for stable use.",
        u"Do you want to download it?"}}};
  const Prompt* chosen = &prompts[3];
  for (const Prompt& p : prompts)
    if (Lang == QLatin1String(p.lang)) {
      chosen = &p;
      break;
    }
  const QString separator = QStringLiteral("\r\r");
  return QString::fromUtf16(chosen->paragraphs[0]) + separator +
         QString::fromUtf16(chosen->paragraphs[1]) + separator +
         QString::fromUtf16(chosen->paragraphs[2]);
}

QString UpdateLink(const QString& Answer) {
  try {
    return UnescapeJson(TextBetween(Answer, QStringLiteral("\"update\":\""), QStringLiteral("\"")));
  } catch (const std::invalid_argument&) {
    return {};  // a broken escape: no link to offer
  }
}

TUpdateCheck::TUpdateCheck(std::function<void()> Quit, TFetch Fetch)
    : FQuit(std::move(Quit)), FFetch(std::move(Fetch)) {}

TUpdateCheck::~TUpdateCheck() {
  FCancelled = true;
  if (FWorker.joinable()) FWorker.join();
  delete FOffer.data();
}

void TUpdateCheck::CheckUpdate(const QString& URL, bool Debug, int Attempts) {
  if (FWorker.joinable()) return;
  const QString lang = GetUserLanguage().left(2);
  FWorker = std::thread([this, URL, lang, Debug, Attempts] {
    // Nothing may leave the thread, which would end the program: a question that failed is
    // one the service did not answer, told as every unanswered one is (an empty answer, no
    // offer).
    QString answer;
    try {
      answer = FFetch(URL, lang, Debug, Attempts, &FCancelled);
    } catch (...) {
      answer.clear();
    }
    if (FCancelled) return;
    try {
      // The answer is acted on by the user-interface thread; a check that has gone by then
      // (the program is closing) drops it with the posted call.
      QMetaObject::invokeMethod(
          this,
          [this, answer, lang] {
            try {
              emit Answered(answer);
              const QString link = UpdateLink(answer);
              // Only a web address is offered: a download the user cannot get is no
              // reason to quit.
              if (IsWebLink(link)) ShowOffer(link, lang);
            } catch (...) {
              // Nor may anything leave Qt's event dispatch: the offer is not made.
            }
          },
          Qt::QueuedConnection);
    } catch (...) {
      // No memory left to post the answer with: the question stays unanswered.
    }
  });
}

void TUpdateCheck::ShowOffer(const QString& Link, const QString& Lang) {
  // Not modal: the program goes on answering while the user thinks about it.
  auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(),
                              UpdatePrompt(Lang).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                              QMessageBox::Yes | QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  PrepareMessageBox(*box, true);
  FOffer = box;
  connect(box, &QMessageBox::finished, this, [this, box, Link] {
    if (box->clickedButton() != box->button(QMessageBox::Yes)) return;
    pictaro::RunUserAction([this, &Link] {
      OpenWebLink(Link);
      // The user is installing the new version: the program ends as a quit request ends
      // it, once this click has been handled.
      if (FQuit) QTimer::singleShot(0, this, FQuit);
    });
  });
  box->show();
  box->raise();
  box->activateWindow();
}
