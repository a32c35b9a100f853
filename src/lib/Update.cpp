#include "lib/Update.h"
#include "lib/UserAction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "http/Http.h"
#include "lib/MessageBox.h"
#include "lib/Strings.h"
#include "lib/Thread.h"
#include "lib/Translate.h"

bool ParseVersion(const QString& Text, int (&Parts)[4]) {
  const QStringList fields = Text.split(QLatin1Char('.'));
  if (fields.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int value = fields[i].toInt(&ok);
    if (!ok || value < 0 || value > 0xFFFF) return false;
    Parts[i] = value;
  }
  return true;
}

QString GetAppVersion(const QString& Format) {
  int parts[4] = {};
#ifdef PICTARO_VERSION
  if (ParseVersion(QStringLiteral(PICTARO_VERSION), parts))
    return QString::asprintf(Format.toUtf8().constData(), parts[0], parts[1], parts[2], parts[3]);
#endif
  return QStringLiteral("0.0.0.0");
}

bool ShellOpen(const QString& FileName) {
  const QUrl url =
      FileName.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(FileName) : QUrl(FileName);
  return QDesktopServices::openUrl(url);
}

void OpenOrSaySo(const QString& Target) {
  if (!ShellOpen(Target))
    throw pictaro::UserError(TranslateText(QStringLiteral(
                                 "폴더와 링크를 열 프로그램(xdg-open)이 설치되어 있지 않습니다.")) +
                             QLatin1Char('\n') + Target);
}

bool IsWebLink(const QString& Link) {
  const QUrl url(Link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

bool OpenWebLink(const QString& Link) {
  if (!IsWebLink(Link)) return false;
  QDesktopServices::openUrl(QUrl(Link, QUrl::StrictMode));
  return true;
}

namespace {

constexpr long kUpdateTimeoutMs = 3000;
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

QString ServiceHost(const char* Variable, const char* BuildHost) {
  const QString host = qEnvironmentVariable(Variable);
  return host.isEmpty() ? QString::fromUtf8(BuildHost) : host;
}

QString UpdateURL() {
  const QString host = ServiceHost("PICTARO_UPDATE_HOST", PICTARO_UPDATE_HOST);
  if (host.isEmpty() || host == QLatin1String("pictaro.invalid")) return {};
  return QStringLiteral("https://") + host + QStringLiteral("/api.init.php");
}

QString GetHTTP(const QString& URL, const QString& Lang, bool Debug) {
  const QStringList args = QCoreApplication::arguments();
  const bool atLogon = args.size() > 1 && args.at(1) == QLatin1String("/start");
  return GetHTTP(URL, Lang, Debug, atLogon ? kStartAttempts : 1);
}

QString GetHTTP(const QString& URL, const QString& Lang, bool Debug, int Attempts) {
  pictaro::http::HttpRequest request;
  request.Url = URL.toStdString();
  request.Headers = {"User-Version: " + GetAppVersion(QStringLiteral("%d.%d.%d.%d")).toStdString(),
                     "User-Language: " + Lang.toStdString(),
                     std::string("User-Debug: ") + (Debug ? "true" : "false")};
  request.ConnectTimeoutMs = kUpdateTimeoutMs;
  request.StallSeconds = kUpdateTimeoutMs / 1000;
  request.CaFile = qEnvironmentVariable("PICTARO_TEST_CA_FILE").toStdString();

  QString result;
  Wait([&] {
    for (int attempt = 0; attempt < Attempts; ++attempt) {
      const pictaro::http::HttpResponse response = pictaro::http::PerformHttp(request);
      if (response.Completed) {
        result = decodeAnswer(response.Body, response.ContentType);
        return;
      }
      std::this_thread::sleep_for(kPauseAfterFailure);
    }
  });
  return result;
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

QString CheckUpdate(const QString& URL, bool Debug) {
  const QString lang = GetUserLanguage().left(2);
  const QString answer = GetHTTP(URL, lang, Debug);
  const QString link = UpdateLink(answer);
  // Only a web address is offered: a download the user cannot get is no reason to quit.
  if (!IsWebLink(link)) return answer;

  QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(),
                  UpdatePrompt(lang).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                  QMessageBox::Yes | QMessageBox::No);
  PrepareMessageBox(box, true);
  if (box.exec() != QMessageBox::Yes) return answer;
  OpenWebLink(link);
  // The start-up goes no further: the user is installing the new version.
  std::exit(0);
}
