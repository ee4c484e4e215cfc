// PNG through libpng, expanded to 8-bit RGBA row by row straight into the result.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/load/decoders.h"

namespace ombrisk {
namespace {

struct PngSource {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
  std::string error;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<PngSource*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_data(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > src->data.size() - src->pos) png_error(png, "The PNG data ends early");
  std::memcpy(out, src->data.data() + src->pos, length);
  src->pos += length;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Bytes per pixel of the image as the file stores it once palettes and low depths are expanded.
std::uint64_t stored_bytes_per_pixel(int color_type, int depth, bool has_trns) {
  std::uint64_t channels = 0;
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
      channels = has_trns ? 2 : 1;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      channels = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
      channels = has_trns ? 4 : 3;
      break;
    default:
      channels = 4;
      break;
  }
  return channels * (depth == 16 ? 2 : 1);
}

// Kept apart so that nothing with a destructor lives between setjmp and a longjmp.
bool read_png(PngReader& r, PngSource& src, std::uint64_t memory_limit, Decoded& out,
              std::string& error) {
  if (setjmp(png_jmpbuf(r.png))) {
    error = src.error.empty() ? "Invalid PNG data" : src.error;
    return false;
  }
  // No limit on the size, but a bounded allowance for ancillary chunks.
  png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_cache_max(r.png, 1000);
  png_set_chunk_malloc_max(r.png, 16u << 20);
  png_set_read_fn(r.png, &src, read_data);
  png_read_info(r.png, r.info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, color_type = 0, interlace = 0;
  png_get_IHDR(r.png, r.info, &width, &height, &depth, &color_type, &interlace, nullptr, nullptr);
  const bool has_trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
  if (auto limit = check_decode_limit(
          width, height, stored_bytes_per_pixel(color_type, depth, has_trns), memory_limit);
      !limit) {
    error = limit.error();
    return false;
  }
  out.has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0 || has_trns;

  png_set_expand(r.png);
  png_set_scale_16(r.png);
  png_set_gray_to_rgb(r.png);
  if (!out.has_alpha) png_set_filler(r.png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  if (png_get_rowbytes(r.png, r.info) != std::size_t{width} * 4) {
    error = "Unexpected PNG row layout";
    return false;
  }

  out.width = width;
  out.height = height;
  out.rgba.assign(std::size_t{width} * height * 4, 0);
  // Each interlace pass fills its pixels into the rows already there.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(r.png, out.rgba.data() + std::size_t{y} * width * 4, nullptr);
  return true;
}

// The header chunk always comes first; a size that is too large even without a transparency
// chunk is refused before libpng reads any further.
Status precheck_header(std::span<const std::uint8_t> file, std::uint64_t memory_limit) {
  if (file.size() < 33 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return {};
  auto be32 = [&](std::size_t p) {
    return std::uint32_t{file[p]} << 24 | std::uint32_t{file[p + 1]} << 16 |
           std::uint32_t{file[p + 2]} << 8 | std::uint32_t{file[p + 3]};
  };
  return check_decode_limit(be32(16), be32(20), stored_bytes_per_pixel(file[25], file[24], false),
                            memory_limit);
}

// Every chunk must lie within the file: libpng would otherwise size its buffer for a text
// chunk from a lying length before finding the data missing.
bool chunks_fit(std::span<const std::uint8_t> file) {
  std::size_t p = 8;
  while (p + 8 <= file.size()) {
    const std::uint32_t length = std::uint32_t{file[p]} << 24 | std::uint32_t{file[p + 1]} << 16 |
                                 std::uint32_t{file[p + 2]} << 8 | std::uint32_t{file[p + 3]};
    if (length > file.size() - p - 8) return false;
    if (std::memcmp(file.data() + p + 4, "IEND", 4) == 0) return true;
    p += 8 + std::size_t{length} + 4;
  }
  return true;  // what is missing after the last whole chunk is libpng's to report
}

}  // namespace

Result<Decoded> decode_png(std::span<const std::uint8_t> file, std::uint64_t memory_limit) {
  if (auto limit = precheck_header(file, memory_limit); !limit) return fail(limit.error());
  if (!chunks_fit(file)) return fail("The PNG data ends early");
  PngSource src{file, 0, {}};
  PngReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, on_error, on_warning);
  if (!r.png) return fail("Out of memory");
  r.info = png_create_info_struct(r.png);
  if (!r.info) return fail("Out of memory");
  Decoded out;
  std::string error;
  if (!read_png(r, src, memory_limit, out, error)) return fail(error);
  return out;
}

}  // namespace ombrisk
