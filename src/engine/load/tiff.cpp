// TIFF through libtiff's RGBA reader, from memory, with messages kept per call.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/c_ptr.h"
#include "engine/load/decoders.h"

namespace ombrisk {
namespace {

// pack puts red in the low byte, so on a little-endian machine each 32-bit word lies in memory as
// R, G, B, A, which is the byte order of the result buffer.
static_assert(std::endian::native == std::endian::little,
              "libtiff's packed ABGR words are read as R, G, B, A bytes");

// A read cursor over the input bytes. A seek may move pos beyond the end of the data, and reads
// there return nothing.
struct TiffSource {
  std::span<const std::uint8_t> data;
  std::uint64_t pos = 0;
  std::string error;  // the first error libtiff reported
};

// Copies whatever remains, up to the requested size, and returns 0 at or past the end; libtiff
// treats a short count as the end of the data.
tmsize_t read_proc(thandle_t h, void* out, tmsize_t size) {
  auto* src = static_cast<TiffSource*>(h);
  if (size <= 0 || src->pos >= src->data.size()) return 0;
  const std::uint64_t n =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), src->data.size() - src->pos);
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
  return static_cast<tmsize_t>(n);
}

// The file is opened read-only, so any write is refused.
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

// SEEK_SET keeps base at 0. An offset that would overflow 64 bits returns all ones as the error
// value instead of moving the cursor.
toff_t seek_proc(thandle_t h, toff_t offset, int whence) {
  auto* src = static_cast<TiffSource*>(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = src->pos;
  if (whence == SEEK_END) base = src->data.size();
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  src->pos = base + offset;
  return src->pos;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return static_cast<TiffSource*>(h)->data.size(); }

// Lets libtiff read strips straight from the caller's buffer, with no copy. Nothing is allocated
// here, so unmap_proc does nothing.
int map_proc(thandle_t h, void** base, toff_t* size) {
  auto* src = static_cast<TiffSource*>(h);
  *base = const_cast<std::uint8_t*>(src->data.data());
  *size = src->data.size();
  return 1;
}

void unmap_proc(thandle_t, void*, toff_t) {}

// Keeps only the first message of a call, truncated to 511 characters and prefixed with the module
// name when there is one; later errors are dropped.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list args) {
  auto* src = static_cast<TiffSource*>(user);
  if (src->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    src->error = module && *module ? std::string(module) + ": " + text : text;
  }
  return 1;  // handled: the process-wide handlers never see it
}

// Warnings are discarded.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// TIFFRGBAImageEnd may run only after Begin has succeeded, which begun records.
struct RgbaImage {
  TIFFRGBAImage img{};
  bool begun = false;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&img);
  }
};

std::uint32_t pack(unsigned r, unsigned g, unsigned b, unsigned a) {
  return r | g << 8 | b << 16 | a << 24;
}

// Rounds to the nearest byte: 65535 gives 255, 0 gives 0, and 32896 gives 128. The largest
// product, 65535 × 255 + 32767, fits in 32 bits.
std::uint8_t to8(std::uint16_t v) {
  return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
}

// libtiff premultiplies unassociated alpha on the way to RGBA; these keep it straight.
void put_straight_rgba8(TIFFRGBAImage* img, std::uint32_t* cp, std::uint32_t, std::uint32_t,
                        std::uint32_t w, std::uint32_t h, std::int32_t fromskew,
                        std::int32_t toskew, unsigned char* pp) {
  // Uses only the first four samples of each pixel and steps over any further extra samples by
  // spp. fromskew and toskew move both pointers to the next row.
  const int spp = img->samplesperpixel;
  for (; h > 0; --h) {
    for (std::uint32_t x = 0; x < w; ++x, pp += spp) *cp++ = pack(pp[0], pp[1], pp[2], pp[3]);
    cp += toskew;
    pp += fromskew * spp;
  }
}

void put_straight_rgba16(TIFFRGBAImage* img, std::uint32_t* cp, std::uint32_t, std::uint32_t,
                         std::uint32_t w, std::uint32_t h, std::int32_t fromskew,
                         std::int32_t toskew, unsigned char* pp) {
  const int spp = img->samplesperpixel;
  for (; h > 0; --h) {
    for (std::uint32_t x = 0; x < w; ++x, pp += 2 * spp) {
      // memcpy reads the 16-bit samples without assuming that pp is aligned.
      std::uint16_t s[4];
      std::memcpy(s, pp, sizeof s);
      *cp++ = pack(to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3]));
    }
    cp += toskew;
    // fromskew counts pixels, so with two bytes per sample it becomes fromskew × spp × 2 bytes.
    pp += fromskew * spp * 2;
  }
}

