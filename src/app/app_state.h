#pragma once
// The state shared by the commands of the window process: one value for the whole process.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/cancel.h"
#include "engine/compress.h"
#include "engine/image.h"
#include "engine/load/load.h"

namespace ombrisk {

// One finished encode, kept without any DPI chunk.
struct CachedRender {
  std::shared_ptr<const Bytes> bytes;
  RenderStats stats;
};

inline constexpr std::size_t kRenderCacheLimit = 48;

// The open image. Everything but the cache is fixed once stored; bytes and pixels are shared so a
// command can keep working on them after the lock is released or the document replaced.
struct Document {
  std::uint64_t id = 0;
  std::string format;
  std::optional<Dpi> dpi;
  bool web_displayable = false;
  std::shared_ptr<const Bytes> bytes;
  std::shared_ptr<const Image> image;
  std::unordered_map<std::string, CachedRender> render_cache;  // keyed by settings label
  std::deque<std::string> cache_order;                         // labels, oldest insertion first
};

// No code path holds two of these locks at once.
struct AppState {
  std::shared_ptr<GenerationCounter> render_generation = std::make_shared<GenerationCounter>(0);

  std::mutex document_mutex;
  std::optional<Document> document;

  std::atomic<std::uint64_t> next_doc_id{0};

  std::mutex pending_open_mutex;
  std::optional<std::filesystem::path> pending_open;

  std::atomic<bool> update_ready{false};

  // Whoever shows the main window first (its page, or the shell's delayed fallback) swaps this to
  // true; only the one that found it false shows the window.
  std::atomic<bool> main_window_shown{false};
};

}  // namespace ombrisk
