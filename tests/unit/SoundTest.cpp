#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <vector>

#include "platform/Sound.h"

using pictaro::platform::ParseWave;

namespace {

std::vector<std::uint8_t> resource(const char* name) {
  QFile file(QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST(CaptureSound, IsHalfASecondOfMono8BitPcmAt11025Hz) {
  const auto file = resource(":/SOUND");
  const auto sound = ParseWave(file);
  ASSERT_TRUE(sound) << "the embedded capture sound is not a PCM WAVE file";
  EXPECT_EQ(sound->Channels, 1);
  EXPECT_EQ(sound->Rate, 11025);
  EXPECT_EQ(sound->Bits, 8);
  EXPECT_EQ(sound->Samples.size(), 5480u);
}

TEST(CaptureSound, MalformedWaveFilesAreRefused) {
  auto good = resource(":/SOUND");
  ASSERT_FALSE(good.empty());
  auto truncated = good;
  truncated.resize(good.size() - 100);  // the data chunk claims more than the file holds
  auto compressed = good;
  compressed[20] = 2;  // not PCM
  auto noRiff = good;
  noRiff[0] = 'X';
  for (const auto* file : {&truncated, &compressed, &noRiff}) EXPECT_FALSE(ParseWave(*file));
  EXPECT_FALSE(ParseWave({}));
}

TEST(CaptureSound, PlayerWithoutADeviceEndsCleanly) {
  // With no sound server reachable the player must neither hang nor report anything.
  pictaro::platform::SoundPlayer player;
  player.Play(resource(":/SOUND"));
  player.Play(resource(":/SOUND"));
}

// The default device, for this test only, is a named pipe that takes nothing until the
// test reads it: a device as slow as can be. Play must return all the same, and the
// device then gets the whole sound.
TEST(CaptureSound, PlayReturnsBeforeASlowDeviceHasTakenAnyOfTheSound) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray device = QFile::encodeName(dir.filePath(QStringLiteral("device")));
  ASSERT_EQ(mkfifo(device.constData(), 0600), 0);
  const QString config = dir.filePath(QStringLiteral("asound.conf"));
  {
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "pcm.!default {\n  type file\n  slave.pcm { type null }\n  format \"raw\"\n  file \"" +
        device + "\"\n}\n");
  }
  const QByteArray saved = qgetenv("ALSA_CONFIG_PATH");
  const bool wasSet = qEnvironmentVariableIsSet("ALSA_CONFIG_PATH");
  qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
  const auto restore = qScopeGuard([&] {
    if (wasSet)
      qputenv("ALSA_CONFIG_PATH", saved);
    else
      qunsetenv("ALSA_CONFIG_PATH");
  });

  const auto file = resource(":/SOUND");
  const auto sound = ParseWave(file);
  ASSERT_TRUE(sound);
  pictaro::platform::SoundPlayer player;
  auto played = std::async(std::launch::async, [&] { player.Play(file); });
  // Not a measure of speed: a Play that waits for the device waits here for ever.
  const bool returned = played.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "Play waited for the device";

  auto heard = std::async(std::launch::async, [&] {
    std::vector<std::uint8_t> bytes;
    const int fd = open(device.constData(), O_RDONLY);
    if (fd < 0) return bytes;
    std::uint8_t buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
      bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    return bytes;
  });
  if (heard.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // The player never opened the device: end the reader's wait for a writer.
    const int fd = open(device.constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    ADD_FAILURE() << "the player never played into the device";
  }
  const std::vector<std::uint8_t> bytes = heard.get();
  played.wait();
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(sound->Samples.begin(), sound->Samples.end()))
      << bytes.size() << " of " << sound->Samples.size() << " bytes reached the device";
}
