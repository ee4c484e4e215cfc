/*
 * Encodes an RGBA image to AVIF through libavif, loaded at run time: its functions are bound into
 * one process-wide table on first use, and every later call goes through lib(). encode_avif holds
 * a process-wide mutex for the whole encode, checks cancellation and size, zeroes fully
 * transparent pixels, converts to 10-bit full-range 4:4:4 YUV, then encodes with a speed and fixed
 * colour and alpha quantizers derived from the settings. Each libavif object it creates is held in
 * a CPtr with the matching destroy function from the table.
 */
#include "engine/save/avif.h"

#include <avif/avif.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/c_ptr.h"
#include "engine/parallel.h"
#include "platform/shared_library.h"

namespace ombrisk {
namespace {

// libavif's functions, bound when the first AVIF file is written.
struct Avif {
  SharedLibrary library;
  decltype(&::avifImageCreate) avifImageCreate = nullptr;
  decltype(&::avifImageDestroy) avifImageDestroy = nullptr;
  decltype(&::avifRGBImageSetDefaults) avifRGBImageSetDefaults = nullptr;
  decltype(&::avifImageRGBToYUV) avifImageRGBToYUV = nullptr;
  decltype(&::avifEncoderCreate) avifEncoderCreate = nullptr;
  decltype(&::avifEncoderDestroy) avifEncoderDestroy = nullptr;
  decltype(&::avifEncoderWrite) avifEncoderWrite = nullptr;
  decltype(&::avifRWDataFree) avifRWDataFree = nullptr;
  decltype(&::avifResultToString) avifResultToString = nullptr;
  decltype(&::avifCodecName) avifCodecName = nullptr;
};

using LoadedAvif = LoadedLibrary<Avif>;

// The && chain stops at the first symbol that fails to bind and returns false, leaving the later
// pointers null.
bool bind_avif(const SharedLibrary& l, Avif& a, std::string& e) {
  return l.bind(a.avifImageCreate, "avifImageCreate", e) &&
         l.bind(a.avifImageDestroy, "avifImageDestroy", e) &&
         l.bind(a.avifRGBImageSetDefaults, "avifRGBImageSetDefaults", e) &&
         l.bind(a.avifImageRGBToYUV, "avifImageRGBToYUV", e) &&
         l.bind(a.avifEncoderCreate, "avifEncoderCreate", e) &&
         l.bind(a.avifEncoderDestroy, "avifEncoderDestroy", e) &&
         l.bind(a.avifEncoderWrite, "avifEncoderWrite", e) &&
         l.bind(a.avifRWDataFree, "avifRWDataFree", e) &&
         l.bind(a.avifResultToString, "avifResultToString", e) &&
         l.bind(a.avifCodecName, "avifCodecName", e);
}

// The process's one table, loaded once; nothing when libavif is missing.
const LoadedAvif& loaded_avif() {
  // A function-local static is initialised once even with concurrent callers; a failed load is
  // kept as well, so it is not retried later in the process.
  static const LoadedAvif loaded = load_library<Avif>(OMBRISK_LIBAVIF_SONAME, bind_avif);
  return loaded;
}

// Only called once loaded_avif() has succeeded.
const Avif& lib() { return *loaded_avif().table; }

// These deleters call through lib(), so they may only run for objects made after loaded_avif()
// succeeded, as encode_avif guarantees by checking the table first.
void destroy_image(avifImage* image) { lib().avifImageDestroy(image); }
void destroy_encoder(avifEncoder* encoder) { lib().avifEncoderDestroy(encoder); }
void free_data(avifRWData* data) { lib().avifRWDataFree(data); }

Err<EncodeError> avif_error(const std::string& text) {
  return Err{EncodeError::text("avif: " + text)};
}

Err<EncodeError> avif_error(avifResult result, const avifDiagnostics* diag) {
  std::string text = lib().avifResultToString(result);
  // libavif's diagnostic text is appended only when it holds a message.
  if (diag && diag->error[0] != '\0') text += std::string(": ") + diag->error;
  return avif_error(text);
}

// libavif takes quantizers on the 0..63 scale that the AV1 encoder maps to its 0..255 index
// through this table; pick the entry nearest to the wanted index, the finer one on a tie.
int encoder_quantizer(std::uint8_t index) {
  static constexpr std::array<int, 64> kIndexOf = {
      0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
      64,  68,  72,  76,  80,  84,  88,  92,  96,  100, 104, 108, 112, 116, 120, 124,
      128, 132, 136, 140, 144, 148, 152, 156, 160, 164, 168, 172, 176, 180, 184, 188,
      192, 196, 200, 204, 208, 212, 216, 220, 224, 228, 232, 236, 240, 244, 249, 255};
  // The strict < keeps the earlier, finer entry on a tie: index 2 is 2 away from both 0 and 4, so
  // the result is 0.
  int best = 0;
  for (int q = 1; q < 64; ++q)
    if (std::abs(kIndexOf[q] - index) < std::abs(kIndexOf[best] - index)) best = q;
  return best;
}

// The AV1 encoder that gives the smallest files for the time at these speeds, when present.
avifCodecChoice codec_choice() {
  // A non-null codec name means the AOM encoder is built in and can encode; otherwise AUTO lets
  // libavif choose.
  return lib().avifCodecName(AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_FLAG_CAN_ENCODE)
             ? AVIF_CODEC_CHOICE_AOM
             : AVIF_CODEC_CHOICE_AUTO;
}

}  // namespace

std::mutex& avif_encode_lock() {
  static std::mutex lock;
  return lock;
}

int avif_speed(Compression compression) {
  switch (compression) {
    case Compression::Fast:
      return 10;
    case Compression::Better:
      return 8;
    case Compression::Best:
      return 5;
  }
  // Reached only for a value outside the three enumerators; it gives the fastest speed.
  return 10;
}

// Example: quality 90 gives x 0.9, y 0.26, scaled 66.3, so 66; quality 50 gives y 0.625 and 159;
// quality 100 gives 0, lossless; quality 0 is clamped to 1.
std::uint8_t avif_quantizer(std::uint8_t quality) {
  const float x = static_cast<float>(std::clamp<int>(quality, 1, 100)) / 100.0f;
  float y;
  if (x >= 0.82f) {
    y = (1.0f - x) * 2.6f;
  } else if (x > 0.25f) {
    y = 0.875f - 0.5f * x;
  } else {
    y = 1.0f - x;
  }
  const float scaled = y * 255.0f;
  // Half away from zero; scaled is never negative here.
  const int whole = static_cast<int>(scaled);
  const int rounded = whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0);
  return static_cast<std::uint8_t>(std::clamp(rounded, 0, 255));
}

