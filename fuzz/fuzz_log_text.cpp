// Activity-log text as the reader and the watcher take it: UTF-8 checks, lossy decoding and the
// depth-bounded JSON parse of each line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = ombrisk::utf8_lossy(bytes);
  if (!ombrisk::is_valid_utf8(text)) std::abort();
  if (ombrisk::is_valid_utf8(bytes) && text != bytes) std::abort();
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    auto value = ombrisk::parse_bounded_json(rest.substr(0, lf));
    if (value) (void)value->dump();  // whatever parses must also write out
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return 0;
}
