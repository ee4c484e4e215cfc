// Reads arbitrary bytes as JSON, then as image settings, and labels what reads.
#include <cstddef>
#include <cstdint>

#include "base/json.h"
#include "engine/settings_json.h"
#include "engine/settings_label.h"
#include "engine/transform/transform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Parsed as page arguments are, so that repeated keys reach the reader.
  const auto json =
      ombrisk::parse_bounded_json_keeping_repeats({reinterpret_cast<const char*>(data), size});
  if (!json) return 0;
  auto settings = ombrisk::deserialize_settings(*json);
  if (!settings.ok()) return 0;
  const auto& s = settings.value();
  const auto label = ombrisk::settings_label(s);
  const auto levels = ombrisk::posterize_levels(s);
  const auto blur = ombrisk::blurize_amounts(s);
  const auto tolerance = ombrisk::lossy_tolerance(s);
  // The derived amounts stay within their documented ranges whatever was sent.
  if (label.empty() || levels < 2 || levels > 256 || blur.levels != levels || tolerance > 255)
    __builtin_trap();

  // Small targets also go through trimming and resizing of a small image made from the input.
  if (s.resize && s.resize->first <= 64 && s.resize->second <= 64) {
    const std::uint32_t w = 5, h = 3;
    ombrisk::Pixels pixels(w * h * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[i % size];
    const auto out = ombrisk::transform_image({pixels, w, h}, s);
    if (out.rgba.size() != std::size_t{out.width} * out.height * 4 || out.width == 0 ||
        out.height == 0)
      __builtin_trap();
  }
  return 0;
}
