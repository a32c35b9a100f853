#include "capture/Capture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "capture/Cursor.h"
#include "capture/Monitors.h"
#include "capture/WebBrowser.h"
#include "capture/WebSize.h"
#include "platform/x11/X11Desktop.h"

namespace {

TRect toRect(const pictaro::platform::ScreenBox& Box) {
  return {Box.x, Box.y, Box.x + Box.width, Box.y + Box.height};
}

}  // namespace

TCapture::TCapture() : TCapture(true) {}

TCapture::TCapture(bool AllowSharedMemory)
    : TCapture(std::make_unique<pictaro::platform::X11Desktop>(AllowSharedMemory)) {}

TCapture::TCapture(std::unique_ptr<pictaro::platform::Desktop> Desktop)
    : FDesktop(std::move(Desktop)) {}

TCapture::~TCapture() = default;

bool TCapture::UsesSharedMemory() const { return FDesktop->usesSharedMemory(); }

void TCapture::Capture(TBitmap& Bitmap, const TRect& Rect) {
  if (Rect.Empty()) {
    Bitmap.SetSize(0, 0, 32);
    return;
  }
  // The recorder captures the same size again and again: keep the buffer then.
  if (Bitmap.Width != Rect.Width() || Bitmap.Height != Rect.Height() || Bitmap.BitsPerPixel != 32 ||
      !Bitmap.Pixels)
    Bitmap.SetSize(Rect.Width(), Rect.Height(), 32);
  Bitmap.Palette.clear();
  CaptureInto(Bitmap.Pixels.get(), Bitmap.Stride, Rect);
}

std::optional<pictaro::platform::ScreenPoint> TCapture::CursorPos() { return FDesktop->pointer(); }

std::optional<std::uint32_t> TCapture::GetPixel(int X, int Y) { return FDesktop->pixel(X, Y); }

TRect TCapture::HandleRect(std::uint32_t Handle) {
  if (Handle != 0) {
    const auto area = FDesktop->windowArea(Handle);
    if (!area) throw EWindowGone();
    return toRect(*area);
  }
  const std::vector<pictaro::platform::ScreenBox> boxes = FDesktop->monitors();
  if (boxes.empty()) return toRect(FDesktop->root());
  std::vector<TRect> monitors;
  monitors.reserve(boxes.size());
  for (const auto& box : boxes) monitors.push_back(toRect(box));
  const auto pointer = FDesktop->pointer();
  const int index = NearestMonitor(monitors, pointer ? pointer->x : 0, pointer ? pointer->y : 0);
  return index >= 0 ? monitors[static_cast<std::size_t>(index)] : toRect(FDesktop->root());
}

void TCapture::Capture(TBitmap& Bitmap, TWebBrowser& WB) {
  // A page that cannot be measured or drawn gives an empty or incomplete capture and no
  // message: the user sees the result and tries again.
  try {
    const auto page = WB.Measure();
    if (!page) return;
    const TWebSize size = WebCaptureSize(*page);
    WB.Paint(size.Width, size.Height, Bitmap);
    // The columns of the edge and the scroll bar go; the image keeps the page and 6
    // pixels. On a high-density screen the view paints more pixels than it is wide.
    if (Bitmap.Empty()) return;
    const int cut = (kWebEdge + kWebScrollBar) * Bitmap.Width / size.Width;
    Bitmap.Width = std::max(Bitmap.Width - cut, 0);
  } catch (...) {
  }
}

void TCapture::Capture(TBitmap& Bitmap, std::uint32_t Handle) {
  TRect rect;
  try {
    rect = HandleRect(Handle);
  } catch (...) {
    Bitmap.SetSize(0, 0, 32);
    throw;
  }
  Capture(Bitmap, rect);
}

void TCapture::CaptureInto(std::uint8_t* Pixels, std::size_t Stride, const TRect& Rect) {
  if (Rect.Empty() || !Pixels) return;
  const int width = Rect.Width();
  const int height = Rect.Height();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;

  // Only the part on the root can be grabbed; the rest stays black.
  const pictaro::platform::ScreenPixels source =
      FDesktop->grab({Rect.Left, Rect.Top, width, height});
  const int x0 = source.box.x;
  const int y0 = source.box.y;
  const int y1 = source.box.y + source.box.height;
  const std::size_t before = source.data ? static_cast<std::size_t>(x0 - Rect.Left) * 4 : rowBytes;
  const std::size_t inside = source.data ? static_cast<std::size_t>(source.box.width) * 4 : 0;
  const std::size_t after = rowBytes - before - inside;
  if (source.data && before == 0 && after == 0 && Stride == source.stride && y0 == Rect.Top &&
      y1 == Rect.Bottom) {
    // Whole rows on both sides: one large copy, which the C library streams past the
    // cache instead of pulling every destination line in first.
    std::memcpy(Pixels, source.data, source.stride * static_cast<std::size_t>(height));
  } else {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = Pixels + static_cast<std::size_t>(y) * Stride;
      const int screenY = Rect.Top + y;
      if (!source.data || screenY < y0 || screenY >= y1) {
        std::memset(row, 0, rowBytes);
        continue;
      }
      std::memset(row, 0, before);
      std::memcpy(row + before,
                  source.data + static_cast<std::size_t>(screenY - y0) * source.stride, inside);
      std::memset(row + before + inside, 0, after);
    }
  }
  if (FShowCursor) DrawMouse(Pixels, Stride, width, height, Rect.Left, Rect.Top);
}

const std::uint8_t* TCapture::Grab(const TRect& Rect, std::size_t& Stride) {
  if (Rect.Empty()) return nullptr;
  const pictaro::platform::ScreenPixels source =
      FDesktop->grab({Rect.Left, Rect.Top, Rect.Width(), Rect.Height()});
  if (!source.data || source.box.x != Rect.Left || source.box.y != Rect.Top ||
      source.box.width != Rect.Width() || source.box.height != Rect.Height())
    return nullptr;
  // The grab's memory is ours until the next grab: the shared segment or the reply.
  auto* pixels = const_cast<std::uint8_t*>(source.data);
  if (FShowCursor)
    DrawMouse(pixels, source.stride, Rect.Width(), Rect.Height(), Rect.Left, Rect.Top);
  Stride = source.stride;
  return pixels;
}

void TCapture::DrawMouse(std::uint8_t* Pixels, std::size_t Stride, int Width, int Height, int Left,
                         int Top) {
  if (!FDesktop->readCursor(FCursor)) return;
  BlendCursor(Pixels, Stride, Width, Height, FCursor.argb.data(), FCursor.width, FCursor.height,
              FCursor.x - FCursor.hotX - Left, FCursor.y - FCursor.hotY - Top);
}
