/*
 * Decodes HEIC and AVIF files into 8-bit straight-alpha RGBA through libheif, which is loaded at
 * run time on first use. heif_decode_rgba binds the library once and reads the file into a
 * context. It checks the stated image sizes against the caller's byte budget before decoding,
 * tightens libheif's side limit, decodes with transformations applied, and copies the plane row by
 * row into a packed buffer. Each libheif object is held by a CPtr whose deleter calls through the
 * bound table, so an early return releases whatever was made so far. Failures carry the step that
 * failed and a one-line message.
 */
#include "platform/heif_decode.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/c_ptr.h"
#include "platform/shared_library.h"

namespace ombrisk {
namespace {

// libheif's functions, bound when the first HEIC or AVIF file is decoded.
struct Heif {
  // The library the function pointers below are bound from.
  SharedLibrary library;
  decltype(&::heif_context_alloc) heif_context_alloc = nullptr;
  decltype(&::heif_context_free) heif_context_free = nullptr;
  decltype(&::heif_context_read_from_memory_without_copy)
      heif_context_read_from_memory_without_copy = nullptr;
  decltype(&::heif_context_get_primary_image_handle) heif_context_get_primary_image_handle =
      nullptr;
  decltype(&::heif_context_set_maximum_image_size_limit) heif_context_set_maximum_image_size_limit =
      nullptr;
  decltype(&::heif_image_handle_release) heif_image_handle_release = nullptr;
  decltype(&::heif_image_handle_get_ispe_width) heif_image_handle_get_ispe_width = nullptr;
  decltype(&::heif_image_handle_get_ispe_height) heif_image_handle_get_ispe_height = nullptr;
  decltype(&::heif_image_handle_get_width) heif_image_handle_get_width = nullptr;
  decltype(&::heif_image_handle_get_height) heif_image_handle_get_height = nullptr;
  decltype(&::heif_decoding_options_alloc) heif_decoding_options_alloc = nullptr;
  decltype(&::heif_decoding_options_free) heif_decoding_options_free = nullptr;
  decltype(&::heif_decode_image) heif_decode_image = nullptr;
  decltype(&::heif_image_release) heif_image_release = nullptr;
  decltype(&::heif_image_get_plane_readonly) heif_image_get_plane_readonly = nullptr;
  decltype(&::heif_image_get_width) heif_image_get_width = nullptr;
  decltype(&::heif_image_get_height) heif_image_get_height = nullptr;
  decltype(&::heif_image_get_bits_per_pixel_range) heif_image_get_bits_per_pixel_range = nullptr;
  decltype(&::heif_image_is_premultiplied_alpha) heif_image_is_premultiplied_alpha = nullptr;
};

using LoadedHeif = LoadedLibrary<Heif>;

// The && chain stops at the first bind that fails, so the later pointers stay null. e is passed to
// each bind for its error text.
bool bind_heif(const SharedLibrary& l, Heif& h, std::string& e) {
  return l.bind(h.heif_context_alloc, "heif_context_alloc", e) &&
         l.bind(h.heif_context_free, "heif_context_free", e) &&
         l.bind(h.heif_context_read_from_memory_without_copy,
                "heif_context_read_from_memory_without_copy", e) &&
         l.bind(h.heif_context_get_primary_image_handle, "heif_context_get_primary_image_handle",
                e) &&
         l.bind(h.heif_context_set_maximum_image_size_limit,
                "heif_context_set_maximum_image_size_limit", e) &&
         l.bind(h.heif_image_handle_release, "heif_image_handle_release", e) &&
         l.bind(h.heif_image_handle_get_ispe_width, "heif_image_handle_get_ispe_width", e) &&
         l.bind(h.heif_image_handle_get_ispe_height, "heif_image_handle_get_ispe_height", e) &&
         l.bind(h.heif_image_handle_get_width, "heif_image_handle_get_width", e) &&
         l.bind(h.heif_image_handle_get_height, "heif_image_handle_get_height", e) &&
         l.bind(h.heif_decoding_options_alloc, "heif_decoding_options_alloc", e) &&
         l.bind(h.heif_decoding_options_free, "heif_decoding_options_free", e) &&
         l.bind(h.heif_decode_image, "heif_decode_image", e) &&
         l.bind(h.heif_image_release, "heif_image_release", e) &&
         l.bind(h.heif_image_get_plane_readonly, "heif_image_get_plane_readonly", e) &&
         l.bind(h.heif_image_get_width, "heif_image_get_width", e) &&
         l.bind(h.heif_image_get_height, "heif_image_get_height", e) &&
         l.bind(h.heif_image_get_bits_per_pixel_range, "heif_image_get_bits_per_pixel_range", e) &&
         l.bind(h.heif_image_is_premultiplied_alpha, "heif_image_is_premultiplied_alpha", e);
}

// The process's one table, loaded once; nothing when libheif is missing.
const LoadedHeif& loaded_heif() {
  // A function-local static is initialized once even with concurrent callers, so the library is
  // loaded and bound at most once per process. A failure is kept too and not retried.
  static const LoadedHeif loaded = load_library<Heif>(OMBRISK_LIBHEIF_SONAME, bind_heif);
  return loaded;
}

// Only called once loaded_heif() has succeeded.
const Heif& lib() { return *loaded_heif().table; }

// These deleters call through the table. They only run on objects that were created through it, so
// loading has already succeeded when they are called.
void free_context(heif_context* c) { lib().heif_context_free(c); }
void release_handle(heif_image_handle* h) { lib().heif_image_handle_release(h); }
void release_image(heif_image* i) { lib().heif_image_release(i); }
void free_options(heif_decoding_options* o) { lib().heif_decoding_options_free(o); }

// libheif's own default limit on either side of an image.
constexpr int kLibheifSideLimit = 32768;
// Grid tiles are coded images of their own and may be larger than the whole image.
constexpr int kGridTileAllowance = 4096;

// An empty message is replaced, so the failure text is never blank.
Err<HeifFailure> failure(std::string step, std::string message) {
  return Err{HeifFailure{std::move(step), message.empty() ? "unknown error" : std::move(message)}};
}

// libheif may give a null message pointer; it becomes empty here and then "unknown error".
Err<HeifFailure> failure(std::string step, const heif_error& e) {
  std::string message = e.message ? e.message : "";
  // Some of libheif's messages end in a line break; the text goes into a one-line message.
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
    message.pop_back();
  return failure(std::move(step), std::move(message));
}

bool too_large(int width, int height, std::uint64_t max_rgba_bytes) {
  // Widening to 64 bits before multiplying avoids overflow: 40000 x 40000 x 4 is 6.4e9, which is
  // past 32 bits.
  return std::uint64_t(width) * std::uint64_t(height) * 4 > max_rgba_bytes;
}

std::string size_text(int width, int height) {
  return "the image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
         " pixels)";
}

// Undoes premultiplied alpha with rounding: channel 100 at alpha 128 becomes (25500 + 64) / 128 =
// 199. Fully transparent and fully opaque pixels are left as they are, and results are clamped to
// 255.
void unpremultiply(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      const unsigned v = (rgba[i + c] * 255u + a / 2) / a;
      rgba[i + c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
  }
}

}  // namespace

HeifDecodeResult heif_decode_rgba(std::span<const std::uint8_t> file,
                                  std::uint64_t max_rgba_bytes) {
  // A file of exactly 2^32 bytes or more is refused before libheif is touched.
  if (file.size() >= (std::uint64_t{1} << 32)) {
    return failure("read the file", "the file is 4 GiB or larger");
  }
  // Loading happens on the first call; later calls reuse the stored result, including a stored
  // failure.
  if (const LoadedHeif& loaded = loaded_heif(); !loaded.table) {
    return failure("start libheif", loaded.error);
  }
  CPtr<heif_context, free_context> context(lib().heif_context_alloc());
  if (!context) return failure("start libheif", "out of memory");

  // libheif's own security limits stay on; the side limit set below only tightens them.
  heif_error err = lib().heif_context_read_from_memory_without_copy(context.get(), file.data(),
                                                                    file.size(), nullptr);
  if (err.code != heif_error_Ok) return failure("decode the image", err);

  heif_image_handle* raw_handle = nullptr;
  err = lib().heif_context_get_primary_image_handle(context.get(), &raw_handle);
  // The handle is wrapped before the error check, so a handle returned alongside an error is still
  // released.
  CPtr<heif_image_handle, release_handle> handle(raw_handle);
  if (err.code != heif_error_Ok) return failure("decode the image", err);
  if (!handle) return failure("decode the image", "the file holds no image");

  // The coded size (before cropping and rotation) bounds what the decoder allocates.
  const int coded_w = lib().heif_image_handle_get_ispe_width(handle.get());
  const int coded_h = lib().heif_image_handle_get_ispe_height(handle.get());
  const int shown_w = lib().heif_image_handle_get_width(handle.get());
  const int shown_h = lib().heif_image_handle_get_height(handle.get());
  // The coded and shown sizes are both checked against the budget before any pixels are decoded. A
  // 10000 x 10000 image needs 400,000,000 RGBA bytes and fails under a 256 MiB budget.
  if (shown_w <= 0 || shown_h <= 0) return failure("decode the image", "the image has no pixels");
  if (too_large(coded_w, coded_h, max_rgba_bytes)) {
    return failure("decode the image", size_text(coded_w, coded_h));
  }
  if (too_large(shown_w, shown_h, max_rgba_bytes)) {
    return failure("decode the image", size_text(shown_w, shown_h));
  }

  // A grid image states its size a second time, in its grid description, and libheif sizes its
  // canvas from that one alone. Bound every side libheif meets while decoding by the larger
  // stated side; tiles may overhang the canvas, hence the floor.
  const int side_limit = std::max({coded_w, coded_h, shown_w, shown_h, kGridTileAllowance}) + 1;
  // The limit only tightens: when the largest side plus one reaches 32768, libheif's default
  // stays. Sides of 3000 x 2000 give max(3000, 4096) + 1 = 4097.
  if (side_limit < kLibheifSideLimit)
    lib().heif_context_set_maximum_image_size_limit(context.get(), side_limit);

  CPtr<heif_decoding_options, free_options> options(lib().heif_decoding_options_alloc());
  if (!options) return failure("decode the image", "out of memory");
  // Applying transformations means the returned plane may differ from the coded size, which is why
  // the decoded size is checked again below.
  options->ignore_transformations = 0;  // rotation and mirroring make the image upright
  // The field exists only from options version 2. Older versions skip it and may return deeper
  // pixels, which the bit-depth check below rejects.
  if (options->version >= 2) options->convert_hdr_to_8bit = 1;

  heif_image* raw_image = nullptr;
  err = lib().heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                                heif_chroma_interleaved_RGBA, options.get());
  CPtr<heif_image, release_image> image(raw_image);
  if (err.code != heif_error_Ok) {
    // An unsupported color conversion is reported under the convert step, not the decode step.
    const bool conversion = err.subcode == heif_suberror_Unsupported_color_conversion;
    return failure(conversion ? "convert the image" : "decode the image", err);
  }
  if (!image) return failure("decode the image", "the decoder returned no image");

