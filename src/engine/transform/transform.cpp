/*
 * Trims an RGBA image to the smallest box holding every pixel with non-zero alpha, then resizes it
 * with resample_lanczos3. Each step runs only when its setting is present and it would change the
 * size. apply() fills the result and reports whether anything changed. When nothing did,
 * transform_image copies the source, while transform_if_needed returns nothing so the caller keeps
 * its own pixels. The resize reads from the trimmed pixels after a trim, and otherwise straight
 * from the source view.
 */
#include "engine/transform/transform.h"

#include <algorithm>
#include <cstring>

#include "engine/transform/resample.h"

namespace ombrisk {
namespace {

bool visible(const std::uint8_t* row, std::uint32_t x) { return row[std::size_t{x} * 4 + 3] != 0; }

bool row_visible(const std::uint8_t* row, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x)
    if (visible(row, x)) return true;
  return false;
}

// Keeps each target side within 1..kMaxResizeSide, so a requested 0 becomes 1 and 20000 becomes
// 16384.
std::uint32_t limit_side(std::uint32_t side) {
  return std::clamp<std::uint32_t>(side, 1, kMaxResizeSide);
}

// Copies box.height rows of box.width pixels each, so the box must lie inside the image, as boxes
// from trim_box do.
Pixels crop(PixelSpan pixels, std::uint32_t width, const Box& box) {
  Pixels out(std::size_t{box.width} * box.height * 4);
  const std::size_t row_bytes = std::size_t{box.width} * 4;
  for (std::uint32_t y = 0; y < box.height; ++y) {
    const std::uint8_t* from = pixels.data() + (std::size_t{box.y + y} * width + box.x) * 4;
    std::memcpy(out.data() + y * row_bytes, from, row_bytes);
  }
  return out;
}

// Applies both steps; returns false when neither changes anything.
bool apply(ImageView image, const Settings& settings, Transformed& out) {
  const PixelSpan pixels = image.rgba();
  const std::uint32_t width = image.width(), height = image.height();
  bool changed = false;
  out.width = width;
  out.height = height;
  if (settings.trim) {
    const Box box = trim_box(image);
    if (box.width != width || box.height != height) {
      out.rgba = crop(pixels, width, box);
      changed = true;
      out.width = box.width;
      out.height = box.height;
    }
  }
  if (settings.resize) {
    const std::uint32_t w = limit_side(settings.resize->first);
    const std::uint32_t h = limit_side(settings.resize->second);
    // Compares against out's size, which already reflects any trim, so a resize to exactly the
    // trimmed size is skipped.
    if (w != out.width || h != out.height) {
      // resample_lanczos3 finishes reading the trimmed pixels through out.view() before its result
      // replaces out.rgba.
      out.rgba = resample_lanczos3(changed ? out.view() : image, w, h);
      changed = true;
      out.width = w;
      out.height = h;
    }
  }
  return changed;
}

}  // namespace

Box trim_box(ImageView image) {
  const PixelSpan pixels = image.rgba();
  const std::uint32_t width = image.width(), height = image.height();
  const Box whole{0, 0, width, height};
  const std::size_t stride = std::size_t{width} * 4;
  auto row = [&](std::uint32_t y) { return pixels.data() + y * stride; };

  std::uint32_t top = 0;
  while (top < height && !row_visible(row(top), width)) ++top;
  // With no visible row the whole image comes back, so apply sees no size change and does not
  // crop.
  if (top == height) return whole;
  // A visible row now exists, so the scans from the bottom, the left and the right each stop at it
  // at the latest and cannot run past the image.
  std::uint32_t bottom = height - 1;
  while (!row_visible(row(bottom), width)) --bottom;

  auto column_visible = [&](std::uint32_t x) {
    for (std::uint32_t y = top; y <= bottom; ++y)
      if (visible(row(y), x)) return true;
    return false;
  };
  std::uint32_t left = 0;
  while (!column_visible(left)) ++left;
  std::uint32_t right = width - 1;
  while (!column_visible(right)) --right;
  // E.g. in a 10×10 image whose only visible pixels are at (2,3) and (5,7), the box is x 2, y 3,
  // width 4, height 5.
  return {left, top, right - left + 1, bottom - top + 1};
}

Transformed transform_image(ImageView image, const Settings& settings) {
  Transformed out;
  // Nothing changed, but the result still needs its own copy of the source pixels; apply has
  // already set its width and height.
  if (!apply(image, settings, out)) out.rgba.assign(image.rgba().begin(), image.rgba().end());
  return out;
}

std::optional<Image> transform_if_needed(ImageView image, const Settings& settings) {
  Transformed out;
  if (!apply(image, settings, out)) return std::nullopt;
  return Image{std::move(out.rgba), out.width, out.height};
}

}  // namespace ombrisk
