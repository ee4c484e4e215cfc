// JPEG through libjpeg-turbo, decoded straight to RGBA (CMYK converted here).
// jpeglib.h needs FILE and size_t declared first.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "engine/load/decoders.h"

namespace ombrisk {
namespace {

// Progressive files can hold any number of scans; each costs a pass over the whole image.
constexpr int kMaxScans = 1000;

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void fail_with(j_common_ptr cinfo, const char* text) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  std::snprintf(errors->message, sizeof errors->message, "%s", text);
  std::longjmp(errors->jump, 1);
}

[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  cinfo->err->format_message(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

void on_emit_message(j_common_ptr cinfo, int level) {
  // Data that ends early is a failure: nothing is returned half decoded.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error_exit(cinfo);
  if (level < 0) cinfo->err->num_warnings++;
}

void on_output_message(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) fail_with(cinfo, "Too many scans in the JPEG data");
}

struct Decompressor {
  jpeg_decompress_struct cinfo;
  Decompressor() { std::memset(&cinfo, 0, sizeof cinfo); }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

std::uint8_t mul255(unsigned a, unsigned b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// Nothing with a destructor may be created between setjmp and a longjmp; the row buffer for
// CMYK lives in the caller.
bool read_jpeg(Decompressor& d, JpegErrors& errors, std::span<const std::uint8_t> file,
               std::vector<std::uint8_t>& cmyk_row, std::uint64_t memory_limit, Decoded& out,
               std::string& error) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  jpeg_progress_mgr progress{};
  if (setjmp(errors.jump)) {
    error = errors.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = on_progress;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (auto limit =
          check_decode_limit(cinfo.image_width, cinfo.image_height,
                             static_cast<std::uint64_t>(cinfo.num_components), memory_limit);
      !limit) {
    error = limit.error();
    return false;
  }
  // What the image buffer leaves of the limit bounds the library's own buffers
  // (progressive files keep all coefficients).
  const std::uint64_t image_bytes = std::uint64_t{cinfo.image_width} * cinfo.image_height *
                                    static_cast<std::uint64_t>(cinfo.num_components);
  cinfo.mem->max_memory_to_use = static_cast<long>(memory_limit - image_bytes) + 1;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);

  const std::uint32_t width = cinfo.output_width, height = cinfo.output_height;
  if (cinfo.output_components != 4)
    fail_with(reinterpret_cast<j_common_ptr>(&cinfo), "Unexpected JPEG output layout");
  out.width = width;
  out.height = height;
  out.has_alpha = false;
  out.rgba.resize(std::size_t{width} * height * 4);
  if (cmyk) cmyk_row.resize(std::size_t{width} * 4);
  // Adobe writes CMYK inverted; the rest of the world writes it plain.
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < height) {
    std::uint8_t* row = out.rgba.data() + std::size_t{cinfo.output_scanline} * width * 4;
    JSAMPROW target = cmyk ? cmyk_row.data() : row;
    jpeg_read_scanlines(&cinfo, &target, 1);
    if (!cmyk) continue;
    for (std::uint32_t x = 0; x < width; ++x) {
      unsigned c = cmyk_row[x * 4], m = cmyk_row[x * 4 + 1], y = cmyk_row[x * 4 + 2],
               k = cmyk_row[x * 4 + 3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      row[x * 4] = mul255(c, k);
      row[x * 4 + 1] = mul255(m, k);
      row[x * 4 + 2] = mul255(y, k);
      row[x * 4 + 3] = 255;
    }
  }
  // The tail after the last scan is not read: a missing end marker does not spoil the image.
  jpeg_abort_decompress(&cinfo);
  return true;
}

}  // namespace

Result<Decoded> decode_jpeg(std::span<const std::uint8_t> file, std::uint64_t memory_limit) {
  Decompressor d;
  JpegErrors errors;
  d.cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_error_exit;
  errors.mgr.emit_message = on_emit_message;
  errors.mgr.output_message = on_output_message;
  std::vector<std::uint8_t> cmyk_row;
  Decoded out;
  std::string error;
  if (!read_jpeg(d, errors, file, cmyk_row, memory_limit, out, error)) return fail(error);
  return out;
}

}  // namespace ombrisk
