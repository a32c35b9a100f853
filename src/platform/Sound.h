#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

// Plays short sounds through ALSA's default device without making the caller wait. A
// new sound replaces one that is still playing; a machine without a sound device plays
// nothing and reports nothing.
namespace pictaro::platform {

struct WaveSound {
  int Channels = 0;
  int Rate = 0;
  int Bits = 0;  // 8 (unsigned) or 16 (signed little-endian)
  std::span<const std::uint8_t> Samples;
};

// The PCM format and samples of a RIFF WAVE file; nullopt for anything else.
std::optional<WaveSound> ParseWave(std::span<const std::uint8_t> File);

class SoundPlayer {
 public:
  SoundPlayer();
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Starts playing the WAVE file's sound and returns at once.
  void Play(std::vector<std::uint8_t> WaveFile);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::vector<std::uint8_t>> pending_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace pictaro::platform
