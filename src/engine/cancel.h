#pragma once
// The one cancellation token of the engine. A render holds a ticket from the shared generation;
// every newer render, open and close advances the generation, and the stale work gives up at its
// next checkpoint. Saving and the MCP tool use a token that is never cancelled.
#include <atomic>
#include <cstdint>
#include <memory>

namespace ombrisk {

using GenerationCounter = std::atomic<std::uint64_t>;

class Cancel {
 public:
  // Never cancelled.
  Cancel() = default;
  // Cancelled once `generation` no longer holds `ticket`.
  Cancel(std::shared_ptr<const GenerationCounter> generation, std::uint64_t ticket)
      : generation_(std::move(generation)), ticket_(ticket) {}

  bool cancelled() const {
    return generation_ && generation_->load(std::memory_order_relaxed) != ticket_;
  }

 private:
  std::shared_ptr<const GenerationCounter> generation_;
  std::uint64_t ticket_ = 0;
};

}  // namespace ombrisk
