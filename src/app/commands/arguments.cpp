/*
 * Implements ArgReader's getters and the shared error texts for the commands that declare their
 * own decoders. Each getter goes through required or optional, which stop once error_ is set, and
 * then through find, which lets the last duplicate key win. Type mismatches go through wrong, and
 * settings go through deserialize_settings. Both store the first failure as an invalid-args text
 * that the command then returns.
 */
#include "app/commands/arguments.h"

#include "engine/settings_json.h"
#include "platform/outside_path.h"

namespace ombrisk {
namespace {

// The integer cases follow parsed text, where non-negative numbers are unsigned and negative ones
// are signed.
std::string_view type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_unsigned:
      return "a non-negative integer";
    case Json::value_t::number_integer:
      return "a negative integer";
    case Json::value_t::number_float:
      return "a floating-point number";
    default:
      return "an unsupported value";
  }
}

// Parsed text gives non-negative integers the unsigned type; values built in code may carry them
// as signed.
bool is_non_negative_integer(const Json& v) {
  // Example: parsed 7 is unsigned and gives true; -3 reads as signed -3 and gives false.
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

}  // namespace

std::uint64_t ArgReader::u64(std::string_view key) {
  const Json* v = required(key);
  if (!v) return 0;
  if (!is_non_negative_integer(*v)) {
    wrong(key, *v, "a non-negative integer");
    return 0;
  }
  // The value has passed the sign check, so the conversion keeps it unchanged.
  return v->get<std::uint64_t>();
}

std::optional<std::uint64_t> ArgReader::optional_u64(std::string_view key) {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  if (!is_non_negative_integer(*v)) {
    wrong(key, *v, "a non-negative integer or null");
    return std::nullopt;
  }
  return v->get<std::uint64_t>();
}

std::string ArgReader::text(std::string_view key) {
  const Json* v = required(key);
  if (!v) return {};
  if (!v->is_string()) {
    wrong(key, *v, "a string");
    return {};
  }
  return v->get<std::string>();
}

std::string ArgReader::path(std::string_view key) {
  std::string t = text(key);
  // Only checked after text succeeded, so a non-string keeps its type error rather than this one.
  if (!error_ && !path_from_outside(t))
    error_ = invalid_arg_error(command_, key, "a path " + std::string(kPathHoldsNul));
  return t;
}

bool ArgReader::boolean(std::string_view key) {
  const Json* v = required(key);
  if (!v) return false;
  if (!v->is_boolean()) {
    wrong(key, *v, "a boolean");
    return false;
  }
  return v->get<bool>();
}

Json ArgReader::any(std::string_view key) {
  const Json* v = required(key);
  // Null and every other type are accepted; only absence fails.
  return v ? *v : Json();
}

Settings ArgReader::settings(std::string_view key) {
  const Json* v = required(key);
  return v ? read_settings(key, *v) : Settings{};
}

std::optional<Settings> ArgReader::optional_settings(std::string_view key) {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  return read_settings(key, *v);
}

// A key the shell's parser kept twice counts with its last value, as JSON readers usually do.
const Json* ArgReader::find(std::string_view key) const {
  // Arguments that are not an object make every key missing.
  if (!args_.is_object()) return nullptr;
  const auto& members = args_.get_ref<const Json::object_t&>();
  // Reverse scan: with {"id":"a","id":"b"} the lookup returns "b".
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

const Json* ArgReader::required(std::string_view key) {
  // Once a failure is stored, callers get nullptr and return defaults without changing the first
  // message.
  if (error_) return nullptr;
  const Json* v = find(key);
  if (!v) error_ = missing_arg_error(command_, key);
  return v;
}

const Json* ArgReader::optional(std::string_view key) {
  if (error_) return nullptr;
  const Json* v = find(key);
  // Present but null counts as absent, which the optional getters rely on.
  return v && !v->is_null() ? v : nullptr;
}

void ArgReader::wrong(std::string_view key, const Json& v, std::string_view expected) {
  // Called only when error_ is empty, because lookups return nullptr after a failure.
  error_ = invalid_arg_error(
      command_, key, "expected " + std::string(expected) + ", found " + std::string(type_name(v)));
}

Settings ArgReader::read_settings(std::string_view key, const Json& v) {
  auto settings = deserialize_settings(v);
  if (!settings) {
    // The settings decoder's text becomes the reason under this key.
    error_ = invalid_arg_error(command_, key, settings.error());
    return {};
  }
  return std::move(*settings);
}

std::string command_not_found_error(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string missing_arg_error(std::string_view command, std::string_view key) {
  return invalid_arg_error(command, key, "missing required key " + std::string(key));
}

std::string invalid_arg_error(std::string_view command, std::string_view key,
                              std::string_view reason) {
  // Example: key path and command open_image give "invalid args `path` for command `open_image`: "
  // followed by the reason.
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace ombrisk
