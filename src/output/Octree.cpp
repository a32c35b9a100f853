/*
 * Reduces a 24-bit RGB image to a palette and one index byte per pixel. Quantise first keeps the
 * image's own colours when there are at most 256, which needs no dithering. Otherwise
 * OctreePalette builds a 6-bit-per-channel histogram and an octree over the used cells. It then
 * merges the least used branches until few enough leaves remain and takes their mean colours.
 * Dither then maps each pixel to that palette with serpentine error diffusion.
 */
#include "output/Octree.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "platform/Rgb.h"

namespace pictaro::output {

namespace {

// Colours are told apart by their top six bits per channel: finer leaves would cost
// memory and time, and the palette keeps full precision anyway (each entry is the mean
// of the pixels it stands for).
constexpr int kLeafLevel = 6;
// 2^18 = 262144 cells, one per 6-6-6 colour key.
constexpr std::size_t kCells = std::size_t{1} << (3 * kLeafLevel);

struct TCell {
  // The sums are 64-bit so that millions of pixels of value 255 cannot overflow them; the mean is
  // taken only when the palette is read.
  std::uint64_t Count = 0, R = 0, G = 0, B = 0;
};

struct TNode {
  TCell Sum;
  // Children are indices into the node vector, -1 for none; indices stay valid while the vector
  // grows.
  std::array<std::int32_t, 8> Child;
  int Level = 0;
  bool Leaf = false;
  TNode() { Child.fill(-1); }
};

std::uint32_t meanColour(const TCell& Cell) {
  const auto mean = [&](std::uint64_t Sum) {
    // Rounds to nearest: with Count 2 and a sum of 3, (3 + 1) / 2 gives 2.
    return static_cast<std::uint32_t>((Sum + Cell.Count / 2) / Cell.Count);
  };
  return platform::PackRgb(mean(Cell.R), mean(Cell.G), mean(Cell.B));
}

void add(TCell& To, const TCell& From) {
  To.Count += From.Count;
  To.R += From.R;
  To.G += From.G;
  To.B += From.B;
}

// The image's own colours when there are at most 256 of them.
std::optional<TIndexedImage> exactColours(const std::uint8_t* Rgb, std::size_t Pixels) {
  // 1024 slots for at most 256 colours keep probe runs short and always leave an empty slot.
  constexpr std::size_t kSlots = 1024;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::array<std::uint32_t, kSlots> keys;
  std::array<std::uint8_t, kSlots> indices{};
  keys.fill(kEmpty);
  TIndexedImage image;
  image.Indices.resize(Pixels);
  std::uint32_t last = kEmpty;
  std::uint8_t lastIndex = 0;
  for (std::size_t i = 0; i < Pixels; ++i, Rgb += 3) {
    const std::uint32_t colour = platform::PackRgb(Rgb[0], Rgb[1], Rgb[2]);
    if (colour != last) {
      // The top 10 bits of the multiplicative hash pick the slot.
      std::size_t slot = (colour * 2654435761u >> 22) & (kSlots - 1);
      while (keys[slot] != kEmpty && keys[slot] != colour) slot = (slot + 1) & (kSlots - 1);
      if (keys[slot] == kEmpty) {
        // A 257th distinct colour ends the scan, and Quantise falls back to the octree.
        if (image.Palette.size() == 256) return std::nullopt;
        keys[slot] = colour;
        indices[slot] = static_cast<std::uint8_t>(image.Palette.size());
        image.Palette.push_back(colour);
      }
      last = colour;
      lastIndex = indices[slot];
    }
    image.Indices[i] = lastIndex;
  }
  return image;
}

}  // namespace

std::vector<std::uint32_t> OctreePalette(const std::uint8_t* Rgb, std::size_t Pixels,
                                         std::size_t MaxColours) {
  // The leaf level of the octree first, as a flat histogram: one pass, no pointers.
  auto cells = std::make_unique<TCell[]>(kCells);
  for (std::size_t i = 0; i < Pixels; ++i, Rgb += 3) {
    // Red takes bits 12..17, green 6..11 and blue 0..5; for example (255, 128, 0) gives 63 << 12 |
    // 32 << 6.
    const std::size_t key =
        std::size_t{Rgb[0]} >> 2 << 12 | std::size_t{Rgb[1]} >> 2 << 6 | std::size_t{Rgb[2]} >> 2;
    TCell& cell = cells[key];
    ++cell.Count;
    cell.R += Rgb[0];
    cell.G += Rgb[1];
    cell.B += Rgb[2];
  }

  // The tree above the used cells: each level's child index takes one bit of each channel.
  std::vector<TNode> nodes(1);
  // inner[l] lists the inner nodes of level l, in creation order, for the merge pass.
  std::array<std::vector<std::int32_t>, kLeafLevel> inner;
  inner[0].push_back(0);
  std::size_t leaves = 0;
  for (std::size_t key = 0; key < kCells; ++key) {
    if (cells[key].Count == 0) continue;
    std::int32_t node = 0;
    for (int level = 0; level < kLeafLevel; ++level) {
      add(nodes[static_cast<std::size_t>(node)].Sum, cells[key]);
      const int shift = kLeafLevel - 1 - level;
      // At level 0 the shift is 5, so the child index takes the top bit of each 6-bit channel,
      // with red as bit 2.
      const std::size_t child =
          (key >> (12 + shift) & 1) << 2 | (key >> (6 + shift) & 1) << 1 | (key >> shift & 1);
      std::int32_t next = nodes[static_cast<std::size_t>(node)].Child[child];
      if (next < 0) {
        next = static_cast<std::int32_t>(nodes.size());
        nodes[static_cast<std::size_t>(node)].Child[child] = next;
        nodes.emplace_back();
        nodes.back().Level = level + 1;
        if (level + 1 < kLeafLevel) inner[static_cast<std::size_t>(level + 1)].push_back(next);
      }
      node = next;
    }
    TNode& leaf = nodes[static_cast<std::size_t>(node)];
    // The sum is assigned, not added: the loop added the cell only to its six ancestors, and each
    // key reaches its own leaf.
    leaf.Sum = cells[key];
    leaf.Leaf = true;
    ++leaves;
  }

  // Merge the least used branches, deepest first, until few enough leaves remain.
  for (int level = kLeafLevel - 1; level >= 0 && leaves > MaxColours; --level) {
    auto& candidates = inner[static_cast<std::size_t>(level)];
    // Least used first; the stable sort keeps creation order among equal counts.
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::int32_t A, std::int32_t B) {
      return nodes[static_cast<std::size_t>(A)].Sum.Count <
             nodes[static_cast<std::size_t>(B)].Sum.Count;
    });
    for (const std::int32_t index : candidates) {
      if (leaves <= MaxColours) break;
      TNode& node = nodes[static_cast<std::size_t>(index)];
      std::size_t children = 0;
      // The ancestors' sums already cover the dropped children, whose nodes stay in the vector but
      // can no longer be reached.
      for (std::int32_t& child : node.Child) {
        if (child >= 0) ++children;
        child = -1;
      }
      node.Leaf = true;
      leaves -= children - 1;
    }
  }

  std::vector<std::uint32_t> palette;
  // Depth-first from the root: the last child pushed is visited first, and that order gives the
  // palette order.
  std::vector<std::int32_t> stack{0};
  while (!stack.empty()) {
    const TNode& node = nodes[static_cast<std::size_t>(stack.back())];
    stack.pop_back();
    if (node.Leaf) {
      palette.push_back(meanColour(node.Sum));
      continue;
    }
    for (const std::int32_t child : node.Child)
      if (child >= 0) stack.push_back(child);
  }
  return palette;
}

