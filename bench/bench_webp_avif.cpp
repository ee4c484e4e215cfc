// Times the pixel methods and the WebP and AVIF writers on PNG files, and optionally writes the
// encoded files so that bench/webp_avif.sh can compare them with cwebp and avifenc.
// Usage: bench_webp_avif [--out DIR] [--runs N] [--only methods|webp|avif] file.png...
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/methods/blurize.h"
#include "engine/methods/lossy.h"
#include "engine/methods/posterize.h"
#include "engine/save/avif.h"
#include "engine/save/webp.h"

using namespace ombrisk;
namespace fs = std::filesystem;

namespace {

// Uses libpng's simplified API. Setting the RGBA format after begin_read makes libpng convert any
// depth or colour type to 8-bit RGBA; PNG_IMAGE_SIZE sizes the buffer, and stride 0 asks for
// tightly packed rows.
bool read_png(const std::string& path, Image& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// Returns the fastest of the runs; main keeps runs at 1 or more, so the 1e300 start is always
// replaced.
double best_ms(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

const char* name(Compression c) {
  return c == Compression::Fast ? "fast" : c == Compression::Better ? "better" : "best";
}

// An empty folder means --out was not given, and nothing is written.
void save(const fs::path& dir, const std::string& file, const Bytes& bytes) {
  if (dir.empty()) return;
  std::ofstream(dir / file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out_dir;
  int runs = 3;
  std::string only;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Unknown options, and options that take a value but have none after them, are taken as file
    // names.
    if (arg == "--out" && i + 1 < argc)
      out_dir = argv[++i];
    else if (arg == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--only" && i + 1 < argc)
      only = argv[++i];
    else
      files.push_back(arg);
  }
  if (!out_dir.empty()) fs::create_directories(out_dir);
  // Header row, so the tab-separated output can be read as a table.
  std::printf("file\tcase\tbytes\tms\n");

  for (const auto& file : files) {
    Image img;
    if (!read_png(file, img)) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      // One unreadable file ends the whole run with status 1, and any later files are not
      // processed.
      return 1;
    }
    const std::string stem = fs::path(file).stem().string();
    const auto w = img.width, h = img.height;
    // Rows show the file stem rather than the full path.
    auto row = [&](const std::string& what, std::size_t bytes, double ms) {
      std::printf("%s\t%s\t%zu\t%.1f\n", stem.c_str(), what.c_str(), bytes, ms);
      std::fflush(stdout);
    };

    if (only.empty() || only == "methods") {
      Pixels out;
      // What every method pays for its fresh output buffer alone.
      row("allocate-output", 0, best_ms(runs, [&] { out = Pixels(img.rgba.size()); }));
      row("posterize-16", 0, best_ms(runs, [&] {
            out = posterize_pixels({img.rgba, w, h}, 16, false, 1);
          }));
      row("posterize-16-dither", 0, best_ms(runs, [&] {
            out = posterize_pixels({img.rgba, w, h}, 16, true, 1);
          }));
      row("selective-blur-16", 0, best_ms(runs, [&] {
            out = selective_blur({img.rgba, w, h}, 16);
          }));
      row("paeth-4", 0, best_ms(runs, [&] { out = paeth_quantize({img.rgba, w, h}, 4); }));
    }
    // For each preset: WebP lossless, WebP lossy at quality 80, then AVIF at quality 80, each
    // limited by --only.
    for (Compression c : {Compression::Fast, Compression::Better, Compression::Best}) {
      if (only.empty() || only == "webp") {
        for (bool lossless : {true, false}) {
          // A placeholder failure that each run overwrites, so r holds the result of the last run.
          Result<Bytes> r = fail("");
          const double ms = best_ms(runs, [&] {
            r = encode_webp({img.rgba, w, h}, lossless, 80, c);
          });
          if (!r) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), r.error().c_str());
            return 1;
          }
          const std::string what = std::string(lossless ? "webp-lossless-" : "webp-q80-") + name(c);
          row(what, r->size(), ms);
          save(out_dir, stem + "." + what + ".webp", *r);
        }
      }
      if (only.empty() || only == "avif") {
        Settings s;
        s.format = Format::Avif;
        s.quality = 80;
        s.compression = c;
        // A placeholder error that the first encode replaces.
        Result<Bytes, EncodeError> r = Err{EncodeError::superseded()};
        // The Best AVIF preset is timed once, whatever --runs says.
        const double ms = best_ms(c == Compression::Best ? 1 : runs, [&] {
          r = encode_avif({img.rgba, w, h}, s, Cancel{});
        });
        if (!r) {
          // An AVIF failure ends the run with status 1, like a WebP failure.
          std::fprintf(stderr, "%s: %s\n", file.c_str(), r.error().message.c_str());
          return 1;
        }
        const std::string what = std::string("avif-q80-") + name(c);
        row(what, r->size(), ms);
        save(out_dir, stem + "." + what + ".avif", *r);
      }
    }
  }
  return 0;
}
