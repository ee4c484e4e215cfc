// Edits arbitrary text as the TOML configuration and checks what every edit promises: bytes
// outside the table unchanged, a valid file stays valid, the entry reads back, and adding then
// removing gives the file back up to the blank line the append puts before the table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "clients/toml_entry.h"

namespace {

using namespace ombrisk;
constexpr std::string_view kProgram = "/opt/it's \"Ombrisk\"\\ombrisk";

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool valid = is_valid_toml(text);
  const auto section = find_toml_section(text);

  auto added = edit_toml_config(text, "p", kProgram, true);
  if (added) {
    check(added->has_value());
    const std::string& out = **added;
    if (valid) check(is_valid_toml(out));
    check(toml_config_command(out).has_value());
    const std::size_t keep = section ? section->first : text.size();
    check(out.compare(0, keep, text, 0, keep) == 0);
    if (section) {
      const std::size_t tail = text.size() - section->second;
      check(out.size() >= tail && out.compare(out.size() - tail, tail, text, section->second) == 0);
    } else {
      auto back = edit_toml_config(out, "p", kProgram, false);
      check(back && back->has_value());
      std::string expected = text;
      if (!expected.empty()) {
        if (expected.back() != '\n') expected += '\n';
        expected += '\n';
      }
      check(**back == expected);
    }
  }

  auto removed = edit_toml_config(text, "p", kProgram, false);
  if (removed) {
    check(removed->has_value() == section.has_value());
    if (section) {
      const std::string& out = **removed;
      if (valid) check(is_valid_toml(out));
      check(out == text.substr(0, section->first) + text.substr(section->second));
    }
  }
  return 0;
}
