#include <gtest/gtest.h>

#include <QFile>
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

TEST(CaptureSound, PlayerReturnsAtOnceAndEndsCleanlyWithoutADevice) {
  // With no sound server reachable the player must neither block nor report anything.
  pictaro::platform::SoundPlayer player;
  player.Play(resource(":/SOUND"));
  player.Play(resource(":/SOUND"));
}
