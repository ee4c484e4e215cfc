// Presets and the optimiser's flow: reduce, try filters in parallel, recompress the winners.
#include "engine/png/optimizer.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <thread>

#include "engine/png/chunks.h"
#include "engine/png/deflate.h"
#include "engine/png/reduce.h"
#include "engine/png/trials.h"

namespace ombrisk::png {
namespace {

using enum FilterStrategy;

// What each effort level tries. Trials are measured with a quick deflate; the `finalists`
// smallest are deflated again at `final_level` and the smallest of those is kept (Zopfli, when
// asked for, then runs on that one alone).
struct PresetPlan {
  ReductionPlan reductions;
  std::vector<FilterStrategy> byte_filters;   // 8-bit grey, grey+alpha, RGB, RGBA
  std::vector<FilterStrategy> index_filters;  // palettes and sub-byte grey
  int level = 1;
  int final_level = 0;  // 0: keep the measuring stream
  std::size_t finalists = 1;
  // Streams of kLargeStream bytes or more: trials at `level` only, final level at most 10.
  bool spare_large = false;
};

// Past this, libdeflate's slowest levels take seconds on one thread for little gain.
constexpr std::size_t kLargeStream = 4 * 1024 * 1024;

PresetPlan preset_plan(int preset) {
  using enum PaletteOrder;
  const std::vector<FilterStrategy> some = {None, MinSum};
  const std::vector<FilterStrategy> heuristics = {None, MinSum, Entropy, Bigrams};
  const std::vector<FilterStrategy> all = {None, Sub, Up, Average, Paeth, MinSum, Entropy, Bigrams};
  std::vector<FilterStrategy> all_brute = all;
  all_brute.push_back(Brute);
  const ReductionPlan one_order = {.try_both = false, .orders = {Popularity}};
  const ReductionPlan two_orders = {.try_both = true, .orders = {Popularity, Luminance}};
  const ReductionPlan all_orders = {.try_both = true, .orders = {Popularity, Luminance, Original}};
  // clang-format off
  switch (std::clamp(preset, 0, 6)) {
    //               reductions  byte filters index filters level final finalists
    case 0:  return {one_order,  {MinSum},    {None},       1,    0,    1};
    case 1:  return {one_order,  some,        some,         1,    10,   1,   true};
    case 2:  return {two_orders, heuristics,  heuristics,   1,    12,   1};
    case 3:  return {all_orders, all,         all,          1,    12,   1};
    case 4:  return {all_orders, all_brute,   all_brute,    1,    12,   2};
    case 5:  return {all_orders, all_brute,   all_brute,    1,    12,   3};
    default: return {all_orders, all_brute,   all_brute,    6,    12,   3};
  }
  // clang-format on
}

// The last deflate costs in proportion to the bytes it reads, so wide pixels get a little less
// effort: about the same time per pixel whatever the colour type.
int final_level(const PresetPlan& plan, const Encoding& e, std::size_t stream_size) {
  const unsigned bpp = e.filter_bpp();
  const int level = plan.final_level - (bpp >= 3 ? 2 : bpp == 2 ? 1 : 0);
  return plan.spare_large && stream_size >= kLargeStream ? std::min(level, 10) : level;
}

std::optional<std::string> check(const RawImage& img) {
  if (img.width == 0 || img.height == 0) return "image has no pixels";
  if (img.width > 0x7fffffffu || img.height > 0x7fffffffu) return "image is too large";
  const std::uint64_t per_pixel = img.color == RawColor::Rgba ? 4 : 1;
  const std::uint64_t pixels = std::uint64_t{img.width} * img.height;
  if (pixels > std::numeric_limits<std::size_t>::max() / 8) return "image is too large";
  if (img.data.size() != pixels * per_pixel) {
    return "pixel data is " + std::to_string(img.data.size()) + " bytes, expected " +
           std::to_string(pixels * per_pixel);
  }
  if (img.color == RawColor::Indexed) {
    if (img.palette.empty()) return "palette is empty";
    if (img.palette.size() > 256) return "palette has more than 256 entries";
    const std::uint8_t top = *std::max_element(img.data.begin(), img.data.end());
    if (top >= img.palette.size()) {
      return "index " + std::to_string(top) + " is outside the palette of " +
             std::to_string(img.palette.size()) + " entries";
    }
  }
  return std::nullopt;
}

// Small images are done before extra threads would have started.
unsigned thread_count(const OptimizerOptions& o, const RawImage& raw) {
  constexpr std::size_t kBytesPerThread = 256 * 1024;
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t by_size = 1 + raw.data.size() / kBytesPerThread;
  return static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>({o.max_threads, hw, by_size})));
}

