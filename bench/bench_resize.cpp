// Times the premultiplied Lanczos3 resize of a large RGBA image to half and to a quarter size.
//   bench_resize                         a 6000 × 4000 image made here
//   bench_resize IMAGE                   any image file the engine loads (PNG, JPEG, …)
//   bench_resize IMAGE.rgba WIDTH HEIGHT raw 8-bit RGBA, e.g. from `convert in.png rgba:IMAGE.rgba`
// Options: --repeat N (default 5), --save PREFIX (writes PREFIX-WxH.rgba of each result).
// Prints one line per target: "WxH best_ms median_ms best_ms_on_one_thread".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/load/load.h"
#include "engine/transform/resample.h"
#include "engine/transform/transform.h"

namespace {

using ombrisk::Pixels;

// Builds the test image: red rises with x, green with y, blue comes from a shift-xor pseudo-random
// sequence, and alpha depends on the distance from the centre.
Pixels make_image(std::uint32_t w, std::uint32_t h) {
  Pixels p(std::size_t{w} * h * 4);
  // A fixed starting state, so every run produces the same pixels and the timings stay comparable.
  std::uint32_t state = 2463534242u;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      auto* q = &p[(std::size_t{y} * w + x) * 4];
      // Ramp value, e.g. w = 6000 and x = 3000 give 127.
      q[0] = static_cast<std::uint8_t>(x * 255 / w);
      q[1] = static_cast<std::uint8_t>(y * 255 / h);
      q[2] = static_cast<std::uint8_t>(state >> 24);
      // Soft-edged transparent disc in the middle, so alpha matters.
      const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h;
      // r² is the squared distance from the centre in units of the image size. Alpha is 0 while r²
      // ≤ 0.05 and 255 from r² ≥ 0.1775 on; a corner has r² = 0.5, which gives 900, clamped to
      // 255.
      q[3] =
          static_cast<std::uint8_t>(std::clamp((dx * dx + dy * dy) * 2000.0 - 100.0, 0.0, 255.0));
    }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int repeat = 5;
  std::string save;
  std::vector<std::string> positional;
  // A --repeat or --save at the end without a value is kept as a positional argument.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--repeat" && i + 1 < args.size()) {
      repeat = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--save" && i + 1 < args.size()) {
      save = args[++i];
    } else {
      positional.push_back(args[i]);
    }
  }

  std::uint32_t w = 6000, h = 4000;
  Pixels image;
  // Three positionals mean raw RGBA with an explicit size; one means a file for the engine's
  // loader; none means the generated image.
  if (positional.size() == 3) {
    w = static_cast<std::uint32_t>(std::stoul(positional[1]));
    h = static_cast<std::uint32_t>(std::stoul(positional[2]));
    std::ifstream in(positional[0], std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
    // The byte count must match exactly, e.g. 6000 × 4000 needs 96,000,000 bytes.
    if (image.size() != std::size_t{w} * h * 4) {
      std::cerr << "expected " << std::size_t{w} * h * 4 << " bytes in " << positional[0] << "\n";
      return 2;
    }
  } else if (positional.size() == 1) {
    auto loaded = ombrisk::load_image_file(positional[0]);
    if (!loaded) {
      std::cerr << positional[0] << ": " << loaded.error() << "\n";
      return 2;
    }
    image = std::move(loaded->rgba);
    w = loaded->width;
    h = loaded->height;
  } else if (positional.empty()) {
    image = make_image(w, h);
  } else {
    std::cerr
        << "usage: bench_resize [IMAGE | IMAGE.rgba WIDTH HEIGHT] [--repeat N] [--save PREFIX]\n";
    return 2;
  }

  // Integer division rounds down, e.g. 6000×4000 gives 3000×2000 and then 1500×1000; an odd width
  // loses its last half pixel.
  for (std::uint32_t div : {2u, 4u}) {
    ombrisk::Settings s;
    // Only resize is set, so the other transform settings keep their defaults.
    s.resize = {{w / div, h / div}};
    std::vector<double> ms;
    ombrisk::Transformed out;
    for (int i = 0; i < repeat; ++i) {
      const auto start = std::chrono::steady_clock::now();
      out = ombrisk::transform_image({image, w, h}, s);
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      ms.push_back(took.count());
    }
    // After sorting, front() is the best time and size()/2 is the median.
    std::sort(ms.begin(), ms.end());
    double single = 1e300;
    // At most 3 single-thread runs. Each one is also compared byte for byte with the
    // transform_image result, so the threaded and single-thread paths must agree.
    for (int i = 0; i < std::min(repeat, 3); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const auto one = ombrisk::resample_lanczos3({image, w, h}, w / div, h / div, {.threads = 1});
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      single = std::min(single, took.count());
      // Any difference ends the benchmark with status 1, before its line is printed.
      if (one != out.rgba) {
        std::cerr << "the result depends on the number of threads\n";
        return 1;
      }
    }
    std::printf("%ux%u %.1f %.1f %.1f\n", out.width, out.height, ms.front(), ms[ms.size() / 2],
                single);
    if (!save.empty()) {
      // Writes the raw RGBA result as PREFIX-WxH.rgba, e.g. out-3000x2000.rgba.
      std::ofstream f(
          save + "-" + std::to_string(out.width) + "x" + std::to_string(out.height) + ".rgba",
          std::ios::binary);
      f.write(reinterpret_cast<const char*>(out.rgba.data()),
              static_cast<std::streamsize>(out.rgba.size()));
    }
  }
  return 0;
}
