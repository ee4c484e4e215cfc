#pragma once
// Adding, replacing and removing this program's server entry in a client's JSON configuration,
// as text to text: only the bytes of the entry (and of a created server map) change.
#include <optional>
#include <string>
#include <string_view>

#include "clients/jsonc_tree.h"
#include "engine/result.h"

namespace ombrisk {

// Where a JSON client keeps its servers, and how its entries look.
struct JsonLayout {
  std::string_view map_key;  // the root object's property holding the server map
  bool stdio_type = false;   // entries begin with "type": "stdio"
};

// The text as the client reads it: a blank text stands for an empty object.
std::string_view effective_json_text(std::string_view text);

// The parse fault as the user sees it, naming `path`.
Result<jsonc::Tree> parse_json_config(std::string_view text, std::string_view path);

// The new text, or none when nothing is to be written (removing an entry that is not there).
// `path` only names the file in messages. With `add`, an existing entry's value is replaced
// whole; without, every entry of this program's name in the server map goes.
Result<std::optional<std::string>> edit_json_config(std::string_view text, std::string_view path,
                                                    const JsonLayout& layout,
                                                    std::string_view program, bool add);

// The command of this program's entry, when the text holds one as a string.
std::optional<std::string> json_config_command(std::string_view text, std::string_view map_key);

}  // namespace ombrisk
