/*
 * Builds the sentences that tell the user something failed. Each function takes a Korean template,
 * looks it up through TranslateText in whatever language is current at the call, and fills its %1,
 * %2 placeholders with QString::arg. FileErrorReason turns an error code into a short reason.
 * SaveFailedText and SettingsNotSavedText build their messages on top of it. Nothing is cached, so
 * a language switch applies to the next message built.
 */
#include "lib/Messages.h"

#include <cerrno>

#include "lib/Translate.h"

namespace {

// The literals are UTF-8 Korean, converted first so they match the table's Korean lines.
QString tr(const char* Korean) { return TranslateText(QString::fromUtf8(Korean)); }

}  // namespace

QString FileErrorReason(const std::error_code& Error) {
  // Only these two categories carry errno numbers; values from any other category go straight to
  // the system message.
  if (Error.category() == std::generic_category() || Error.category() == std::system_category()) {
    switch (Error.value()) {
      // Both mean a component of the path is missing.
      case ENOENT:
      case ENOTDIR:
        return tr("폴더가 없습니다.");
      case EACCES:
      case EPERM:
      case EROFS:
        return tr("그 폴더에 쓸 수 없습니다.");
      // Quota and file-size limits are reported the same way as a full disk.
      case ENOSPC:
      case EDQUOT:
      case EFBIG:
        return tr("디스크가 가득 찼습니다.");
      default:
        break;
    }
  }
  // The system's message comes in the locale's encoding; the added period makes it end like our
  // own sentences, since callers may append another sentence after it.
  return QString::fromLocal8Bit(Error.message().c_str()) + QLatin1Char('.');
}

QString SaveFailedText(const QString& Path, const std::error_code& Error) {
  return SaveFailedText(Path, FileErrorReason(Error));
}

QString SaveFailedText(const QString& Path, const QString& Reason) {
  // Both placeholders are filled in one pass, so a path that itself contains "%2" is left as it
  // is.
  return tr("캡쳐를 %1에 저장하지 못했습니다: %2").arg(Path, Reason);
}

QString CaptureFailedText(const QString& Detail) {
  return tr("화면을 읽지 못했습니다: %1").arg(Detail);
}

QString WindowGoneText() { return tr("캡쳐할 창이 더 이상 없습니다."); }

QString NoPrinterText() { return tr("설치된 프린터가 없습니다."); }

QString PrintFailedText(const QString& Printer) {
  return tr("%1 프린터에서 인쇄를 시작하지 못했습니다.").arg(Printer);
}

QString GifTooLargeText() {
  return tr("GIF 이미지는 가로와 세로가 65535 픽셀을 넘을 수 없습니다.");
}

QString RecordingFailedText(const QString& Path) {
  return tr("녹화가 끝났지만 %1 파일이 만들어지지 않았습니다.").arg(Path);
}

QString RecordingUnfinishedText(const QString& Path, const QString& How, double Seconds) {
  // A negative Seconds selects the sentence with no duration.
  if (Seconds < 0)
    return tr("녹화가 제대로 끝나지 않았습니다: %1. %2 파일에는 재생할 수 있는 부분이 없습니다.")
        .arg(How, Path);
  // One decimal place: 12.345 seconds shows as 12.3.
  return tr("녹화가 제대로 끝나지 않았습니다: %1. %2 파일에 %3초 분량이 남아 있습니다.")
      .arg(How, Path, QString::number(Seconds, 'f', 1));
}

// The checks run in order: Forced wins over Signal, and Signal over Code; only a negative Code
// with no signal gets the clause without a number.
QString RecordingEndText(bool Forced, int Code, int Signal) {
  if (Forced) return tr("ffmpeg가 멈추라는 요청에 응답하지 않아 강제로 끝냈습니다");
  if (Signal != 0) return tr("ffmpeg가 신호 %1(으)로 끝났습니다").arg(Signal);
  if (Code < 0) return tr("ffmpeg를 시작하지 못했습니다");
  return tr("ffmpeg가 스스로 끝났습니다(종료 코드 %1)").arg(Code);
}

QString CastFailedText(const QString& Reason) {
  return tr("화면 공유가 실패해(%1) 녹화를 멈췄습니다. 그때까지 녹화한 동영상은 남아 있습니다.")
      .arg(Reason);
}

QString RecordingCutShortText(const QString& Path, bool Copying) {
  if (Copying)
    return tr("Pictaro가 끝나면서 %1 파일을 일반 MP4로 바꾸는 작업이 중단되었습니다. 파일은 "
              "녹화된 그대로 남아 있으며 재생할 수 있습니다.")
        .arg(Path);
  return tr("Pictaro가 끝날 때 ffmpeg가 %1 녹화를 마치지 못했습니다. 파일은 마지막으로 기록된 "
            "1초 단위까지 재생됩니다.")
      .arg(Path);
}

QString FilmRecoveredText(const QString& Path) {
  return tr("이전에 Pictaro가 녹화를 마무리하던 중 끝났습니다. 남아 있던 녹화를 %1 파일로 "
            "저장했습니다.")
      .arg(Path);
}

QString RecordingHintText(const QString& Time, const QString& HotKey) {
  return tr("녹화 중 %1 - %2 키로 마칩니다").arg(Time, HotKey);
}

QString AutoStartFailedText(const QString& Path) {
  return tr("자동 실행 항목을 %1에 쓸 수 없습니다.").arg(Path);
}

QString WrongSettingsText(const QStringList& Names) {
  QStringList quoted;
  // Each name is quoted and the names are joined with ", ": {a, b} gives "a", "b". An empty list
  // leaves %1 empty.
  for (const QString& name : Names) quoted << QLatin1Char('"') + name + QLatin1Char('"');
  return tr("저장된 설정 %1 값이 올바르지 않아 기본값을 사용합니다.")
      .arg(quoted.join(QStringLiteral(", ")));
}

QString SettingsNotSavedText(const QString& Path, const std::error_code& Error) {
  // The reason already ends with a period, so the following sentence needs none before it.
  return tr("설정을 %1에 저장할 수 없습니다: %2 바꾼 설정은 Pictaro를 끝낼 때까지만 유지됩니다.")
      .arg(Path, FileErrorReason(Error));
}

QString SettingsMovedAsideText(const QString& Path, const QString& MovedTo) {
  return tr("설정 파일 %1을 읽을 수 없어 %2(으)로 옮겼습니다. 기본 설정을 사용합니다.")
      .arg(Path, MovedTo);
}
