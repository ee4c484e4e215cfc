#include "engine/methods/quantize.h"

#include "base/c_ptr.h"

#include <libimagequant.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>

// libimagequant's parallel regions run on libgomp, the OpenMP runtime it is built with.
extern "C" {
int omp_get_max_threads();
void omp_set_num_threads(int);
}

namespace ombrisk {
namespace {

// libimagequant runs its OpenMP regions on the calling thread alone while this lives. Its many
// short regions cost more in waking and spinning threads than they save: measured on the
// benchmark corpus from 10 K to 12 M pixels, one thread was as fast or faster (a 375 × 150 clip
// art went from about 300 ms to 25 ms on a busy machine). The setting is the calling thread's
// own, so concurrent renders do not see it.
class QuantizeOnThisThread {
 public:
  QuantizeOnThisThread() : before_(omp_get_max_threads()) { omp_set_num_threads(1); }
  ~QuantizeOnThisThread() { omp_set_num_threads(before_); }
  QuantizeOnThisThread(const QuantizeOnThisThread&) = delete;
  QuantizeOnThisThread& operator=(const QuantizeOnThisThread&) = delete;

 private:
  int before_;
};

using AttrPtr = CPtr<liq_attr, liq_attr_destroy>;
using ImagePtr = CPtr<liq_image, liq_image_destroy>;
using ResultPtr = CPtr<liq_result, liq_result_destroy>;

// The attributes together with the progress object they point to; the object is declared
// first so that it outlives the attributes (and every result made from them).
struct Attributes {
  std::unique_ptr<QuantizeProgress> progress;
  AttrPtr attr;
};

const char* error_name(liq_error e) {
  switch (e) {
    case LIQ_QUALITY_TOO_LOW:
      return "QUALITY_TOO_LOW";
    case LIQ_VALUE_OUT_OF_RANGE:
      return "VALUE_OUT_OF_RANGE";
    case LIQ_OUT_OF_MEMORY:
      return "OUT_OF_MEMORY";
    case LIQ_ABORTED:
      return "ABORTED";
    case LIQ_BUFFER_TOO_SMALL:
      return "BUFFER_TOO_SMALL";
    case LIQ_INVALID_POINTER:
      return "INVALID_POINTER";
    case LIQ_UNSUPPORTED:
      return "UNSUPPORTED";
    default:
      return "INTERNAL_ERROR";
  }
}

EncodeError library_error(liq_error e) {
  return EncodeError::text(std::string("imagequant: ") + error_name(e));
}

int progress_trampoline(float percent, void* user_info) {
  return static_cast<const QuantizeProgress*>(user_info)->keep_going(percent) ? 1 : 0;
}

Result<Attributes, EncodeError> make_attributes(const Settings& s, QuantizeProgress progress) {
  Attributes a;
  a.progress = std::make_unique<QuantizeProgress>(std::move(progress));
  a.attr.reset(liq_attr_create());
  if (!a.attr) return Err{library_error(LIQ_OUT_OF_MEMORY)};
  const int colors = static_cast<int>(std::clamp<std::uint32_t>(s.colors, 2, 256));
  const int speed = std::clamp(s.speed, 1, 10);
  const int min_quality = std::min<int>(s.min_quality, 100);
  const int bits = std::min<int>(s.posterize_bits, 4);
  for (liq_error e : {liq_set_max_colors(a.attr.get(), colors), liq_set_speed(a.attr.get(), speed),
                      liq_set_quality(a.attr.get(), min_quality, 100),
                      liq_set_min_posterization(a.attr.get(), bits)}) {
    if (e != LIQ_OK) return Err{library_error(e)};
  }
  liq_attr_set_progress_callback(a.attr.get(), progress_trampoline, a.progress.get());
  return a;
}

}  // namespace

bool QuantizeProgress::keep_going(float percent) const {
  if (on_progress) on_progress(percent);
  return !cancel.cancelled();
}

Result<QuantizeResult, EncodeError> quantize_pixels(ImageView view, const Settings& settings,
                                                    const Cancel& cancel,
                                                    std::function<void(float)> on_progress) {
  const PixelSpan pixels = view.rgba();
  const std::uint32_t width = view.width(), height = view.height();
  const QuantizeOnThisThread one_thread;
  auto attributes = make_attributes(settings, {cancel, std::move(on_progress)});
  if (!attributes) return Err{attributes.error()};
  liq_attr* attr = attributes->attr.get();

  // The view holds the whole buffer; the library's own limits on the size are checked here.
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
    return Err{library_error(LIQ_VALUE_OUT_OF_RANGE)};
  }
  ImagePtr image(liq_image_create_rgba(attr, pixels.data(), static_cast<int>(width),
                                       static_cast<int>(height), 0.45455));
  if (!image) return Err{library_error(LIQ_VALUE_OUT_OF_RANGE)};

  liq_result* raw_result = nullptr;
  const liq_error quantized = liq_image_quantize(image.get(), attr, &raw_result);
  ResultPtr result(raw_result);
  if (quantized != LIQ_OK || !result) {
    // An abort asked for by the callback shows up as whatever error the library returns.
    if (cancel.cancelled()) return Err{EncodeError::superseded()};
    if (quantized == LIQ_QUALITY_TOO_LOW) return Err{EncodeError::quality_too_low()};
    return Err{library_error(quantized != LIQ_OK ? quantized : LIQ_INVALID_POINTER)};
  }

  const float level = settings.dither ? std::clamp(settings.dither_level, 0.0f, 1.0f) : 0.0f;
  // clamp keeps NaN, which the library would refuse.
  if (liq_error e = liq_set_dithering_level(result.get(), level == level ? level : 0.0f);
      e != LIQ_OK) {
    return Err{library_error(e)};
  }
  if (cancel.cancelled()) return Err{EncodeError::superseded()};

  // Past the last checkpoint the remap runs to its end, so it must not be aborted by the
  // callback the result inherited from the attributes.
  liq_result_set_progress_callback(result.get(), nullptr, nullptr);
  QuantizeResult out;
  out.image.indices.resize(pixels.size() / 4);
  if (liq_error e = liq_write_remapped_image(result.get(), image.get(), out.image.indices.data(),
                                             out.image.indices.size());
      e != LIQ_OK) {
    return Err{library_error(e)};
  }
  // The palette is final only after remapping.
  const liq_palette* palette = liq_get_palette(result.get());
  if (!palette) return Err{library_error(LIQ_INVALID_POINTER)};
  out.image.palette.reserve(palette->count);
  for (unsigned i = 0; i < palette->count && i < 256; ++i) {
    const liq_color& c = palette->entries[i];
    out.image.palette.push_back({c.r, c.g, c.b, c.a});
  }
  const int quality = liq_get_quantization_quality(result.get());
  if (quality >= 0) out.quality = static_cast<std::uint8_t>(std::min(quality, 100));
  return out;
}

}  // namespace ombrisk
