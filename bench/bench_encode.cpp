// Encodes image files with one Settings and prints, per file, the output size and the time
// taken: encode alone, and load + encode + write (what a command-line tool does).
//
//   bench_encode [--settings JSON] [--method M] [--colors N] [--speed N] [--compression C]
//                [--format F] [--lossy] [--quality Q] [--no-dither] [--dither-level X]
//                [--repeat N] [--out DIR] FILE...
//
// Output, one line per file: path, bytes, encode ms, load+encode+write ms (tab-separated,
// medians over the repeats).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compress.h"
#include "engine/load/load.h"
#include "engine/settings_json.h"
#include "platform/memory_policy.h"

namespace fs = std::filesystem;
using namespace ombrisk;

namespace {

using Clock = std::chrono::steady_clock;

// Prints the reason to stderr and exits with status 2, so any unknown option, bad value or missing
// value stops the run before a single file is loaded.
[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr, "bench_encode: %s\n", why.c_str());
  std::exit(2);
}

// Elapsed steady-clock time as fractional milliseconds, so encodes shorter than one millisecond
// still show a nonzero figure.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value so sorting leaves the caller's vector alone; for an even count it
// picks the upper middle, e.g. 4 samples give index 2.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Extension for the files written with --out; the trailing "" is reached only for a Format value
// outside the three listed cases.
const char* extension(Format f) {
  switch (f) {
    case Format::Png:
      return ".png";
    case Format::Webp:
      return ".webp";
    case Format::Avif:
      return ".avif";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  return_large_buffers_to_system();  // as the program does
  Settings s;
  int repeat = 1;
  fs::path out_dir;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Returns the word after the current option and moves i past it, so the value is not read
    // again as an input file; an option at the end of the command line goes to usage.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--settings") {
      const std::string text = next();
      // The third argument false turns off exceptions: text that is not JSON comes back as a
      // discarded value, which the next line checks.
      const Json json = Json::parse(text, nullptr, false);
      if (json.is_discarded()) usage("--settings is not JSON");
      // Replaces the whole Settings, so options given before --settings are lost, while options
      // given after it change the loaded values.
      auto read = deserialize_settings(json);
      if (!read) usage("--settings: " + read.error());
      s = *read;
    } else if (arg == "--method") {
      auto m = parse_method(next());
      if (!m) usage("unknown method");
      s.method = *m;
    } else if (arg == "--compression") {
      auto c = parse_compression(next());
      if (!c) usage("unknown compression");
      s.compression = *c;
    } else if (arg == "--format") {
      auto f = parse_format(next());
      if (!f) usage("unknown format");
      s.format = *f;
    } else if (arg == "--colors") {
      s.colors = static_cast<std::uint32_t>(std::stoul(next()));
    } else if (arg == "--speed") {
      s.speed = std::stoi(next());
    } else if (arg == "--quality") {
      // Clamped before narrowing to 8 bits, so --quality 300 becomes 255 instead of wrapping round
      // to 44.
      s.quality = static_cast<std::uint8_t>(std::clamp(std::stoi(next()), 0, 255));
    } else if (arg == "--dither-level") {
      s.dither_level = std::stof(next());
    } else if (arg == "--no-dither") {
      s.dither = false;
    } else if (arg == "--lossy") {
      s.lossy = true;
    } else if (arg == "--repeat") {
      // Values below 1 become 1, so each file that loads and encodes has at least one sample for
      // median.
      repeat = std::max(1, std::stoi(next()));
    } else if (arg == "--out") {
      out_dir = next();
    } else if (arg.starts_with("--")) {
      usage("unknown option " + std::string(arg));
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) usage("no input files");
  if (!out_dir.empty()) fs::create_directories(out_dir);

  int failures = 0;
  for (const fs::path& file : files) {
    std::vector<double> encode_ms, total_ms;
    std::uint64_t bytes = 0;
    bool ok = true;
    // Each repeat loads the file again, so the total time includes decoding every time; the first
    // failure ends the repeats for this file.
    for (int r = 0; r < repeat && ok; ++r) {
      const auto start = Clock::now();
      auto image = load_image_file(file);
      if (!image) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), image.error().c_str());
        ok = false;
        break;
      }
      const auto encode_start = Clock::now();
      auto encoded = encode_image({image->rgba, image->width, image->height}, s, Cancel{});
      // The encode time is recorded before the result is checked, but a failure sets ok to false,
      // so that sample is never printed.
      encode_ms.push_back(ms_since(encode_start));
      if (!encoded) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(),
                     encode_error_string(encoded.error()).c_str());
        ok = false;
        break;
      }
      if (!out_dir.empty()) {
        // The output file is truncated on each repeat, so it ends up holding the bytes of the last
        // repeat.
        std::ofstream out(out_dir / (file.stem().string() + extension(s.format)),
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(encoded->bytes.data()),
                  static_cast<std::streamsize>(encoded->bytes.size()));
      }
      // Taken after the optional write, so with --out the total also covers writing the file.
      total_ms.push_back(ms_since(start));
      bytes = encoded->bytes.size();
    }
    // A failed file prints no line but is counted, which makes the exit status 1.
    if (!ok) {
      ++failures;
      continue;
    }
    std::printf("%s\t%llu\t%.3f\t%.3f\n", file.c_str(), static_cast<unsigned long long>(bytes),
                median(encode_ms), median(total_ms));
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}