Bytes optimize_checked(RawImage raw, const OptimizerOptions& options) {
  const PresetPlan plan = preset_plan(options.preset);
  const unsigned threads = thread_count(options, raw);
  std::vector<Encoding> encodings;
  {
    const SourceImage source = make_source(std::move(raw), options.optimize_alpha);
    encodings = reduced_encodings(source, plan.reductions, options.optimize_alpha);
  }
  std::vector<Trial> trials;
  for (std::size_t e = 0; e < encodings.size(); ++e) {
    const bool whole_bytes = encodings[e].color_type != kIndexed && encodings[e].bit_depth == 8;
    // Index data is a quarter of RGBA's, and a quick deflate misjudges its filters, so it
    // is measured with more effort; on large images the extra effort costs more than it tells.
    const bool large = plan.spare_large && encodings[e].rows.size() >= kLargeStream;
    const int level = whole_bytes || large ? plan.level : std::min(12, plan.level + 5);
    for (FilterStrategy f : whole_bytes ? plan.byte_filters : plan.index_filters) {
      trials.push_back({e, f, level});
    }
  }
  const unsigned all_threads =
      options.max_threads <= 1 ? 1u : std::max(1u, std::thread::hardware_concurrency());
  // With fewer trials than cores, each trial filters a large image on the cores left over.
  const auto filter_threads =
      static_cast<unsigned>(std::max<std::size_t>(1, all_threads / trials.size()));
  std::vector<Finalist> finalists = run_trials(encodings, trials,
                                               {.brute_level = 1,
                                                .keep = plan.finalists,
                                                .threads = threads,
                                                .filter_threads = filter_threads});

  // The finalists carry their own filtered rows; the unfiltered ones are no longer needed.
  for (Encoding& e : encodings) Bytes().swap(e.rows);

  // Deflate the finalists again with more effort, each in pieces spread over every core; each
  // keeps its measuring stream when that happens to be smaller.
  if (plan.final_level > 0) {
    for (Finalist& f : finalists) {
      const Encoding& e = encodings[trials[f.trial].encoding];
      const int level = final_level(plan, e, f.filtered.size());
      if (auto z = zlib_libdeflate_pieces(level, f.filtered, f.zlib.size() - 1, all_threads)) {
        f.zlib = std::move(*z);
      }
      f.file_size = f.zlib.size() + png_overhead(e);
    }
  }
  auto smaller = [](const Finalist& a, const Finalist& b) {
    return a.file_size != b.file_size ? a.file_size < b.file_size : a.trial < b.trial;
  };
  Finalist& best = *std::min_element(finalists.begin(), finalists.end(), smaller);
  if (options.zopfli) {
    // Zopfli dominates the time, so its parts go to every core unless one thread was asked for.
    Bytes z = zlib_zopfli(best.filtered, *options.zopfli, all_threads);
    if (z.size() < best.zlib.size()) best.zlib = std::move(z);
  }
  return write_png(encodings[trials[best.trial].encoding], best.zlib);
}

}  // namespace

Result<RawImage> make_raw_image(std::uint32_t width, std::uint32_t height, RawColor color,
                                std::vector<Rgba> palette, Bytes data) {
  RawImage img{width, height, color, std::move(palette), std::move(data)};
  if (auto error = check(img)) return fail(*error);
  return img;
}

Result<Bytes> optimize(RawImage image, const OptimizerOptions& options) {
  if (auto error = check(image)) return fail(*error);
  try {
    return optimize_checked(std::move(image), options);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace ombrisk::png
