/*
 * Decodes a PNG held in memory to 8-bit RGBA rows through libpng, and reports failures as messages
 * instead of aborting. libpng pulls its input through read_bytes from a ReadState cursor over the
 * span. Its errors go to on_error, which copies the message into the same ReadState and longjmps
 * back to the setjmp in read_all. decode_rgba creates and destroys the libpng structures and owns
 * every object with a destructor, so the longjmp skips none of them. read_all sets up
 * transformations so that any colour type or depth comes out as four bytes per pixel.
 */
#include "engine/png/decode_rgba.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace ombrisk::png {
namespace {

struct ReadState {
  std::span<const std::uint8_t> file;
  std::size_t pos = 0;
  std::uint64_t max_pixels = 0;
  // Filled by on_error or by the bad_alloc handler; it stays empty when no message was captured.
  char error[256] = "";
};

void read_bytes(png_structp p, png_bytep out, std::size_t n) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(p));
  // The subtraction form keeps pos + n from overflowing, and pos never passes file.size().
  if (n > s->file.size() - s->pos) png_error(p, "file is truncated");
  std::memcpy(out, s->file.data() + s->pos, n);
  s->pos += n;
}

[[noreturn]] void on_error(png_structp p, png_const_charp message) {
  auto* s = static_cast<ReadState*>(png_get_error_ptr(p));
  std::snprintf(s->error, sizeof s->error, "%s", message);
  // Returns control to the setjmp in read_all, because an error handler must not return to libpng.
  png_longjmp(p, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Everything that libpng may longjmp out of lives here; the only objects with destructors are
// the caller's, constructed before setjmp.
bool read_all(ReadState& s, png_structp p, png_infop info, DecodedRgba& out,
              std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(p))) return false;
  png_set_read_fn(p, &s, read_bytes);
  // libpng's own width and height caps are raised to the PNG maximum, so the pixel-count check
  // below is the limit that applies.
  png_set_user_limits(p, 0x7fffffff, 0x7fffffff);
  png_read_info(p, info);
  const png_uint_32 w = png_get_image_width(p, info);
  const png_uint_32 h = png_get_image_height(p, info);
  // The product is taken in 64 bits, since 70000 × 70000 would overflow 32.
  if (std::uint64_t{w} * h > s.max_pixels) png_error(p, "image is too large");
  const int type = png_get_color_type(p, info);
  png_set_expand(p);
  png_set_strip_16(p);
  if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(p);
  // png_set_expand already turns tRNS into an alpha channel, so a filler byte is added only when
  // neither a real alpha channel nor tRNS supplies one.
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(p, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(p, 0xff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  // Confirms the transformations produce exactly 4 bytes per pixel before the buffers are sized on
  // that assumption.
  if (png_get_rowbytes(p, info) != std::size_t{w} * 4) png_error(p, "unexpected row layout");
  out.width = w;
  out.height = h;
  out.rgba.resize(std::size_t{w} * h * 4);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = &out.rgba[std::size_t{y} * w * 4];
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  return true;
}

}  // namespace

Result<DecodedRgba> decode_rgba(std::span<const std::uint8_t> file, std::uint64_t max_pixels) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return fail("not a PNG file");
  ReadState s;
  s.file = file;
  s.max_pixels = max_pixels;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
  if (!p) return fail("out of memory");
  png_infop info = png_create_info_struct(p);
  DecodedRgba out;
  std::vector<png_bytep> rows;
  bool ok = false;
  try {
    ok = info && read_all(s, p, info, out, rows);
  } catch (const std::bad_alloc&) {
    std::snprintf(s.error, sizeof s.error, "out of memory");
  }
  // Runs after both success and failure, including after a longjmp has brought control back here.
  png_destroy_read_struct(&p, info ? &info : nullptr, nullptr);
  // When info could not be created, no message was recorded, and that case is reported as out of
  // memory.
  if (!ok) return fail(s.error[0] ? s.error : "out of memory");
  return out;
}

}  // namespace ombrisk::png
