// Edits arbitrary text as a client's JSON configuration and checks what every edit promises:
// only the server map changes, a file that read still reads (strictly, when it was strict),
// the entry reads back, and adding then removing gives the file back.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "clients/json_entry.h"

namespace {

using namespace ombrisk;
constexpr std::string_view kProgram = "/opt/Ombrisk/ombrisk \"x\"\\y";

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// nlohmann's reader stands for the strict clients; it takes a NUL byte for the end of text.
bool strict(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.find('\0') != std::string_view::npos) return false;
  return nlohmann::json::accept(text, /*ignore_comments=*/true);
}

// The line break an edit adds at the end of a file that lacked one.
std::string without_final_newline(std::string out, std::string_view text) {
  if (!text.empty() && text.back() == '\n') return out;
  auto nl = text.find('\n');
  std::size_t cut = nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? 2 : 1;
  out.resize(out.size() - cut);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const JsonLayout kLayouts[] = {
      {"mcpServers", false}, {"servers", true}, {"context_servers", false}};
  const JsonLayout& layout = kLayouts[data[0] % 3];
  const std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view text = effective_json_text(original);
  auto tree = jsonc::parse(text);
  auto added = edit_json_config(original, "p", layout, kProgram, true);
  auto removed = edit_json_config(original, "p", layout, kProgram, false);
  if (!tree || !tree->root_node() || tree->root_node()->kind != jsonc::Kind::Object) {
    check(!added && !removed);
    return 0;
  }
  const auto& root = *tree->root_node();
  const auto* map_member = tree->find(root, layout.map_key);
  const auto* map = map_member ? &tree->value(*map_member) : nullptr;
  const bool map_ok = map && map->kind == jsonc::Kind::Object;
  const bool had_entry = map_ok && tree->find(*map, "ombrisk");

  if (added) {
    check(added->has_value());
    const std::string& out = **added;
    check(jsonc::parse(out).ok());
    check(json_config_command(out, layout.map_key) == std::string(kProgram));
    if (strict(text)) check(strict(out));
    // Bytes before the map, or before the end of the root's last value, are untouched.
    std::size_t keep =
        map ? map->begin
            : (root.members.empty() ? root.begin + 1 : tree->value(root.members.back()).end);
    check(out.compare(0, keep, text, 0, keep) == 0);
    if (map) {
      std::size_t tail = text.size() - map->end;
      const std::string rest = without_final_newline(out, text);
      check(rest.size() >= tail &&
            std::string_view(rest).substr(rest.size() - tail) == text.substr(map->end));
    }
    if (map_ok && !had_entry && text == original) {
      auto back = edit_json_config(out, "p", layout, kProgram, false);
      check(back && back->has_value());
      std::string again = without_final_newline(**back, text);
      // An empty map of white space only closes up to {}.
      bool blank_map =
          map->members.empty() &&
          text.substr(map->begin + 1, map->end - map->begin - 2).find_first_not_of(" \t\r\n") ==
              std::string_view::npos;
      if (!blank_map) check(again == text);
    }
  } else {
    check(map && !map_ok);
  }

  check(removed.ok());
  if (had_entry) {
    check(removed->has_value());
    const std::string& out = **removed;
    check(jsonc::parse(out).ok());
    check(!json_config_command(out, layout.map_key));
    if (strict(text)) check(strict(out));
    check(out.compare(0, map->begin, text, 0, map->begin) == 0);
  } else {
    check(!removed->has_value());
  }
  return 0;
}
