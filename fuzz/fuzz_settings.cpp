// Reads arbitrary bytes as JSON, then as image settings, and labels what reads.
#include <cstddef>
#include <cstdint>

#include "engine/settings.h"
#include "engine/settings_label.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = ombrisk::Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return 0;
  auto settings = ombrisk::deserialize_settings(json);
  if (!settings.ok()) return 0;
  const auto& s = settings.value();
  const auto label = ombrisk::settings_label(s);
  const auto levels = ombrisk::posterize_levels(s);
  const auto blur = ombrisk::blurize_amounts(s);
  const auto tolerance = ombrisk::lossy_tolerance(s);
  // The derived amounts stay within their documented ranges whatever was sent.
  if (label.empty() || levels < 2 || levels > 256 || blur.levels != levels || tolerance > 255)
    __builtin_trap();
  return 0;
}