Result<Bytes, EncodeError> encode_avif(ImageView source, const Settings& settings,
                                       const Cancel& cancel) {
  const PixelSpan pixels = source.rgba();
  const std::uint32_t width = source.width(), height = source.height();
  const std::lock_guard hold(avif_encode_lock());
  // Checked after the lock is taken, so a call that waited behind another encode is dropped if it
  // was superseded meanwhile.
  if (cancel.cancelled()) return Err{EncodeError::superseded()};

  const int quality = std::clamp<int>(settings.quality, 1, 100);
  // Alpha is coded 10 quality points finer than colour, capped at 100.
  const int alpha_quality = std::min(quality + 10, 100);
  // AV1 frames are at most 65536 pixels on a side; this also keeps width * 4 in 32 bits.
  constexpr std::uint32_t kMaxSide = 65536;
  if (width > kMaxSide || height > kMaxSide)
    return avif_error("image is larger than 65536 pixels on a side");
  if (pixels.empty()) return avif_error("image has no pixels");
  if (const LoadedAvif& loaded = loaded_avif(); !loaded.table) return avif_error(loaded.error);

  // A private copy, so blanking the colour of transparent pixels leaves the caller's image
  // untouched; opaque stays true only if every alpha byte is 255.
  Pixels clean(pixels.begin(), pixels.end());
  bool opaque = true;
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    if (clean[i + 3] == 0) clean[i] = clean[i + 1] = clean[i + 2] = 0;
    opaque = opaque && clean[i + 3] == 255;
  }

  const CPtr<avifImage, destroy_image> image(
      lib().avifImageCreate(width, height, 10, AVIF_PIXEL_FORMAT_YUV444));
  if (!image) return avif_error(AVIF_RESULT_OUT_OF_MEMORY, nullptr);
  image->yuvRange = AVIF_RANGE_FULL;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->alphaPremultiplied = AVIF_FALSE;

  avifRGBImage rgb;
  lib().avifRGBImageSetDefaults(&rgb, image.get());
  rgb.depth = 8;
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  // When ignoreAlpha is set, the conversion fills no alpha plane, so the file carries none.
  rgb.ignoreAlpha = opaque ? AVIF_TRUE : AVIF_FALSE;  // no alpha plane for an opaque image
  rgb.alphaPremultiplied = AVIF_FALSE;
  rgb.pixels = clean.data();
  rgb.rowBytes = width * 4;
  if (const avifResult r = lib().avifImageRGBToYUV(image.get(), &rgb); r != AVIF_RESULT_OK)
    return avif_error(r, nullptr);
  // The RGBA copy is released before encoding, lowering peak memory for large images.
  clean = Pixels();

  const CPtr<avifEncoder, destroy_encoder> encoder(lib().avifEncoderCreate());
  if (!encoder) return avif_error(AVIF_RESULT_OUT_OF_MEMORY, nullptr);
  encoder->codecChoice = codec_choice();
  encoder->maxThreads = static_cast<int>(thread_budget());
  encoder->speed = avif_speed(settings.compression);
  const int colour_q = encoder_quantizer(avif_quantizer(static_cast<std::uint8_t>(quality)));
  const int alpha_q = encoder_quantizer(avif_quantizer(static_cast<std::uint8_t>(alpha_quality)));
  // Equal min and max pin the encoder to one quantizer for the whole image, for colour and for
  // alpha.
  encoder->minQuantizer = encoder->maxQuantizer = colour_q;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = alpha_q;

  avifRWData output = AVIF_DATA_EMPTY;
  // The guard frees libavif's output on every return; the Bytes are copied out before the guard is
  // destroyed.
  const CPtr<avifRWData, free_data> output_guard(&output);
  if (const avifResult r = lib().avifEncoderWrite(encoder.get(), image.get(), &output);
      r != AVIF_RESULT_OK)
    return avif_error(r, &encoder->diag);
  return Bytes(output.data, output.data + output.size);
}

}  // namespace ombrisk
