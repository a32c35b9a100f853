#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UserText.h"

// The options of one capture asked for from a shell ("pictaro --capture --area region
// --to clipboard --delay 2 --folder ~/shots"), and their form on the instance socket.
// Nothing here is stored: the options hold for that one capture.
namespace pictaro {

struct CaptureOptions {
  std::optional<int> Area;    // the place in the capture area list; none: the chosen one
  std::optional<int> Target;  // the place in the save target list; none: the chosen one
  int DelayMs = 0;
  std::string Folder;  // none: the chosen save folder

  bool operator==(const CaptureOptions&) const = default;
};

inline constexpr int kMaxCaptureDelayMs = 3600 * 1000;

// The names the command line uses, in the order of the lists.
const std::vector<std::string_view>& CaptureAreaNames();
const std::vector<std::string_view>& CaptureTargetNames();

// Reads the arguments after "--capture": "--area NAME", "--to NAME", "--delay SECONDS"
// (up to an hour, to the millisecond) and "--folder DIR", each at most once, each also as
// "--name=value". Nullopt with Error, for the user, on anything else. The folder is taken
// as written; the caller makes it absolute. Plain C++: the capture command reads its
// options before it loads anything of the program.
std::optional<CaptureOptions> ParseCaptureArgs(const std::vector<std::string>& Args,
                                               UserText& Error);

// The payload of a capture request: one "name=value" line for each option given.
std::string EncodeCaptureOptions(const CaptureOptions& Options);
// Nullopt for anything EncodeCaptureOptions does not make: an unknown or repeated name, a
// number out of range, a folder that is not an absolute path.
std::optional<CaptureOptions> DecodeCaptureOptions(std::string_view Payload);

}  // namespace pictaro