// Serpentine Floyd–Steinberg: even rows run left to right and odd rows right to left.
std::vector<std::uint8_t> Dither(const std::uint8_t* Rgb, std::size_t Width, std::size_t Height,
                                 const std::vector<std::uint32_t>& Palette) {
  // Nearest palette entry per 5-5-5 cell, found when a cell is first needed: on screen
  // content only a few hundred cells ever are.
  std::vector<std::int16_t> nearest(32768, -1);
  const auto lookUp = [&](int R, int G, int B) {
    const std::size_t cell = static_cast<std::size_t>(R >> 3 << 10 | G >> 3 << 5 | B >> 3);
    if (nearest[cell] < 0) {
      // For R = 200 the cell spans 200..207, and (200 | 7) - 3 gives 204.
      const int r = (R | 7) - 3, g = (G | 7) - 3, b = (B | 7) - 3;  // the cell's centre
      // The comparison is strict, so on a tie the earlier palette entry wins.
      int best = 0, bestDistance = 1 << 30;
      for (std::size_t i = 0; i < Palette.size(); ++i) {
        const int dr = r - platform::RedOf(Palette[i]);
        const int dg = g - platform::GreenOf(Palette[i]);
        const int db = b - platform::BlueOf(Palette[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
          bestDistance = distance;
          best = static_cast<int>(i);
        }
      }
      nearest[cell] = static_cast<std::int16_t>(best);
    }
    return static_cast<std::uint8_t>(nearest[cell]);
  };

  std::vector<std::uint8_t> indices(Width * Height);
  // Errors in sixteenths, with a pixel of margin at both ends of the row.
  std::vector<int> current((Width + 2) * 3), below((Width + 2) * 3);
  for (std::size_t y = 0; y < Height; ++y) {
    const bool forward = y % 2 == 0;
    const std::ptrdiff_t step = forward ? 3 : -3;
    std::fill(below.begin(), below.end(), 0);
    for (std::size_t i = 0; i < Width; ++i) {
      const std::size_t x = forward ? i : Width - 1 - i;
      const std::uint8_t* pixel = Rgb + (y * Width + x) * 3;
      int* error = current.data() + (x + 1) * 3;
      int* errorBelow = below.data() + (x + 1) * 3;
      int value[3];
      // (error + 8) >> 4 rounds sixteenths to nearest: 24 becomes 2.
      for (int c = 0; c < 3; ++c) value[c] = std::clamp(pixel[c] + ((error[c] + 8) >> 4), 0, 255);
      const std::uint8_t index = lookUp(value[0], value[1], value[2]);
      indices[y * Width + x] = index;
      const std::uint32_t colour = Palette[index];
      const int chosen[3] = {platform::RedOf(colour), platform::GreenOf(colour),
                             platform::BlueOf(colour)};
      for (int c = 0; c < 3; ++c) {
        // The error is taken from the clamped value, so the part cut off by clamping is not
        // carried on.
        const int e = value[c] - chosen[c];
        // 7/16 goes ahead in the direction of the scan, and 3, 5 and 1 sixteenths go to the row
        // below: behind, under and ahead.
        error[step + c] += e * 7;
        errorBelow[-step + c] += e * 3;
        errorBelow[c] += e * 5;
        errorBelow[step + c] += e;
      }
    }
    // The errors just collected become the next row's current ones, and the old row is zeroed at
    // the top of the next pass.
    std::swap(current, below);
  }
  return indices;
}

TIndexedImage Quantise(const std::uint8_t* Rgb, std::size_t Width, std::size_t Height) {
  if (auto exact = exactColours(Rgb, Width * Height)) return std::move(*exact);
  TIndexedImage image;
  image.Palette = OctreePalette(Rgb, Width * Height);
  image.Indices = Dither(Rgb, Width, Height, image.Palette);
  return image;
}

}  // namespace pictaro::output
