#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// How the colour picker writes a colour: six uppercase hexadecimal digits, red, green,
// then blue, without a prefix ("FF8000"). Colours are 0xRRGGBB values.

QString ColorToText(std::uint32_t Rgb);

// The colour a text of that form names; nullopt for anything that is not six
// hexadecimal digits (either case).
std::optional<std::uint32_t> TextToColor(const QString& Text);