// Divides each colour by alpha, rounding and clamping to 255. Colour 64 at alpha 128 gives (16320
// + 64) / 128 = 128. Alpha 0 is skipped to avoid dividing by zero, and alpha 255 is already
// straight.
void unpremultiply(Pixels& pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned a = pixels[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, (pixels[i + c] * 255u + a / 2) / a));
  }
}

// The few messages libtiff reports without a file handle go to its process-wide handlers,
// which print to standard error; nothing of ours may print.
void silence_process_handlers() {
  // The process-wide handlers are cleared once, on the first decode.
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

}  // namespace

Result<Decoded> decode_tiff(std::span<const std::uint8_t> file, std::uint64_t memory_limit) {
  silence_process_handlers();
  TiffSource src{file, 0, {}};
  CPtr<TIFFOpenOptions, TIFFOpenOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return fail("Out of memory");
  // The handlers write into this call's src, so concurrent decodes never share a message.
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &src);
  // No single allocation inside libtiff may exceed the caller's limit.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(memory_limit));
  // Prefers libtiff's own first message to the generic fallback.
  auto failed = [&](const char* fallback) {
    return fail(src.error.empty() ? std::string(fallback) : src.error);
  };

  CPtr<TIFF, TIFFClose> tif(TIFFClientOpenExt("memory", "r", &src, read_proc, write_proc, seek_proc,
                                              close_proc, size_proc, map_proc, unmap_proc,
                                              options.get()));
  if (!tif) return failed("Invalid TIFF data");

  std::uint32_t width = 0, height = 0;
  // When a tag is absent, the defaulted getters fill in the TIFF default; the initial values stand
  // only if they do not.
  std::uint16_t bits = 1, samples = 1;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (width == 0 || height == 0) return failed("The TIFF image is empty");
  // Bits are rounded up to whole bytes with a minimum of one: 1 bit gives 1 byte, 12 bits give 2.
  const std::uint64_t bytes_per_sample = std::max<std::uint64_t>(1, (bits + 7u) / 8u);
  if (auto limit = check_decode_limit(width, height, bytes_per_sample * samples, memory_limit);
      !limit)
    return fail(limit.error());

  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif.get(), message)) return fail(message[0] ? message : "Unsupported TIFF");
  RgbaImage rgba;
  // The stop-on-error flag is 1, so a damaged strip fails the whole read instead of leaving gaps.
  if (!TIFFRGBAImageBegin(&rgba.img, tif.get(), 1, message))
    return fail(message[0] ? message : "Unsupported TIFF");
  rgba.begun = true;
  // Rows as stored: the orientation tag is not applied.
  rgba.img.orientation = ORIENTATION_TOPLEFT;
  rgba.img.req_orientation = ORIENTATION_TOPLEFT;
  // Only contiguous 8- or 16-bit RGB with unassociated alpha and at least four samples gets the
  // straight put routines; every other layout keeps libtiff's own.
  const bool straight = rgba.img.alpha == EXTRASAMPLE_UNASSALPHA && rgba.img.isContig &&
                        rgba.img.photometric == PHOTOMETRIC_RGB && rgba.img.samplesperpixel >= 4 &&
                        (rgba.img.bitspersample == 8 || rgba.img.bitspersample == 16);
  if (straight)
    rgba.img.put.contig = rgba.img.bitspersample == 8 ? put_straight_rgba8 : put_straight_rgba16;

  Decoded out;
  out.width = width;
  out.height = height;
  // Any alpha kind counts, associated or unassociated.
  out.has_alpha = rgba.img.alpha != 0;
  out.rgba.resize(std::size_t{width} * height * 4);
  // Resized from new: suitably aligned for the 32-bit words libtiff writes.
  if (!TIFFRGBAImageGet(&rgba.img, reinterpret_cast<std::uint32_t*>(out.rgba.data()), width,
                        height))
    return failed("Invalid TIFF image data");
  // What comes out premultiplied: associated alpha as stored, and unassociated colour alpha
  // that libtiff multiplied itself (grey with alpha it leaves straight).
  const bool grey = rgba.img.photometric == PHOTOMETRIC_MINISBLACK ||
                    rgba.img.photometric == PHOTOMETRIC_MINISWHITE;
  // Unassociated colour alpha that went through the straight routines is already straight and is
  // left alone.
  if (rgba.img.alpha == EXTRASAMPLE_ASSOCALPHA ||
      (rgba.img.alpha == EXTRASAMPLE_UNASSALPHA && !grey && !straight))
    unpremultiply(out.rgba);
  return out;
}

}  // namespace ombrisk
