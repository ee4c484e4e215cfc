// WebP through libwebp; of an animation only the first frame, composed on its canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "base/c_ptr.h"
#include "engine/load/decoders.h"

namespace ombrisk {
namespace {

// Status codes without a case of their own, such as a suspended or aborted decode, read as invalid
// data.
std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "Out of memory while decoding the WebP image";
    case VP8_STATUS_INVALID_PARAM:
      return "Invalid parameter for the WebP decoder";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "Invalid WebP data";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "Unsupported WebP feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "The WebP data ends early";
    default:
      return "Invalid WebP data";
  }
}

// The animation decoder composes the first frame onto the full canvas in RGBA without threads. The
// frame buffer belongs to dec, so it is copied before dec is destroyed on return.
Result<Decoded> first_frame(std::span<const std::uint8_t> file, const WebPBitstreamFeatures& f) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return fail("WebP decoder version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{file.data(), file.size()};
  CPtr<WebPAnimDecoder, WebPAnimDecoderDelete> dec(WebPAnimDecoderNew(&data, &options));
  if (!dec) return fail("Invalid WebP animation");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return fail("Invalid WebP animation");
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // An animation with no frames, or a failed first step, fails instead of returning an empty
  // image.
  if (info.frame_count == 0 || !WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame)
    return fail("Invalid WebP animation frame");
  Decoded out;
  out.width = info.canvas_width;
  out.height = info.canvas_height;
  // Alpha comes from the bitstream features, even though the canvas is always four channels.
  out.has_alpha = f.has_alpha != 0;
  out.rgba.assign(frame, frame + std::size_t{out.width} * out.height * 4);
  return out;
}

}  // namespace

// WebPGetFeatures reads only the headers, so the size check below runs before any pixel memory is
// taken.
Result<Decoded> decode_webp(std::span<const std::uint8_t> file, std::uint64_t memory_limit) {
  WebPBitstreamFeatures f;
  if (auto status = WebPGetFeatures(file.data(), file.size(), &f); status != VP8_STATUS_OK)
    return fail(status_text(status));
  if (f.width <= 0 || f.height <= 0) return fail("Invalid WebP size");
  // An animation's canvas is always RGBA; a still image is RGB unless it has alpha.
  const std::uint64_t bytes_per_pixel = f.has_animation || f.has_alpha ? 4 : 3;
  if (auto limit =
          check_decode_limit(static_cast<std::uint64_t>(f.width),
                             static_cast<std::uint64_t>(f.height), bytes_per_pixel, memory_limit);
      !limit)
    return fail(limit.error());
  // An animation never reaches the single-image path below.
  if (f.has_animation) return first_frame(file, f);

  Decoded out;
  out.width = static_cast<std::uint32_t>(f.width);
  out.height = static_cast<std::uint32_t>(f.height);
  out.has_alpha = f.has_alpha != 0;
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  // Decodes into the preallocated buffer with a stride of width × 4 bytes; a null return means the
  // data was bad or did not fit.
  if (!WebPDecodeRGBAInto(file.data(), file.size(), out.rgba.data(), out.rgba.size(),
                          static_cast<int>(out.width * 4)))
    return fail("Invalid WebP data");
  return out;
}

}  // namespace ombrisk
