// Every command's argument decoding on arbitrary JSON: each decoder must answer a value or an
// error text naming its command and key, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/args.h"
#include "mcp/bounded_json.h"

namespace {

template <class T>
void check(const ombrisk::Result<T>& r, std::string_view command) {
  if (r.ok()) return;
  const std::string& e = r.error();
  const bool names_command = e.find("for command `" + std::string(command) + "`") != e.npos;
  if (!e.starts_with("invalid args `") || !names_command) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The shell parses the page's arguments this way before dispatching.
  auto args =
      ombrisk::parse_bounded_json_keeping_repeats({reinterpret_cast<const char*>(data), size});
  if (!args) return 0;
  check(ombrisk::decode_open_image(*args), "open_image");
  check(ombrisk::decode_render(*args), "render");
  check(ombrisk::decode_original_image(*args), "original_image");
  check(ombrisk::decode_save_image(*args), "save_image");
  check(ombrisk::decode_count_colors(*args), "count_colors");
  check(ombrisk::decode_save_preferences(*args), "save_preferences");
  check(ombrisk::decode_set_update_ready(*args), "set_update_ready");
  check(ombrisk::decode_mcp_log(*args), "mcp_log");
  check(ombrisk::decode_fetch_changelog(*args), "fetch_changelog");
  check(ombrisk::decode_show_support(*args), "show_support");
  check(ombrisk::decode_send_support(*args), "send_support");
  return 0;
}
