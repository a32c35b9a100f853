#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/Desktop.h"

// A desktop that answers with the values a test sets: the rules built on the desktop's
// answers (which monitor, where the frame goes, what a grab holds) run without a display.
// Its pixels are Colour(x, y) for every point of Root.
class FakeDesktop : public pictaro::platform::Desktop {
 public:
  using ScreenBox = pictaro::platform::ScreenBox;
  using ScreenPoint = pictaro::platform::ScreenPoint;

  std::vector<pictaro::platform::DisplayScreen> Screens;
  std::vector<ScreenBox> Monitors;
  ScreenBox Root{0, 0, 1920, 1080};
  std::optional<ScreenPoint> Pointer;
  std::uint32_t Active = 0;
  std::uint32_t UnderPointer = 0;
  // Windows that exist, with their areas; any other is gone.
  std::map<std::uint32_t, ScreenBox> Windows;
  std::function<std::uint32_t(int X, int Y)> Colour = [](int X, int Y) {
    return static_cast<std::uint32_t>((X & 0xFF) << 16 | (Y & 0xFF) << 8 | 0x80);
  };
  std::optional<pictaro::platform::CursorImage> Cursor;
  bool PlacesWindows = true;

  std::vector<pictaro::platform::DisplayScreen> screens() override { return Screens; }
  std::vector<ScreenBox> monitors() override { return Monitors; }
  ScreenBox root() override { return Root; }
  std::optional<ScreenPoint> pointer() override { return Pointer; }
  std::uint32_t activeWindow() override { return Active; }
  bool placesWindows() const override { return PlacesWindows; }
  std::uint32_t windowAtPointer() override { return UnderPointer; }
  std::optional<ScreenBox> windowArea(std::uint32_t Window) override {
    const auto found = Windows.find(Window);
    if (found == Windows.end()) return std::nullopt;
    return found->second;
  }
  std::optional<ScreenBox> windowGeometry(std::uint32_t Window) override {
    return windowArea(Window);
  }

  pictaro::platform::ScreenPixels grab(const ScreenBox& Area) override {
    const int x0 = std::max(Area.x, Root.x), y0 = std::max(Area.y, Root.y);
    const int x1 = std::min(Area.x + Area.width, Root.x + Root.width);
    const int y1 = std::min(Area.y + Area.height, Root.y + Root.height);
    if (x0 >= x1 || y0 >= y1) return {};
    // Like a real grab, each one fills memory of its own afresh: the grabber draws the
    // cursor into it.
    const ScreenBox box{x0, y0, x1 - x0, y1 - y0};
    pixels_.assign(static_cast<std::size_t>(box.width) * box.height * 4, 0);
    for (int y = 0; y < box.height; ++y)
      for (int x = 0; x < box.width; ++x) {
        const std::uint32_t c = Colour(box.x + x, box.y + y);
        std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * box.width + x) * 4];
        p[0] = static_cast<std::uint8_t>(c);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c >> 16);
      }
    return {box, pixels_.data(), static_cast<std::size_t>(box.width) * 4};
  }
  std::optional<std::uint32_t> pixel(int X, int Y) override {
    if (X < Root.x || Y < Root.y || X >= Root.x + Root.width || Y >= Root.y + Root.height)
      return std::nullopt;
    return Colour(X, Y);
  }
  bool readCursor(pictaro::platform::CursorImage& Image) override {
    if (!Cursor) return false;
    Image = *Cursor;
    return true;
  }
  bool usesSharedMemory() const override { return false; }
  // The same answers, with buffers of its own, for the recorder's frame thread.
  std::unique_ptr<Desktop> another() const override {
    auto copy = std::make_unique<FakeDesktop>(*this);
    copy->pixels_.clear();
    return copy;
  }

 private:
  std::vector<std::uint8_t> pixels_;
};
