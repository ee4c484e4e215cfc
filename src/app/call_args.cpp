#include "app/call_args.h"

#include <vector>

namespace ombrisk {
namespace {

// Builds the value as it is read. Objects are appended to, never looked up, so repeated keys stay.
class KeepingBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json root;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t&) { return false; }  // not in JSON text

  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(string_t& k) {
    auto& members = stack_.back()->get_ref<Json::object_t&>();
    members.push_back({std::move(k), Json()});
    pending_ = &members.back().second;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // Where the next value goes: the pending member, the end of the open array, or the root.
  Json* slot() {
    if (pending_) return std::exchange(pending_, nullptr);
    if (stack_.empty()) return &root;
    auto& items = stack_.back()->get_ref<Json::array_t&>();
    items.emplace_back();
    return &items.back();
  }
  bool put(Json v) {
    *slot() = std::move(v);
    return true;
  }
  bool open(Json container) {
    if (stack_.size() >= kMaxArgsDepth) return false;
    Json* at = slot();
    *at = std::move(container);
    // The pointer stays valid: its parent grows only after this container is closed.
    stack_.push_back(at);
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Json*> stack_;
  Json* pending_ = nullptr;
};

}  // namespace

std::optional<Json> parse_call_args(std::string_view text) {
  KeepingBuilder builder;
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, /*strict=*/true)) {
    return std::nullopt;
  }
  return std::move(builder.root);
}

}  // namespace ombrisk
