#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>

class QProcess;

// Cuts a console program's output into lines at CR or LF, a CR LF pair counting once.
// A line not yet complete when a read ends is told as it stands, as type 1, and again,
// complete, as type 0 once its end arrives.
class TLineSplitter {
 public:
  using LineEvent = std::function<void(const QString& Line, int OutputType)>;
  explicit TLineSplitter(LineEvent OnLine) : FOnLine(std::move(OnLine)) {}

  // One read's bytes, UTF-8.
  void Feed(const QByteArray& Bytes);
  // The output has ended: what is left is a complete line.
  void Finish();

 private:
  LineEvent FOnLine;
  QByteArray FPartial;
  bool FAfterCR = false;
};

// Runs a console program with its standard input on a pipe and its output and error
// merged into one stream of lines, as TLineSplitter tells them. Both events arrive on the
// thread that owns the object; the termination event also when the program cannot be
// started, after the user has been told the command and the system's reason.
// The program never outlives this process: it runs in a process group of its own (a
// terminal's Ctrl+C reaches this process alone, which ends it in order) and is sent
// SIGTERM when this process ends, however it ends. The object must be used from a thread
// that lives as long as the program: the kernel sends that signal when the thread that
// started the program ends.
class TChildProcess : public QObject {
  Q_OBJECT
 public:
  using LineEvent = TLineSplitter::LineEvent;
  TChildProcess();
  ~TChildProcess() override;  // an unfinished program is killed

  LineEvent OnNewLine;
  std::function<void()> OnTerminated;

  // Descriptors open in this process that the program finds as descriptors 3, 4, ... in
  // the order they were passed; at most kMaxPassed.
  static constexpr std::size_t kMaxPassed = 4;
  void PassDescriptor(int Fd);
  void Execute(const QString& Program, const QStringList& Arguments);
  // Writes Text to the program's standard input, with a line end when Eol. A program
  // that has ended takes nothing, and no harm comes of it.
  void SendLine(const QString& Text, bool Eol);
  bool IsRunning() const { return FRunning; }
  // Waits up to Milliseconds for the program to end, delivering its events.
  bool WaitForEnd(int Milliseconds);
  // Asks the program to end (SIGTERM), or ends it (SIGKILL).
  void Terminate();
  void Kill();

  // How the program ended, once IsRunning() is false: its exit code, or the signal that
  // ended it (0 when it exited); -1 and 0 when it never started.
  int ExitCode() const { return FExitCode; }
  int ExitSignal() const { return FExitSignal; }
  bool Started() const { return FStarted; }

 private:
  void Terminated();

  std::unique_ptr<QProcess> FProcess;
  TLineSplitter FSplitter;
  std::array<int, kMaxPassed> FPassed{};
  std::size_t FPassedCount = 0;
  bool FRunning = false;
  bool FStarted = false;
  int FExitCode = -1;
  int FExitSignal = 0;
};
