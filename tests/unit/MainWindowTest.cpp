#include <gtest/gtest.h>

#include "TempHome.h"
#include "app/Pictaro.h"
#include "lib/Scale.h"
#include "lib/Update.h"

TEST(ScaleValue, RoundsHalvesToTheEvenNeighbour) {
  const struct {
    int n;
    double scale;
    int expected;
  } cases[] = {
      {82, 1.0, 82},  {145, 1.0, 145}, {82, 1.5, 123}, {145, 1.5, 218},  // 217.5
      {1, 1.5, 2},    {3, 1.5, 4},     {5, 1.5, 8},    {7, 1.25, 9},     // 8.75
      {10, 1.25, 12}, {14, 1.25, 18},  {0, 2.0, 0},    {-3, 1.5, -4},    // -4.5
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleValueBy(c.n, c.scale), c.expected) << c.n << "@" << c.scale;
}

TEST(ProductPage, CarriesThePathAndTheVersionOnTheConfiguredHost) {
  TempHome home;
  qputenv("PICTARO_LINK_HOST", "links.example.test");
  EXPECT_EQ(TFrmPictaro::ProductPage(),
            "https://links.example.test/pictaro?v=" + GetAppVersion(QStringLiteral("%d.%d.%d.%d")));
  qunsetenv("PICTARO_LINK_HOST");
  EXPECT_TRUE(TFrmPictaro::ProductPage().startsWith("https://" PICTARO_LINK_HOST "/pictaro?v="));
}
