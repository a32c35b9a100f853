#include "platform/Sound.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace pictaro::platform {
namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

// Chunks of about 20 ms, so that a newer sound can cut in quickly.
constexpr snd_pcm_uframes_t kChunkFrames = 256;

}  // namespace

std::optional<WaveSound> ParseWave(std::span<const std::uint8_t> File) {
  if (File.size() < 12 || std::memcmp(File.data(), "RIFF", 4) != 0 ||
      std::memcmp(File.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;
  WaveSound sound;
  bool haveFormat = false;
  std::size_t at = 12;
  while (at + 8 <= File.size()) {
    const std::uint8_t* chunk = File.data() + at;
    const std::size_t size = le32(chunk + 4);
    const std::size_t body = at + 8;
    if (size > File.size() - body) return std::nullopt;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      if (le16(chunk + 8) != 1) return std::nullopt;  // PCM only
      sound.Channels = le16(chunk + 10);
      sound.Rate = static_cast<int>(le32(chunk + 12));
      sound.Bits = le16(chunk + 22);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat || sound.Channels < 1 || sound.Rate < 1 ||
          (sound.Bits != 8 && sound.Bits != 16))
        return std::nullopt;
      sound.Samples = File.subspan(body, size);
      return sound;
    }
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return std::nullopt;
}

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

SoundPlayer::SoundPlayer() : worker_([this] { Run(); }) {
  // A machine without a sound device is normal here, not worth a line on stderr.
  snd_lib_error_set_handler(ignoreAlsaError);
}

SoundPlayer::~SoundPlayer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.reset();
  }
  wake_.notify_all();
  worker_.join();
}

void SoundPlayer::Play(std::vector<std::uint8_t> WaveFile) {
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(WaveFile);
  }
  wake_.notify_all();
}

void SoundPlayer::Run() {
  for (;;) {
    std::vector<std::uint8_t> file;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_; });
      if (stopping_) return;
      file = std::move(*pending_);
      pending_.reset();
    }
    const auto sound = ParseWave(file);
    if (!sound) continue;
    snd_pcm_t* raw = nullptr;
    // Non-blocking: a write that would wait for room returns, so that a newer sound or
    // the program's end is noticed within a few milliseconds, not when the device (or a
    // sound server's plugin) next makes room.
    if (snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) continue;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw);
    const int frameBytes = sound->Channels * sound->Bits / 8;
    if (snd_pcm_set_params(pcm.get(), sound->Bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                           SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(sound->Channels),
                           static_cast<unsigned>(sound->Rate), 1, 100000) < 0)
      continue;
    const std::uint8_t* samples = sound->Samples.data();
    snd_pcm_uframes_t left = sound->Samples.size() / static_cast<std::size_t>(frameBytes);
    const auto cutIn = [this] {
      std::lock_guard lock(mutex_);
      return stopping_ || pending_.has_value();
    };
    bool replaced = false;
    while (left > 0 && !replaced) {
      const snd_pcm_sframes_t written =
          snd_pcm_writei(pcm.get(), samples, std::min(left, kChunkFrames));
      if (written == -EAGAIN) {
        snd_pcm_wait(pcm.get(), 10);
        replaced = cutIn();
        continue;
      }
      if (written < 0) {
        if (snd_pcm_recover(pcm.get(), static_cast<int>(written), 1) < 0) break;
        continue;
      }
      samples += static_cast<std::size_t>(written) * static_cast<std::size_t>(frameBytes);
      left -= static_cast<snd_pcm_uframes_t>(written);
      replaced = cutIn();
    }
    // The rest plays out while a newer sound or the program's end may still cut it off
    // (a drain would hold a quitting program until the sound is over).
    if (!replaced && snd_pcm_state(pcm.get()) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm.get());
    snd_pcm_sframes_t delay = 0;
    while (!replaced && snd_pcm_state(pcm.get()) == SND_PCM_STATE_RUNNING &&
           snd_pcm_delay(pcm.get(), &delay) == 0 && delay > 0) {
      std::unique_lock lock(mutex_);
      replaced = wake_.wait_for(lock, std::chrono::milliseconds(10),
                                [this] { return stopping_ || pending_.has_value(); });
    }
    snd_pcm_drop(pcm.get());
  }
}

}  // namespace pictaro::platform
