#pragma once
// The one reply every command call gets: JSON, raw bytes, or an error text.
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/json.h"
#include "engine/image.h"

namespace ombrisk {

struct ReplyError {
  std::string text;
  friend bool operator==(const ReplyError&, const ReplyError&) = default;
};

using Reply = std::variant<Json, Bytes, ReplyError>;
using ReplyFn = std::function<void(Reply)>;

// Answers a call exactly once: later answers are dropped, and a call that is never answered
// (its task thrown away) gets an error when the last copy goes.
class Responder {
 public:
  explicit Responder(ReplyFn fn);

  void send(Reply reply) const;
  void json(Json value) const { send(std::move(value)); }
  void bytes(Bytes value) const { send(std::move(value)); }
  void error(std::string text) const { send(ReplyError{std::move(text)}); }

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

}  // namespace ombrisk
