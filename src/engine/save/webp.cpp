/*
 * Encodes an RGBA image to WebP, lossy or lossless, with libwebp: the config starts from the
 * default preset, compression sets the method and, for lossless, the effort put in the quality
 * field; the pixels are imported as ARGB, fully transparent pixels are zeroed in that copy, and
 * the encoder writes into a memory writer that is copied out. Every failure becomes "webp: " and
 * an error name.
 */
#include "engine/save/webp.h"

#include "base/c_ptr.h"

#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace ombrisk {
namespace {

// Names in the order of the WebPEncodingError values, so a code indexes its own name.
constexpr std::array<const char*, 12> kErrorNames = {
    "VP8_ENC_OK",
    "VP8_ENC_ERROR_OUT_OF_MEMORY",
    "VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY",
    "VP8_ENC_ERROR_NULL_PARAMETER",
    "VP8_ENC_ERROR_INVALID_CONFIGURATION",
    "VP8_ENC_ERROR_BAD_DIMENSION",
    "VP8_ENC_ERROR_PARTITION0_OVERFLOW",
    "VP8_ENC_ERROR_PARTITION_OVERFLOW",
    "VP8_ENC_ERROR_BAD_WRITE",
    "VP8_ENC_ERROR_FILE_TOO_BIG",
    "VP8_ENC_ERROR_USER_ABORT",
    "VP8_ENC_ERROR_LAST",
};

Err<std::string> webp_error(WebPEncodingError code) {
  const auto index = static_cast<std::size_t>(code);
  // A code beyond the table is reported under the last name rather than read out of range.
  const char* name = index < kErrorNames.size() ? kErrorNames[index] : "VP8_ENC_ERROR_LAST";
  return fail(std::string("webp: ") + name);
}

int compression_index(Compression c) {
  switch (c) {
    case Compression::Fast:
      return 0;
    case Compression::Better:
      return 1;
    case Compression::Best:
      return 2;
  }
  return 0;
}

}  // namespace

int webp_lossless_effort(Compression compression) {
  constexpr std::array<int, 3> kEffort = {25, 75, 100};
  return kEffort[compression_index(compression)];
}

Result<Bytes> encode_webp(ImageView image, bool lossless, std::uint8_t quality,
                          Compression compression) {
  const PixelSpan pixels = image.rgba();
  const std::uint32_t width = image.width(), height = image.height();
  if (pixels.empty() || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
    return webp_error(VP8_ENC_ERROR_BAD_DIMENSION);

  WebPConfig config;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f)) return fail("webp: config");
  config.lossless = lossless ? 1 : 0;
  // Methods 2, 4 and 6 for Fast, Better and Best.
  config.method = 2 * compression_index(compression) + 2;
  config.thread_level = 1;
  if (lossless) {
    // For lossless coding libwebp reads quality as effort, so 25, 75 or 100 from the table above.
    config.quality = static_cast<float>(webp_lossless_effort(compression));
    // With exact off, libwebp may change the colour under transparent pixels to save space.
    config.exact = 0;
  } else {
    // Qualities above 100 are capped; no lower bound is applied here.
    config.quality = static_cast<float>(std::min<int>(quality, 100));
    config.alpha_quality = 100;
    config.use_sharp_yuv = 1;
  }

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return fail("webp: config");
  const CPtr<WebPPicture, WebPPictureFree> picture_guard(&picture);
  picture.use_argb = 1;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  // With use_argb set, the import copies the RGBA bytes into the picture's own ARGB buffer, which
  // is what the loop below rewrites.
  if (!WebPPictureImportRGBA(&picture, pixels.data(), static_cast<int>(width * 4)))
    return webp_error(picture.error_code);
  // Fully transparent pixels become 0, 0, 0, 0, in the picture's own copy rather than in one
  // more copy of a possibly large image.
  for (int y = 0; y < picture.height; ++y) {
    // argb_stride counts pixels, not bytes, so it indexes the uint32 buffer directly.
    std::uint32_t* row = picture.argb + static_cast<std::size_t>(y) * picture.argb_stride;
    for (int x = 0; x < picture.width; ++x)
      if ((row[x] >> 24) == 0) row[x] = 0;
  }

  // Validated only after every field above is set, so it checks the final config.
  if (!WebPValidateConfig(&config)) return webp_error(VP8_ENC_ERROR_INVALID_CONFIGURATION);

  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  const CPtr<WebPMemoryWriter, WebPMemoryWriterClear> writer_guard(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  // The memory writer collects the encoded bytes; its guard clears them after they are copied into
  // the result.
  if (!WebPEncode(&config, &picture)) return webp_error(picture.error_code);
  return Bytes(writer.mem, writer.mem + writer.size);
}

}  // namespace ombrisk
