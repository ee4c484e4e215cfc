/*
 * Decodes each command's JSON arguments object into a typed record, using the shell's error texts.
 * A decoder builds one ArgReader over the object and calls its typed getters in the command's key
 * order. Each getter finds its key through find, where the last duplicate wins. The first failure
 * is kept in error_, and after that every getter returns a default without looking anything up.
 * The decoder checks ok() once at the end, so the reply names only the first missing or malformed
 * key. Every error text comes from invalid_arg_error, which missing_arg_error also uses.
 */
#include "app/args.h"

#include "platform/outside_path.h"

namespace ombrisk {
namespace {

// Names the JSON type that was found, for "expected X, found Y" texts. The integer cases follow
// parsed text, where non-negative numbers are unsigned and negative ones are signed.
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
  // Example: parsed 5 is unsigned and gives true; -1 is signed, reads as -1 and gives false; 2.0
  // is a float and gives false.
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// Reads one command's keys in order, keeping the first failure.
class ArgReader {
 public:
  // args_ is held by reference, so the Json object must outlive the reader.
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  bool ok() const { return !error_; }
  // Only meaningful when ok() is false, because it dereferences error_.
  Err<std::string> error() const { return fail(*error_); }

  std::uint64_t u64(std::string_view key) {
    const Json* v = required(key);
    // A missing key or an earlier failure gives 0; the decoder discards it after checking ok().
    if (!v) return 0;
    if (!is_non_negative_integer(*v)) {
      wrong(key, *v, "a non-negative integer");
      return 0;
    }
    // A signed value already known to be non-negative converts to uint64 unchanged.
    return v->get<std::uint64_t>();
  }

  std::optional<std::uint64_t> optional_u64(std::string_view key) {
    const Json* v = optional(key);
    // An absent or null key gives nullopt and records no error; only a present value of the wrong
    // type fails.
    if (!v) return std::nullopt;
    if (!is_non_negative_integer(*v)) {
      wrong(key, *v, "a non-negative integer or null");
      return std::nullopt;
    }
    return v->get<std::uint64_t>();
  }

  std::string text(std::string_view key) {
    const Json* v = required(key);
    if (!v) return {};
    if (!v->is_string()) {
      wrong(key, *v, "a string");
      return {};
    }
    return v->get<std::string>();
  }

  std::string path(std::string_view key) {
    std::string t = text(key);
    // The NUL check runs only when text succeeded. The string is returned even when refused, but
    // the decoder drops it after ok() fails.
    if (!error_ && !path_from_outside(t))
      error_ = invalid_arg_error(command_, key, "a path " + std::string(kPathHoldsNul));
    return t;
  }

  bool boolean(std::string_view key) {
    const Json* v = required(key);
    if (!v) return false;
    if (!v->is_boolean()) {
      wrong(key, *v, "a boolean");
      return false;
    }
    return v->get<bool>();
  }

  Json any(std::string_view key) {
    const Json* v = required(key);
    // Any type, null included, is accepted and copied; only a missing key fails.
    return v ? *v : Json();
  }

  // A record read by its own reader, whose error is named under the key.
  template <class Reader>
  auto record(std::string_view key, Reader read) -> std::decay_t<decltype(*read(Json()))> {
    const Json* v = required(key);
    if (!v) return {};
    // The reader's own error text becomes the reason, giving for example "invalid args `context`
    // for command `show_support`: " followed by that text.
    auto out = read(*v);
    if (!out) {
      error_ = invalid_arg_error(command_, key, out.error());
      return {};
    }
    return std::move(*out);
  }

  Settings settings(std::string_view key) {
    const Json* v = required(key);
    // Settings must be present, and a null value goes to deserialize_settings like any other.
    return v ? read_settings(key, *v) : Settings{};
  }

  std::optional<Settings> optional_settings(std::string_view key) {
    const Json* v = optional(key);
    if (!v) return std::nullopt;
    // Unlike settings, a null value here means "no settings" rather than a decode attempt.
    return read_settings(key, *v);
  }

 private:
  // A key the shell's parser kept twice counts with its last value, as JSON readers usually do.
  const Json* find(std::string_view key) const {
    // When args is not an object, every key counts as missing, so the first required key is
    // reported.
    if (!args_.is_object()) return nullptr;
    const auto& members = args_.get_ref<const Json::object_t&>();
    // Scans from the end, so for {"docId":1,"docId":2} the result points at 2.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
      if (it->first == key) return &it->second;
    }
    return nullptr;
  }

  const Json* required(std::string_view key) {
    // After the first failure this returns nullptr without touching error_, so later getters
    // cannot overwrite the first message.
    if (error_) return nullptr;
    const Json* v = find(key);
    if (!v) error_ = missing_arg_error(command_, key);
    return v;
  }

