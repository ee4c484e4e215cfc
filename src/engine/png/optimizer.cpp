// Presets and the optimiser's flow: reduce, try filters in parallel, recompress the winners.
#include "engine/png/optimizer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// What each effort level tries. Levels grow in palette orderings, filter strategies and deflate
// effort; `final_level` 0 keeps the measuring stream.
struct PresetPlan {
  ReductionPlan reductions;
  std::vector<FilterStrategy> byte_filters;   // 8-bit grey, grey+alpha, RGB, RGBA
  std::vector<FilterStrategy> index_filters;  // palettes and sub-byte grey
  int level = 6;
  int final_level = 0;
  std::size_t finalists = 1;
};

PresetPlan preset_plan(int preset) {
  using enum PaletteOrder;
  const std::vector<FilterStrategy> five_and_heuristics = {None,  Sub,    Up,      Average,
                                                           Paeth, MinSum, Entropy, Bigrams};
  switch (std::clamp(preset, 0, 6)) {
    case 0:
      return {{false, {Popularity}}, {MinSum}, {None}, 4, 0, 1};
    case 1:
      return {{false, {Popularity}}, {None, MinSum}, {None, MinSum}, 9, 0, 1};
    case 2:
      return {{true, {Popularity, Luminance}},
              {None, MinSum, Entropy, Bigrams},
              {None, MinSum, Bigrams},
              6,
              12,
              1};
    case 3:
      return {{true, {Popularity, Luminance, Original}},
              five_and_heuristics,
              five_and_heuristics,
              5,
              12,
              1};
    case 4: {
      auto filters = five_and_heuristics;
      filters.push_back(Brute);
      return {{true, {Popularity, Luminance, Original}}, filters, filters, 8, 12, 2};
    }
    default: {
      auto filters = five_and_heuristics;
      filters.push_back(Brute);
      const int level = preset == 5 ? 8 : 12;
      return {{true, {Popularity, Luminance, Original}}, filters, filters, level, 12, 2};
    }
  }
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

unsigned thread_count(const OptimizerOptions& o) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  return std::max(1u, std::min(o.max_threads, hw));
}

Bytes optimize_checked(const RawImage& raw, const OptimizerOptions& options) {
  const PresetPlan plan = preset_plan(options.preset);
  std::vector<Encoding> encodings;
  {
    const SourceImage source = make_source(raw, options.optimize_alpha);
    encodings = reduced_encodings(source, plan.reductions, options.optimize_alpha);
  }
  auto t0 = std::chrono::steady_clock::now();
  auto lap = [&](const char* what) {
    if (!std::getenv("PNG_TRACE")) return;
    auto t = std::chrono::steady_clock::now();
    std::fprintf(stderr, "  %s %.0f ms\n", what,
                 std::chrono::duration<double, std::milli>(t - t0).count());
    t0 = t;
  };
  lap("reduce");
  std::vector<Trial> trials;
  for (std::size_t e = 0; e < encodings.size(); ++e) {
    const bool whole_bytes = encodings[e].color_type != kIndexed && encodings[e].bit_depth == 8;
    for (FilterStrategy f : whole_bytes ? plan.byte_filters : plan.index_filters) {
      trials.push_back({e, f});
    }
  }
  const unsigned threads = thread_count(options);
  std::vector<Finalist> finalists =
      run_trials(encodings, trials, {plan.level, 1, plan.finalists, threads});

  lap("trials");
  if (std::getenv("PNG_TRACE"))
    for (auto& f : finalists)
      std::fprintf(stderr, "  finalist enc %zu ct %d filter %d size %zu\n",
                   trials[f.trial].encoding, encodings[trials[f.trial].encoding].color_type,
                   (int)trials[f.trial].filter, f.file_size);
  // Recompress the finalists with more effort; a finalist keeps its measuring stream when that
  // happens to be smaller.
  if (options.zopfli) {
    // Zopfli spreads each finalist over the threads itself.
    for (Finalist& f : finalists) {
      Bytes z = zlib_zopfli(f.filtered, *options.zopfli, threads);
      if (z.size() < f.zlib.size()) f.zlib = std::move(z);
      f.file_size = f.zlib.size() + png_overhead(encodings[trials[f.trial].encoding]);
    }
  } else if (plan.final_level > plan.level) {
    parallel_for(finalists.size(), threads, [&](std::size_t i, unsigned) {
      Finalist& f = finalists[i];
      CompressorPtr c = make_compressor(plan.final_level);
      if (auto z = zlib_libdeflate(c.get(), f.filtered, f.zlib.size() - 1)) f.zlib = *z;
      f.file_size = f.zlib.size() + png_overhead(encodings[trials[f.trial].encoding]);
    });
  }
  lap("final");
  const Finalist& best = *std::min_element(
      finalists.begin(), finalists.end(), [](const Finalist& a, const Finalist& b) {
        return a.file_size != b.file_size ? a.file_size < b.file_size : a.trial < b.trial;
      });
  return write_png(encodings[trials[best.trial].encoding], best.zlib);
}

}  // namespace

Result<RawImage> make_raw_image(std::uint32_t width, std::uint32_t height, RawColor color,
                                std::vector<Rgba> palette, Bytes data) {
  RawImage img{width, height, color, std::move(palette), std::move(data)};
  if (auto error = check(img)) return fail(*error);
  return img;
}

Result<Bytes> optimize(const RawImage& image, const OptimizerOptions& options) {
  if (auto error = check(image)) return fail(*error);
  try {
    return optimize_checked(image, options);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace ombrisk::png
