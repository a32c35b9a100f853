#pragma once

// Reading what another program hands over: a picture through a pipe, a file it names. The
// other side decides how much comes and what the name points at, so each read has a limit
// and checks what it reads from before it takes it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"

namespace pictaro::platform {

// The most a picture of the screens may take, in bytes: eight bytes for each of their
// physical pixels (twice a picture of all of them at four bytes a pixel, room for a
// window's frame and shadow beyond a screen and a file's own overhead), and at least
// 256 MiB (a picture 8192 pixels a side).
std::size_t pictureByteLimit(const std::vector<DisplayScreen>& Screens);

// The bytes a writer hands over through the pipe Fd, as many as Answer tells once it has
// them: Answer(false) is asked every 20 ms and gives nullopt until the writer's answer is
// there; Answer(true), asked when the writer has closed the pipe before answering, waits
// for it. The writer may write before it answers, and may keep its end open after. Throws
// std::runtime_error, its message starting with What, when more than Limit bytes come
// before the answer or the answer tells more than Limit, when the pipe ends short of what
// the answer told, when it cannot be read, and when Timeout passes first; whatever Answer
// throws goes through.
std::vector<std::uint8_t> readAnswered(
    int Fd, const std::function<std::optional<std::size_t>(bool Wait)>& Answer, std::size_t Limit,
    std::chrono::milliseconds Timeout, const std::string& What);

// The contents of the file at Path, then the file removed: only a regular file the user
// owns, of at most Limit bytes, reached without following a symbolic link as its last part.
// Anything else is left as it is and told by std::runtime_error, as is a file that cannot
// be read.
std::vector<std::uint8_t> takeOwnFile(const std::string& Path, std::size_t Limit);

}  // namespace pictaro::platform
