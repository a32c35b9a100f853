#include "lib/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

#include "lib/MessageBox.h"
#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "platform/Opener.h"

QString OpenerFailedText(const QString& Target, int ExitCode) {
  // xdg-open's 3: no program for this kind of thing is installed (no file manager).
  const QString reason =
      ExitCode == 3
          ? TranslateText(QStringLiteral("이것을 열 프로그램이 설치되어 있지 않습니다 "
                                         "(xdg-open 종료 코드 3)."))
          : TranslateText(QStringLiteral("xdg-open이 이것을 열지 못했습니다 (종료 코드 %1)."))
                .arg(ExitCode);
  return reason + QLatin1Char('\n') + Target;
}

bool ShellOpen(const QString& FileName) {
  const QUrl url =
      FileName.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(FileName) : QUrl(FileName);
  // xdg-open is watched for its outcome; without it, whatever else the desktop names
  // (a browser in $BROWSER) opens what it can.
  if (pictaro::platform::StartOpener(
          url.toString(QUrl::FullyEncoded).toStdString(),
          [FileName](int ExitCode) { pictaro::ShowError(OpenerFailedText(FileName, ExitCode)); }))
    return true;
  return QDesktopServices::openUrl(url);
}

void OpenOrSaySo(const QString& Target) {
  if (!ShellOpen(Target))
    throw pictaro::UserError(TranslateText(QStringLiteral(
                                 "폴더와 링크를 열 프로그램(xdg-open)이 설치되어 있지 않습니다.")) +
                             QLatin1Char('\n') + Target);
}
