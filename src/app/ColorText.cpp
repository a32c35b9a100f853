/*
 * Converts between 0xRRGGBB values and six hex digits; output ignores the top byte.
 */
#include "app/ColorText.h"

QString ColorToText(std::uint32_t Rgb) {
  return QString::number(Rgb & 0xFFFFFFu, 16).rightJustified(6, u'0').toUpper();
}

std::optional<std::uint32_t> TextToColor(const QString& Text) {
  if (Text.size() != 6) return std::nullopt;
  std::uint32_t rgb = 0;
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9') digit = u - u'0';
    if (u >= u'a' && u <= u'f') digit = u - u'a' + 10;
    if (u >= u'A' && u <= u'F') digit = u - u'A' + 10;
    if (digit < 0) return std::nullopt;
    // Each digit shifts in four bits: "FF8000" gives 0xFF8000.
    rgb = rgb << 4 | static_cast<std::uint32_t>(digit);
  }
  return rgb;
}