  int stride = 0;
  const std::uint8_t* plane =
      lib().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int w = lib().heif_image_get_width(image.get(), heif_channel_interleaved);
  const int h = lib().heif_image_get_height(image.get(), heif_channel_interleaved);
  if (!plane || w <= 0 || h <= 0 ||
      lib().heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
    return failure("convert the image", "the decoder returned no 8-bit RGBA pixels");
  }
  // The decoded size is checked again, since rotation and grid canvases can make it differ from
  // the stated sizes.
  if (too_large(w, h, max_rgba_bytes)) return failure("decode the image", size_text(w, h));
  const std::size_t row = std::size_t(w) * 4;
  // Rows may be padded, so the stride must be at least w * 4; w of 100 needs a stride of 400 or
  // more. A negative or smaller stride is refused.
  if (stride < 0 || std::size_t(stride) < row) {
    return failure("convert the image", "the decoder returned a malformed pixel buffer");
  }

  HeifPixels r;
  r.rgba.resize(row * std::size_t(h));
  // Copying row by row drops any padding, so r.rgba holds exactly w * h * 4 bytes.
  for (int y = 0; y < h; ++y) {
    std::memcpy(r.rgba.data() + row * std::size_t(y), plane + std::size_t(stride) * std::size_t(y),
                row);
  }
  // Premultiplied output is converted here, so callers always get straight alpha.
  if (lib().heif_image_is_premultiplied_alpha(image.get())) unpremultiply(r.rgba);
  r.width = static_cast<std::uint32_t>(w);
  r.height = static_cast<std::uint32_t>(h);
  return r;
}

}  // namespace ombrisk
