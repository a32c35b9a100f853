#include "launcher/CaptureClient.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "base/CaptureOptions.h"
#include "base/InstanceAccess.h"

namespace {

using namespace pictaro::platform;

// How long a started instance may take to listen: Qt, the settings, the tray.
constexpr auto kStartTime = std::chrono::seconds(20);
// The command waits for as long as the instance works on its capture (a delay of an
// hour, an overlay left open, a slow upload), which it shows by a sign every second from
// its event loop. An instance that sends none for this long hangs.
constexpr auto kSilence = std::chrono::seconds(30);

// The silence, shortened by the project's tests to show in seconds what takes half a
// minute.
std::chrono::milliseconds silenceLimit() {
  if (const char* test = std::getenv("PICTARO_TEST_SILENCE_MS")) {
    char* end = nullptr;
    const long ms = std::strtol(test, &end, 10);
    if (end != test && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
  }
  return kSilence;
}

int fail(const std::string& Reason, int Code = 1) {
  std::fprintf(stderr, "pictaro: %s\n", Reason.c_str());
  return Code;
}

// The running instance; when none runs, one started hidden in the tray, as the autostart
// entry starts it.
std::unique_ptr<InstanceClient> reachInstance(const TranslateUserText& Translate,
                                              std::string& Error) {
  if (auto window = InstanceClient::find()) return window;
  pid_t child = -1;
  {
    InstanceLock::Attempt attempt = InstanceLock::tryAcquire();
    if (attempt.outcome == InstanceLock::Outcome::Failed) {
      Error = Translate({"실행 잠금을 둘 개인 폴더가 없어 Pictaro를 시작할 수 없습니다.", {}}) +
              " (" + attempt.error + ")";
      return nullptr;
    }
    // Held, an instance is starting and is waited for; taken, none runs, and the lock is
    // let go for the instance started here.
    if (attempt.outcome == InstanceLock::Outcome::Acquired) {
      attempt.lock.reset();
      std::error_code error;
      const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
      child = spawnDetached(error ? std::string("/proc/self/exe") : self, {"/start"}, Error);
      if (child < 0) return nullptr;
    }
  }
  const auto deadline = InstanceClock::now() + kStartTime;
  while (InstanceClock::now() < deadline) {
    if (auto window = InstanceClient::find()) return window;
    int status = 0;
    // A start that lost the race to another one ends at once with 0: the other is waited for.
    if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
      child = -1;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Error = Translate(
            {"Pictaro를 시작하지 못했습니다. 이유는 \"pictaro /start\"를 실행하면 볼 수 있습니다.",
             {}});
        return nullptr;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Error = Translate({"시작한 Pictaro가 %1초 안에 응답하지 않았습니다.",
                     {std::to_string(std::chrono::seconds(kStartTime).count())}});
  return nullptr;
}

}  // namespace

int RunCaptureCommand(const std::vector<std::string>& Args, const TranslateUserText& Translate) {
  UserText wrong;
  std::optional<pictaro::CaptureOptions> options = pictaro::ParseCaptureArgs(Args, wrong);
  if (!options) return fail(Translate(wrong) + " " + Translate({"(pictaro --help 참고)", {}}), 2);
  if (!options->Folder.empty()) {
    // The running instance has a working folder of its own.
    std::error_code failed;
    std::filesystem::path folder = std::filesystem::absolute(options->Folder, failed);
    if (failed || !std::filesystem::is_directory(folder, failed))
      return fail(Translate({"--folder: 폴더가 없습니다: %1", {options->Folder}}), 2);
    folder = folder.lexically_normal();
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    options->Folder = folder.string();
  }
  const std::string frame = EncodeCaptureFrame(pictaro::EncodeCaptureOptions(*options));
  if (frame.empty()) return fail(Translate({"--folder: 경로가 너무 깁니다.", {}}), 2);

  std::string error;
  const std::unique_ptr<InstanceClient> window = reachInstance(Translate, error);
  if (!window) return fail(error);
  const std::chrono::milliseconds silence = silenceLimit();
  InstanceClient::CallEnd end = InstanceClient::CallEnd::Ended;
  const std::optional<AnswerFrame> answer = window->call(frame, silence, end);
  switch (end) {
    case InstanceClient::CallEnd::Answered:
      break;
    case InstanceClient::CallEnd::Ended:
      return fail(Translate({"실행 중인 Pictaro가 응답하기 전에 끝났습니다.", {}}));
    case InstanceClient::CallEnd::Nonsense:
      return fail(Translate({"실행 중인 Pictaro의 응답을 알아볼 수 없습니다.", {}}));
    case InstanceClient::CallEnd::Silent: {
      const auto seconds = std::chrono::duration<double>(silence).count();
      char text[32];
      std::snprintf(text, sizeof(text), "%g", seconds);
      return fail(Translate({"실행 중인 Pictaro가 %1초 동안 응답하지 않았습니다.", {text}}));
    }
  }
  if (!answer) return fail(Translate({"실행 중인 Pictaro의 응답을 알아볼 수 없습니다.", {}}));
  if (!answer->Done) return fail(answer->Text);
  const std::string line = answer->Text + "\n";
  const bool written = std::fputs(line.c_str(), stdout) >= 0;
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}
