/*
 * Turns clients' desktop-entry icons into PNG data URLs. collect_client_icons walks the (id,
 * entry) pairs that collect_mcp_info last stored. It reuses a cached URL while the entry's
 * modification time is unchanged. Otherwise it extracts pixels on a short-lived thread, fits and
 * encodes them, and caches the outcome, an absent URL included, under one process-wide mutex.
 */
#include "clients/client_icons.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "clients/client_status.h"
#include "clients/file_access.h"
#include "engine/load/load.h"
#include "engine/save/png.h"
#include "engine/transform/resample.h"
#include "platform/desktop_entries.h"
#include "platform/svg_render.h"
#include "support/base64.h"

namespace ombrisk::clients {
namespace {

constexpr std::uint32_t kIconSize = 64;

// Modification time in nanoseconds; none when the file cannot be asked.
using Stamp = std::optional<std::int64_t>;

Stamp modified(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Seconds and nanoseconds are combined, so an edit within the same second still changes the
  // stamp.
  return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

struct IconCache {
  std::mutex lock;
  // Entry file to (stamp, URL); an absent URL records a failed extraction, which is not retried
  // until the stamp changes.
  std::map<fs::path, std::pair<Stamp, std::optional<std::string>>> entries;
};

IconCache& icon_cache() {
  static IconCache cache;
  return cache;
}

// Its own thread, as an icon source may block; joined at once.
std::optional<IconPixels> extract_on_thread(const fs::path& entry) {
  std::optional<IconPixels> result;
  // The lambda captures result by reference, which the join keeps valid. Exceptions are caught on
  // the worker, since one escaping a thread's function ends the program.
  std::thread worker([&] {
    try {
      result = file_icon_rgba(entry);
    } catch (...) {
      result.reset();
    }
  });
  worker.join();
  return result;
}

}  // namespace

std::optional<IconPixels> file_icon_rgba(const fs::path& entry) {
  const auto icon = desktop_entry_icon(entry);
  if (!icon) return std::nullopt;
  const auto home = home_folder();
  // Looks for the named icon at about 64 pixels in the user's and the XDG data folders.
  const auto file = find_icon_file(*icon, kIconSize, home, xdg_data_dirs(home));
  if (!file) return std::nullopt;
  if (file->extension() == ".svg" || file->extension() == ".svgz") {
    auto drawn = render_svg_file(*file, kIconSize);
    if (!drawn) return std::nullopt;
    return IconPixels{drawn->width, drawn->height, std::move(drawn->pixels)};
  }
  auto loaded = load_image_file(*file);
  if (!loaded) return std::nullopt;
  return IconPixels{loaded->width, loaded->height, std::move(loaded->rgba)};
}

std::optional<std::string> icon_data_url(const IconPixels& icon) {
  const std::size_t need = std::size_t{icon.width} * icon.height * 4;
  // Bytes beyond width × height × 4 are ignored; a zero side or a shorter buffer gives none.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < need) return std::nullopt;
  const std::uint32_t w = icon.width, h = icon.height;
  Image image{Pixels(icon.rgba.begin(), icon.rgba.begin() + static_cast<std::ptrdiff_t>(need)), w,
              h};
  if (w > kIconSize || h > kIconSize) {
    // The smaller ratio fits both sides: 256 × 128 scales by 0.25 to 64 × 32. Each side is then
    // clamped to between 1 and 64.
    const double scale = std::min(double(kIconSize) / w, double(kIconSize) / h);
    const auto fit = [&](std::uint32_t v) {
      return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v * scale)), 1,
                                       kIconSize);
    };
    image = Image{resample_lanczos3(image.view(), fit(w), fit(h)), fit(w), fit(h)};
  }
  auto png = encode_png_rgba(std::move(image), Compression::Fast);
  if (!png) return std::nullopt;
  return "data:image/png;base64," + base64_encode(*png);
}

Json collect_client_icons() {
  auto reply = Json::object();
  auto& cache = icon_cache();
  for (const auto& [id, entry] : icon_sources()) {
    const Stamp stamp = modified(entry);
    std::optional<std::string> url;
    bool cached = false;
    {
      std::lock_guard guard(cache.lock);
      auto it = cache.entries.find(entry);
      // A stamp of none matches a cached none, so an entry that cannot be stat'd keeps its first
      // result.
      if (it != cache.entries.end() && it->second.first == stamp) {
        url = it->second.second;
        cached = true;
      }
    }
    // The lock is not held while extracting, so two callers may extract the same entry; the later
    // store wins.
    if (!cached) {
      if (auto pixels = extract_on_thread(entry)) url = icon_data_url(*pixels);
      std::lock_guard guard(cache.lock);
      cache.entries[entry] = {stamp, url};
    }
    if (url) reply[id] = *url;
  }
  return reply;
}

}  // namespace ombrisk::clients
