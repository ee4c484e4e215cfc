// Loads every file of the benchmark corpus (bench/corpus.sh), checks format, size and alpha
// against ImageMagick's description, and times each load next to ImageMagick's own decode to
// 8-bit RGBA (`convert file[0] -depth 8 rgba:/dev/null`).
// Usage: bench_load [corpus folder, default bench/corpus]
//        OMBRISK_CONVERT names the convert program (default /usr/bin/convert, else convert).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/load/load.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One row of expected.tsv: the format name from identify, the pixel size and whether the image has
// alpha.
struct Expected {
  std::string format;
  std::uint32_t width = 0, height = 0;
  bool alpha = false;
};

// Reads tab-separated lines of path, format, width, height and alpha. Lines without the first two
// fields are skipped, and a missing file gives an empty map, which main reports. Alpha is true
// only for the exact text "True", and a repeated path keeps its last row.
std::map<std::string, Expected> read_expected(const fs::path& tsv) {
  std::map<std::string, Expected> out;
  std::ifstream in(tsv);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string path, format, alpha;
    Expected e;
    if (!std::getline(fields, path, '\t') || !std::getline(fields, format, '\t')) continue;
    // Stream extraction skips any whitespace, tabs included, so the three numeric and text fields
    // after the format read correctly.
    fields >> e.width >> e.height >> alpha;
    // rfind starting at position 0 can only match at the start of the string, which makes this a
    // prefix test.
    if (format.rfind("BMP", 0) == 0) format = "BMP";  // BMP2, BMP3
    e.format = format;
    e.alpha = alpha == "True";
    out[path] = e;
  }
  return out;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of several runs: at least 3, more for quick files, within about half a second.
template <class F>
double best_time(F&& run) {
  // With the limits below, a 0.1 s load runs 5 times (the total reaches 0.5 s after the fifth
  // run), a 10 ms load reaches the cap of 20 runs, and a 1 s load runs 3 times. A single failed
  // run makes the result -1.
  double best = 1e9, total = 0;
  for (int i = 0; i < 20 && (i < 3 || total < 0.5); ++i) {
    const auto start = Clock::now();
    if (!run()) return -1;
    const double t = seconds_since(start);
    best = std::min(best, t);
    total += t;
  }
  return best;
}

// Wraps the text in single quotes and turns each ' into '\'' (close, escaped quote, reopen), so
// paths with spaces or quotes reach the shell as a single word.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Sums for one format. convert_failed records that at least one convert run failed, so that file's
// time is missing from convert's sum.
struct Totals {
  int files = 0;
  double megapixels = 0, ours = 0, convert = 0;
  bool convert_failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? argv[1] : "bench/corpus";
  const auto expected = read_expected(root / "expected.tsv");
  if (expected.empty()) {
    std::fprintf(stderr, "No %s: run bench/corpus.sh first\n", (root / "expected.tsv").c_str());
    return 1;
  }
  std::string convert = "convert";
  // OMBRISK_CONVERT takes precedence, then /usr/bin/convert if it exists, else a bare "convert"
  // that the shell looks up on PATH.
  if (const char* env = std::getenv("OMBRISK_CONVERT"))
    convert = env;
  else if (fs::exists("/usr/bin/convert"))
    convert = "/usr/bin/convert";

  std::vector<fs::path> files;
  // The walk includes subfolders and skips every file named expected.tsv at any depth.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename() != "expected.tsv")
      files.push_back(entry.path());
  // Sorted so the rows come out in the same order on every run, whatever order the directory walk
  // returns.
  std::sort(files.begin(), files.end());

  std::map<std::string, Totals> by_format;
  int mismatches = 0;
  std::printf("%-48s %-5s %11s %5s %10s %10s\n", "file", "fmt", "size", "alpha", "ours ms",
              "convert ms");
  for (const auto& file : files) {
    const std::string rel = fs::relative(file, root).string();
    auto image = ombrisk::load_image_file(file);
    // A file that fails to load counts as a mismatch and is not timed.
    if (!image) {
      std::printf("%-48s FAILED: %s\n", rel.c_str(), image.error().c_str());
      ++mismatches;
      continue;
    }
    // Files with no row in expected.tsv are still loaded and timed, but nothing is checked for
    // them.
    if (auto it = expected.find(rel); it != expected.end()) {
      const Expected& e = it->second;
      if (e.format != image->format || e.width != image->width || e.height != image->height ||
          e.alpha != image->has_alpha) {
        std::printf("%-48s MISMATCH: ours %s %ux%u alpha %d, identify %s %ux%u alpha %d\n",
                    rel.c_str(), image->format.c_str(), image->width, image->height,
                    image->has_alpha, e.format.c_str(), e.width, e.height, e.alpha);
        ++mismatches;
      }
    }
    // A separate timed load: the load above is used only for the checks, and it also warms the
    // page cache before both timings.
    const double ours = best_time([&] { return ombrisk::load_image_file(file).ok(); });
    // The [0] suffix asks convert for the first frame only, and its error messages are discarded.
    const std::string command = shell_quoted(convert) + " " + shell_quoted(file.string() + "[0]") +
                                " -depth 8 rgba:/dev/null 2>/dev/null";
    const double theirs = best_time([&] { return std::system(command.c_str()) == 0; });

    Totals& t = by_format[image->format];
    t.files++;
    t.megapixels += double(image->width) * image->height / 1e6;
    t.ours += ours;
    // A failed convert gives -1; leaving it out of the sum keeps that value from lowering the
    // total.
    if (theirs < 0)
      t.convert_failed = true;
    else
      t.convert += theirs;
    char size[32];
    std::snprintf(size, sizeof size, "%ux%u", image->width, image->height);
    std::printf("%-48s %-5s %11s %5s %10.2f %10.2f\n", rel.c_str(), image->format.c_str(), size,
                image->has_alpha ? "yes" : "no", ours * 1e3, theirs * 1e3);
  }

  // MP/s is the summed megapixels over the summed best seconds, e.g. 24 MP loaded in 0.3 s gives
  // 80 MP/s; convert's rate shows 0 when its sum is 0.
  std::printf("\n%-6s %5s %9s %10s %12s %10s %12s\n", "format", "files", "MP", "ours ms",
              "ours MP/s", "convert ms", "convert MP/s");
  for (const auto& [format, t] : by_format)
    std::printf("%-6s %5d %9.2f %10.1f %12.1f %10.1f %12.1f%s\n", format.c_str(), t.files,
                t.megapixels, t.ours * 1e3, t.megapixels / t.ours, t.convert * 1e3,
                t.convert > 0 ? t.megapixels / t.convert : 0.0,
                t.convert_failed ? "  (convert failed on some)" : "");
  // convert's own start-up, which every one of its figures above includes.
  const std::string empty = shell_quoted(convert) + " -size 1x1 xc:none -depth 8 rgba:/dev/null";
  // Times convert on a 1×1 image, so what remains is roughly the cost of starting the process.
  const double startup = best_time([&] { return std::system(empty.c_str()) == 0; });
  std::printf("\nconvert start-up (1x1 image, included in its figures): %.1f ms\n", startup * 1e3);
  std::printf("%d mismatch(es) against identify\n", mismatches);
  // Exits with 2 when any file failed to load or disagreed with expected.tsv.
  return mismatches == 0 ? 0 : 2;
}
