/*
 * Renders an SVG file with librsvg onto a Cairo ARGB32 surface sized to fit the requested square.
 * It then converts Cairo's premultiplied native-endian words into straight-alpha RGBA bytes.
 * Handle, surface and context are held by unique_ptrs with matching release functions, so each
 * early return frees them.
 */
#include "platform/svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ombrisk {
namespace {

struct GObjectFree {
  void operator()(void* p) const { g_object_unref(p); }
};
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

}  // namespace

std::optional<RgbaImage> render_svg_file(const std::filesystem::path& path, std::uint32_t size) {
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectFree> handle(rsvg_handle_new_from_file(path.c_str(), &error));
  if (error) g_error_free(error);
  if (!handle) return std::nullopt;

  double w = 0, h = 0;
  // A file without a usable intrinsic pixel size is treated as square and fills the whole size ×
  // size box.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h) || w <= 0 || h <= 0) {
    w = h = size;
  }
  // The smaller ratio makes the longer side equal size. A 200×100 image with size 64 scales by
  // 0.32 to 64×32, and each side is kept at 1 pixel or more.
  const double scale = std::min(size / w, size / h);
  RgbaImage out;
  out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(w * scale)));
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(h * scale)));

  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(out.width), static_cast<int>(out.height)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    // The context lives only in this inner scope, so it is destroyed before the surface is flushed
    // and read.
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
    RsvgRectangle viewport{0, 0, static_cast<double>(out.width), static_cast<double>(out.height)};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
      if (error) g_error_free(error);
      return std::nullopt;
    }
  }
  cairo_surface_flush(surface.get());

  // Cairo keeps premultiplied ARGB in native-endian 32-bit words.
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint32_t argb = row[x];
      const std::uint32_t a = argb >> 24;
      std::uint8_t* px = &out.pixels[(std::size_t{y} * out.width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        // Shifts of 16, 8 and 0 pick red, green and blue. Each value is divided by alpha with
        // rounding: v 64 at alpha 128 gives (16320 + 64) / 128 = 128. Fully transparent pixels get
        // 0.
        const std::uint32_t v = (argb >> (16 - 8 * c)) & 0xFF;
        px[c] =
            a ? static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)) : 0;
      }
      px[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

}  // namespace ombrisk
