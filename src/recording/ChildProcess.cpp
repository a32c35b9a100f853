#include "recording/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <stdexcept>

#include "lib/Translate.h"
#include "lib/UserAction.h"
#include "recording/FfmpegCommand.h"

void TLineSplitter::Feed(const QByteArray& Bytes) {
  qsizetype begin = 0;
  for (qsizetype i = 0; i < Bytes.size(); ++i) {
    const char c = Bytes[i];
    if (c != '\r' && c != '\n') {
      FAfterCR = false;
      continue;
    }
    // The LF of a CR LF pair ends nothing: its CR ended the line.
    if (c == '\n' && FAfterCR && i == begin && FPartial.isEmpty()) {
      FAfterCR = false;
      begin = i + 1;
      continue;
    }
    FPartial.append(Bytes.constData() + begin, i - begin);
    FOnLine(QString::fromUtf8(FPartial), 0);
    FPartial.clear();
    FAfterCR = c == '\r';
    begin = i + 1;
  }
  if (begin < Bytes.size()) {
    FPartial.append(Bytes.constData() + begin, Bytes.size() - begin);
    FOnLine(QString::fromUtf8(FPartial), 1);
  }
}

void TLineSplitter::Finish() {
  if (!FPartial.isEmpty()) FOnLine(QString::fromUtf8(FPartial), 0);
  FPartial.clear();
  FAfterCR = false;
}

TChildProcess::TChildProcess()
    : FSplitter([this](const QString& Line, int Type) {
        if (OnNewLine) OnNewLine(Line, Type);
      }) {}

TChildProcess::~TChildProcess() {
  if (FProcess && FProcess->state() != QProcess::NotRunning) {
    FProcess->disconnect();
    FProcess->kill();
    FProcess->waitForFinished(1000);
  }
}

void TChildProcess::PassDescriptor(int Fd) {
  if (FPassedCount == kMaxPassed) throw std::logic_error("Too many descriptors for a program");
  FPassed[FPassedCount++] = Fd;
}

void TChildProcess::Execute(const QString& Program, const QStringList& Arguments) {
  FProcess = std::make_unique<QProcess>();
  FProcess->setProcessChannelMode(QProcess::MergedChannels);
  const std::array<int, kMaxPassed> passed = FPassed;
  const std::size_t count = FPassedCount;
  const pid_t parent = ::getpid();
  // Runs in the child between fork and exec: only async-signal-safe calls.
  FProcess->setChildProcessModifier([passed, count, parent] {
    ::setpgid(0, 0);
    // SIGTERM lets ffmpeg write what it holds and close the file. Sent when the thread
    // that forked ends: the user-interface thread, which lives as long as the program.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // This process may have ended before the signal was asked for.
    if (::getppid() != parent) ::_exit(127);
    // Each first goes above the numbers it is to take (that copy closes at the exec), so
    // that placing one never closes another still to be placed.
    const int above = 3 + static_cast<int>(count);
    int moved[kMaxPassed];
    for (std::size_t i = 0; i < count; ++i) moved[i] = ::fcntl(passed[i], F_DUPFD_CLOEXEC, above);
    for (std::size_t i = 0; i < count; ++i)
      if (moved[i] < 0 || ::dup2(moved[i], 3 + static_cast<int>(i)) < 0) ::_exit(127);
  });
  // The line and end handlers run the recorder's code straight from Qt's dispatch.
  connect(FProcess.get(), &QProcess::readyRead, this,
          pictaro::UserSlot([this] { FSplitter.Feed(FProcess->readAll()); }));
  connect(FProcess.get(), &QProcess::started, this, [this] { FStarted = true; });
  connect(FProcess.get(), &QProcess::finished, this, [this](int Code, QProcess::ExitStatus Status) {
    // A program ended by a signal reports the signal's number as its code.
    FExitCode = Status == QProcess::NormalExit ? Code : -1;
    FExitSignal = Status == QProcess::CrashExit ? Code : 0;
    pictaro::RunUserAction([this] { Terminated(); });
  });
  connect(FProcess.get(), &QProcess::errorOccurred, this, [this, Program, Arguments](auto error) {
    if (error != QProcess::FailedToStart) return;
    pictaro::ShowError(TranslateText(QStringLiteral("프로그램을 시작할 수 없습니다: %1 (%2)"))
                           .arg(CommandText(Program, Arguments), FProcess->errorString()));
    Terminated();
  });
  FRunning = true;
  FStarted = false;
  FExitCode = -1;
  FExitSignal = 0;
  FProcess->start(Program, Arguments);
}

void TChildProcess::Terminated() {
  if (!FRunning) return;
  FSplitter.Feed(FProcess->readAll());
  FSplitter.Finish();
  FRunning = false;
  if (OnTerminated) OnTerminated();
}

void TChildProcess::SendLine(const QString& Text, bool Eol) {
  if (!FProcess) return;
  // A program asked for its end at once after its start is still starting until the event
  // loop has seen it started: the line waits for that, not dropped.
  if (FProcess->state() == QProcess::Starting) FProcess->waitForStarted(5000);
  if (FProcess->state() != QProcess::Running) return;
  QByteArray bytes = Text.toUtf8();
  if (Eol) bytes += "\r\n";
  FProcess->write(bytes);
}

void TChildProcess::Terminate() {
  if (FRunning && FProcess && FProcess->state() == QProcess::Running) FProcess->terminate();
}

void TChildProcess::Kill() {
  if (FRunning && FProcess && FProcess->state() == QProcess::Running) FProcess->kill();
}

bool TChildProcess::WaitForEnd(int Milliseconds) {
  // QProcess delivers its output, writes what waits for the program's input and reports
  // the end from inside its own wait: no event loop runs meanwhile.
  if (FRunning && FProcess) FProcess->waitForFinished(std::max(1, Milliseconds));
  return !FRunning;
}
