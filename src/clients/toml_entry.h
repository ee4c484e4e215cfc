#pragma once
// This program's table in the TOML configuration, edited line by line as text to text: its
// header is found, and the table is appended, replaced or cut; every other byte stays.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/result.h"

namespace ombrisk {

// The byte range of this program's table: from its header line to the next line that opens
// any table (a sub-table included), or to the end. Only the exact header is recognised.
std::optional<std::pair<std::size_t, std::size_t>> find_toml_section(std::string_view text);

// A TOML string: literal in single quotes when it can be, else basic with escapes.
std::string toml_string(std::string_view text);

// The three lines of this program's table.
std::string toml_table(std::string_view program);

// The new text, or none when nothing is to be written. Refuses, leaving the file alone, when
// the file defines this program's table in a spelling the header match cannot see, and when a
// file that was valid TOML would stop being so.
Result<std::optional<std::string>> edit_toml_config(std::string_view text, std::string_view path,
                                                    std::string_view program, bool add);

// The command of this program's table, read leniently from its first `command =` line.
std::optional<std::string> toml_config_command(std::string_view text);

// True when the text is valid TOML.
bool is_valid_toml(std::string_view text);

}  // namespace ombrisk
