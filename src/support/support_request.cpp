/*
 * Turns JSON command arguments into Context, Screenshot and Request values through one
 * table-driven reader. Each deserialize function lists its fields with a required flag and a
 * closure that writes straight into a local struct. read_record walks the JSON by key or by
 * position, calls those closures, and stops at the first error text. That text is wrapped by fail;
 * when every field reads, the filled struct is returned.
 */
#include "support/support_request.h"

#include <functional>
#include <span>
#include <string_view>

#include "engine/json_phrases.h"

namespace ombrisk {
namespace {

using Json = nlohmann::ordered_json;
using Error = std::optional<std::string>;  // empty when the value was read

// One expected field: its key, whether leaving it out is an error, and a reader that stores into
// its captured target and returns an error text or nothing.
struct Field {
  std::string_view name;
  bool required;
  std::function<Error(const Json&)> read;
};

// A record as an object of named fields or an array of its values in field order.
Error read_record(const Json& value, std::string_view type, std::span<const Field> fields) {
  if (value.is_object()) {
    // The object here can hold a key twice, as the call-args test shows, so seen refuses the
    // second one instead of letting it overwrite the first.
    std::vector<bool> seen(fields.size());
    for (const auto& [key, v] : value.get_ref<const Json::object_t&>()) {
      std::size_t i = 0;
      while (i < fields.size() && fields[i].name != key) ++i;
      // Unknown keys are skipped without error.
      if (i == fields.size()) continue;
      if (seen[i]) return "duplicate field `" + key + "`";
      seen[i] = true;
      if (auto e = fields[i].read(v)) return e;
    }
    // After the loop, the first required field not seen, in field order, is reported; an optional
    // field such as docId keeps its default.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!seen[i] && fields[i].required)
        return "missing field `" + std::string(fields[i].name) + "`";
    return std::nullopt;
  }
  if (value.is_array()) {
    const std::size_t n = value.size();
    // In array form each field reads the element at its own index, e.g. [name, email, message,
    // screenshots, details, image] for Request. A short array fails at the first missing index,
    // and extra elements are refused only after every field has read, so four elements for Context
    // give "invalid length 4, expected fewer elements in array".
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= n)
        return "invalid length " + std::to_string(n) + ", expected struct " + std::string(type) +
               " with " + std::to_string(fields.size()) + " elements";
      if (auto e = fields[i].read(value[i])) return e;
    }
    if (n > fields.size())
      return "invalid length " + std::to_string(n) + ", expected fewer elements in array";
    return std::nullopt;
  }
  return invalid_type(value, "struct " + std::string(type));
}

auto text_into(std::string& out) {
  return [&out](const Json& v) -> Error {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get<std::string>();
    return std::nullopt;
  };
}

auto bool_into(bool& out) {
  return [&out](const Json& v) -> Error {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return std::nullopt;
  };
}

// Null or a non-negative whole number.
auto optional_u64_into(std::optional<std::uint64_t>& out) {
  return [&out](const Json& v) -> Error {
    if (v.is_null()) {
      out.reset();
    } else if (v.is_number_unsigned()) {
      out = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
      const auto n = v.get<std::int64_t>();
      if (n < 0) return "invalid value: integer `" + std::to_string(n) + "`, expected u64";
      out = static_cast<std::uint64_t>(n);
    } else {
      return invalid_type(v, "u64");
    }
    return std::nullopt;
  };
}

auto screenshots_into(std::vector<Screenshot>& out) {
  return [&out](const Json& v) -> Error {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    // Each element is read as a Screenshot record, and the first bad one ends the read with that
    // record's error.
    out.clear();
    for (const auto& item : v) {
      auto shot = deserialize_screenshot(item);
      if (!shot) return shot.error();
      out.push_back(std::move(*shot));
    }
    return std::nullopt;
  };
}

}  // namespace

Result<Context> deserialize_context(const Json& value) {
  Context c;
  // The readers capture c by reference, so read_record fills c in place; the table must not
  // outlive this call.
  const Field fields[] = {{"diagnostics", true, text_into(c.diagnostics)},
                          {"docId", false, optional_u64_into(c.doc_id)}};
  if (auto e = read_record(value, "Context", fields)) return fail(std::move(*e));
  return c;
}

Result<Screenshot> deserialize_screenshot(const Json& value) {
  Screenshot s;
  const Field fields[] = {{"name", true, text_into(s.name)},
                          {"type", true, text_into(s.type)},
                          {"data", true, text_into(s.data)}};
  if (auto e = read_record(value, "Screenshot", fields)) return fail(std::move(*e));
  return s;
}

Result<Request> deserialize_request(const Json& value) {
  Request r;
  const Field fields[] = {{"name", true, text_into(r.name)},
                          {"email", true, text_into(r.email)},
                          {"message", true, text_into(r.message)},
                          {"screenshots", true, screenshots_into(r.screenshots)},
                          {"details", true, bool_into(r.details)},
                          {"image", true, bool_into(r.image)}};
  if (auto e = read_record(value, "Request", fields)) return fail(std::move(*e));
  return r;
}

}  // namespace ombrisk