  const Json* optional(std::string_view key) {
    if (error_) return nullptr;
    const Json* v = find(key);
    // A key that is present but null is treated as absent.
    return v && !v->is_null() ? v : nullptr;
  }

  void wrong(std::string_view key, const Json& v, std::string_view expected) {
    // Only reached when required or optional returned a value, so error_ is still empty here.
    error_ = invalid_arg_error(
        command_, key,
        "expected " + std::string(expected) + ", found " + std::string(type_name(v)));
  }

  Settings read_settings(std::string_view key, const Json& v) {
    auto settings = deserialize_settings(v);
    if (!settings) {
      error_ = invalid_arg_error(command_, key, settings.error());
      return {};
    }
    return std::move(*settings);
  }

  std::string_view command_;
  const Json& args_;
  std::optional<std::string> error_;
};

}  // namespace

std::string command_not_found_error(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string missing_arg_error(std::string_view command, std::string_view key) {
  return invalid_arg_error(command, key, "missing required key " + std::string(key));
}

std::string invalid_arg_error(std::string_view command, std::string_view key,
                              std::string_view reason) {
  // Example: key docId and command render give "invalid args `docId` for command `render`: "
  // followed by the reason.
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

Result<OpenImageArgs> decode_open_image(const Json& args) {
  ArgReader r("open_image", args);
  // The getter runs inside the aggregate initialiser, and ok() is checked afterwards.
  OpenImageArgs out{r.path("path")};
  if (!r.ok()) return r.error();
  return out;
}

Result<RenderArgs> decode_render(const Json& args) {
  ArgReader r("render", args);
  RenderArgs out;
  out.doc_id = r.u64("docId");
  // When docId already failed, this returns default settings without a lookup, and the reply names
  // docId.
  out.settings = r.settings("settings");
  if (!r.ok()) return r.error();
  return out;
}

Result<OriginalImageArgs> decode_original_image(const Json& args) {
  ArgReader r("original_image", args);
  OriginalImageArgs out;
  out.doc_id = r.u64("docId");
  out.settings = r.optional_settings("settings");
  if (!r.ok()) return r.error();
  return out;
}

Result<SaveImageArgs> decode_save_image(const Json& args) {
  ArgReader r("save_image", args);
  SaveImageArgs out;
  out.doc_id = r.u64("docId");
  out.settings = r.settings("settings");
  // The order of reads decides which failure is reported: with both settings and path bad, the
  // error names settings.
  out.path = r.path("path");
  out.image_optim = r.boolean("imageOptim");
  if (!r.ok()) return r.error();
  return out;
}

Result<CountColorsArgs> decode_count_colors(const Json& args) {
  ArgReader r("count_colors", args);
  CountColorsArgs out{r.u64("docId")};
  if (!r.ok()) return r.error();
  return out;
}

Result<SavePreferencesArgs> decode_save_preferences(const Json& args) {
  ArgReader r("save_preferences", args);
  SavePreferencesArgs out{r.any("preferences")};
  if (!r.ok()) return r.error();
  return out;
}

Result<SetUpdateReadyArgs> decode_set_update_ready(const Json& args) {
  ArgReader r("set_update_ready", args);
  SetUpdateReadyArgs out{r.boolean("ready")};
  if (!r.ok()) return r.error();
  return out;
}

Result<McpLogArgs> decode_mcp_log(const Json& args) {
  ArgReader r("mcp_log", args);
  // A null or absent limit decodes successfully as nullopt.
  McpLogArgs out{r.optional_u64("limit")};
  if (!r.ok()) return r.error();
  return out;
}

Result<McpSetArgs> decode_mcp_set(const Json& args) {
  ArgReader r("mcp_set", args);
  McpSetArgs out;
  out.id = r.text("id");
  out.add = r.boolean("add");
  if (!r.ok()) return r.error();
  return out;
}

Result<FetchChangelogArgs> decode_fetch_changelog(const Json& args) {
  ArgReader r("fetch_changelog", args);
  FetchChangelogArgs out{r.text("version")};
  if (!r.ok()) return r.error();
  return out;
}

Result<ShowSupportArgs> decode_show_support(const Json& args) {
  ArgReader r("show_support", args);
  // The record's type is whatever deserialize_context yields when dereferenced.
  ShowSupportArgs out{r.record("context", deserialize_context)};
  if (!r.ok()) return r.error();
  return out;
}

Result<SendSupportArgs> decode_send_support(const Json& args) {
  ArgReader r("send_support", args);
  SendSupportArgs out{r.record("request", deserialize_request)};
  if (!r.ok()) return r.error();
  return out;
}

}  // namespace ombrisk
