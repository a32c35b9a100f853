/*
 * Turns capture command-line arguments into CaptureOptions, and turns those options into a
 * line-based text payload and back. ParseCaptureArgs accepts "--name value" or "--name=value" for
 * area, to, delay and folder. It stores area and target as indexes into the name lists below, and
 * the delay in milliseconds. On failure it fills Error with a message and its arguments.
 * EncodeCaptureOptions writes one "name=value" line per set option, and DecodeCaptureOptions reads
 * such lines back, refusing any line it cannot account for.
 */
#include "base/CaptureOptions.h"

#include <algorithm>
#include <charconv>

namespace pictaro {
namespace {

// The position of Name in Names, or none when it is absent.
std::optional<int> indexOf(const std::vector<std::string_view>& Names, std::string_view Name) {
  const auto found = std::find(Names.begin(), Names.end(), Name);
  if (found == Names.end()) return std::nullopt;
  return static_cast<int>(found - Names.begin());
}

// Joins the names with ", " for error messages: "png, jpg, gif, ...".
std::string joined(const std::vector<std::string_view>& Names) {
  std::string text;
  for (std::string_view name : Names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// "2", "0.5", "1.250": seconds with at most three decimals, to milliseconds.
std::optional<int> parseSeconds(std::string_view Text) {
  const std::size_t point = Text.find('.');
  const std::string_view whole = Text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : Text.substr(point + 1);
  const auto digits = [](std::string_view Part) {
    return std::all_of(Part.begin(), Part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Refused: an empty whole part, more than seven whole digits, more than three decimals, any
  // non-digit, or a point with nothing after it, so ".5" and "2." both fail.
  if (whole.empty() || whole.size() > 7 || !digits(whole) || fraction.size() > 3 ||
      !digits(fraction) || (point != std::string_view::npos && fraction.empty()))
    return std::nullopt;
  long long ms = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), ms);
  ms *= 1000;
  // The decimals are weighted 100, 10 and 1: "1.25" gives 1000 + 200 + 50 = 1250 ms.
  for (std::size_t i = 0; i < 3; ++i)
    ms += (i < fraction.size() ? fraction[i] - '0' : 0) * (i == 0 ? 100 : i == 1 ? 10 : 1);
  if (ms > kMaxCaptureDelayMs) return std::nullopt;
  return static_cast<int>(ms);
}

// A decimal number from 0 to Max that uses every character; an empty text, "1x", " 1" and "+1" all
// fail.
std::optional<int> parseInt(std::string_view Text, int Max) {
  int value = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (Text.empty() || error != std::errc() || end != Text.data() + Text.size() || value < 0 ||
      value > Max)
    return std::nullopt;
  return value;
}

// A newline or NUL is refused because either would break a "folder=" line of the payload; Absolute
// also demands a leading '/'.
bool usableFolder(std::string_view Folder, bool Absolute) {
  return !Folder.empty() && (!Absolute || Folder.front() == '/') &&
         Folder.find('\n') == std::string_view::npos && Folder.find('\0') == std::string_view::npos;
}

}  // namespace

const std::vector<std::string_view>& CaptureAreaNames() {
  static const std::vector<std::string_view> names = {"screen", "region", "window", "control",
                                                      "web",    "color",  "select"};
  return names;
}

const std::vector<std::string_view>& CaptureTargetNames() {
  static const std::vector<std::string_view> names = {"png", "jpg",       "gif",    "bmp",
                                                      "mp4", "clipboard", "upload", "printer"};
  return names;
}

std::optional<CaptureOptions> ParseCaptureArgs(const std::vector<std::string>& Args,
                                               UserText& Error) {
  CaptureOptions options;
  bool area = false, target = false, delay = false, folder = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    std::string_view arg = Args[i];
    std::string value;
    bool hasValue = false;
    // Only the "--name=value" form splits, and only at the first '=': "--folder=a=b" gives the
    // value "a=b".
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      value = std::string(arg.substr(equals + 1));
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    bool* seen = arg == "--area"     ? &area
                 : arg == "--to"     ? &target
                 : arg == "--delay"  ? &delay
                 : arg == "--folder" ? &folder
                                     : nullptr;
    // Any other word, including a bare value with no option before it, is refused.
    if (!seen) {
      Error = {"알 수 없는 옵션 \"%1\"", {Args[i]}};
      return std::nullopt;
    }
    // A repeat is refused whichever form each occurrence used.
    if (*seen) {
      Error = {"%1 옵션이 두 번 주어졌습니다", {std::string(arg)}};
      return std::nullopt;
    }
    *seen = true;
    // The next argument is taken as the value even when it begins with "--", so "--delay --area"
    // fails as a bad delay.
    if (!hasValue) {
      if (i + 1 >= Args.size()) {
        Error = {"%1 옵션에 값이 필요합니다", {std::string(arg)}};
        return std::nullopt;
      }
      value = Args[++i];
    }
    if (arg == "--area" || arg == "--to") {
      const auto& names = arg == "--area" ? CaptureAreaNames() : CaptureTargetNames();
      const std::optional<int> index = indexOf(names, value);
      if (!index) {
        Error = {arg == "--area" ? "알 수 없는 캡쳐 영역 \"%1\" (가능한 값: %2)"
                                 : "알 수 없는 저장 형식 \"%1\" (가능한 값: %2)",
                 {value, joined(names)}};
        return std::nullopt;
      }
      (arg == "--area" ? options.Area : options.Target) = index;
    } else if (arg == "--delay") {
      const std::optional<int> ms = parseSeconds(value);
      if (!ms) {
        Error = {"--delay 값은 0에서 3600 사이의 초(예: 2, 0.5)여야 합니다: \"%1\"", {value}};
        return std::nullopt;
      }
      options.DelayMs = *ms;
    } else {
      // The command line may name a relative folder; only the decoder asks for a leading '/'.
      if (!usableFolder(value, false)) {
        Error = {"--folder 옵션에는 폴더 경로가 필요합니다", {}};
        return std::nullopt;
      }
      options.Folder = value;
    }
  }
  return options;
}

// Unset area and target, a zero delay and an empty folder are left out: area 1 with delay 500
// gives "area=1\ndelay=500\n".
std::string EncodeCaptureOptions(const CaptureOptions& Options) {
  std::string payload;
  if (Options.Area) payload += "area=" + std::to_string(*Options.Area) + "\n";
  if (Options.Target) payload += "to=" + std::to_string(*Options.Target) + "\n";
  if (Options.DelayMs) payload += "delay=" + std::to_string(Options.DelayMs) + "\n";
  if (!Options.Folder.empty()) payload += "folder=" + Options.Folder + "\n";
  return payload;
}

// An empty payload gives the default options; a line without '=' or an unfinished last line fails
// the whole decode.
std::optional<CaptureOptions> DecodeCaptureOptions(std::string_view Payload) {
  CaptureOptions options;
  bool delay = false;
  while (!Payload.empty()) {
    const std::size_t end = Payload.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = Payload.substr(0, end);
    Payload.remove_prefix(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (name == "area" || name == "to") {
      std::optional<int>& slot = name == "area" ? options.Area : options.Target;
      // The highest index allowed: with the seven area names, 6.
      const int last =
          static_cast<int>((name == "area" ? CaptureAreaNames() : CaptureTargetNames()).size() - 1);
      // A second area or to line is refused.
      if (slot) return std::nullopt;
      slot = parseInt(value, last);
      if (!slot) return std::nullopt;
    } else if (name == "delay") {
      const std::optional<int> ms = parseInt(value, kMaxCaptureDelayMs);
      if (delay || !ms) return std::nullopt;
      delay = true;
      options.DelayMs = *ms;
    } else if (name == "folder") {
      // A second folder line is refused, and so is "folder=" because an empty folder is not
      // usable.
      if (!options.Folder.empty() || !usableFolder(value, true)) return std::nullopt;
      options.Folder = std::string(value);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace pictaro
