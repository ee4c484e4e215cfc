#include "app/reply.h"

#include <atomic>

namespace ombrisk {

// Shared by every copy of a Responder. The atomic flag lets the first send win across threads, and
// the destructor answers a call nobody answered.
struct Responder::Slot {
  ReplyFn fn;
  std::atomic<bool> answered{false};

  explicit Slot(ReplyFn f) : fn(std::move(f)) {}
  ~Slot() {
    if (!answered.exchange(true)) fn(ReplyError{"The command ended without a reply."});
  }
};

Responder::Responder(ReplyFn fn) : slot_(std::make_shared<Slot>(std::move(fn))) {}

void Responder::send(Reply reply) const {
  if (!slot_->answered.exchange(true)) slot_->fn(std::move(reply));
}

}  // namespace ombrisk
