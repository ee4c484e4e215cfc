// Encodes PNG files with the optimiser and prints one line per file and preset:
//   <file>\t<preset>\t<bytes>\t<ms>
// Usage: bench_png [--preset fast|better|best]... [--indexed] [--out DIR] file...
//        bench_png --normalize DIR file...
// --indexed sends images of at most 256 colours through the indexed path (palette + indices).
// --normalize writes each file as plain 8-bit RGBA (no filter, light deflate) so that every
// tool starts from the same pixels, whatever the source's depth.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/png/chunks.h"
#include "engine/png/decode_rgba.h"
#include "engine/png/deflate.h"
#include "engine/png/filters.h"
#include "engine/save/png.h"

using namespace ombrisk;

namespace {

// Reads the whole file into bytes; a file that cannot be opened gives an empty vector, which is
// passed to decode_rgba as it is.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file's own PLTE and tRNS, when it has them.
std::vector<Rgba> file_palette(const std::vector<std::uint8_t>& file) {
  std::vector<Rgba> palette;
  // Chunks start after the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, the
  // data and a 4-byte CRC, hence 12 + n. The walk stops when a chunk would run past the end of the
  // file.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t n =
        std::size_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (at + 12 + n > file.size()) break;
    const std::string type(file.begin() + at + 4, file.begin() + at + 8);
    const std::uint8_t* d = &file[at + 8];
    if (type == "PLTE") {
      // Three bytes per palette entry; each entry starts opaque until a tRNS chunk changes its
      // alpha.
      for (std::size_t i = 0; i + 3 <= n; i += 3)
        palette.push_back({d[i], d[i + 1], d[i + 2], 255});
    } else if (type == "tRNS") {
      // tRNS sets the alpha of the first n entries and later entries stay 255; a tRNS seen before
      // PLTE changes nothing, because the palette is still empty.
      for (std::size_t i = 0; i < n && i < palette.size(); ++i) palette[i].a = d[i];
    }
    at += 12 + n;
  }
  return palette;
}

// Palette and indices of an image of at most 256 RGBA colours: the file's palette order when it
// has one, else first-seen order.
bool to_indexed(const Pixels& rgba, std::vector<Rgba>& palette, std::vector<std::uint8_t>& idx) {
  // Maps each packed colour to its palette index.
  std::map<std::uint32_t, std::uint8_t> seen;
  auto key_of = [](Rgba c) { return c.r | c.g << 8 | c.b << 16 | std::uint32_t{c.a} << 24; };
  // Seeding with the file's palette keeps its order; try_emplace keeps the first index when the
  // palette repeats a colour.
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    seen.try_emplace(key_of(palette[i]), static_cast<std::uint8_t>(i));
  }
  idx.resize(rgba.size() / 4);
  for (std::size_t i = 0; i < idx.size(); ++i) {
    const Rgba c{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
    // A new colour gets the next free index, palette.size(); a colour already in the map keeps the
    // index it has.
    auto [it, added] = seen.try_emplace(key_of(c), static_cast<std::uint8_t>(palette.size()));
    if (added) {
      // A 257th distinct colour returns false and leaves palette and idx partly filled; main then
      // skips the file.
      if (palette.size() == 256) return false;
      palette.push_back(c);
    }
    idx[i] = it->second;
  }
  return true;
}

// Unknown names give nullopt, which main reports before exiting with 2.
std::optional<Compression> preset_of(const std::string& name) {
  if (name == "fast") return Compression::Fast;
  if (name == "better") return Compression::Better;
  if (name == "best") return Compression::Best;
  return std::nullopt;
}

// Any value that is neither Fast nor Better is named "best".
const char* name_of(Compression c) {
  return c == Compression::Fast ? "fast" : c == Compression::Better ? "better" : "best";
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Re-encodes the decoded pixels with no row filter and a level-1 compressor, so every --normalize
// output is 8-bit RGBA whatever the source's depth.
Bytes plain_png(const png::DecodedRgba& img) {
  png::Encoding e;
  e.width = img.width;
  e.height = img.height;
  e.rows = img.rgba;
  const Bytes filtered = png::filter_image(e, png::FilterStrategy::None);
  auto c = png::make_compressor(1);
  return png::write_png(e, *png::zlib_libdeflate(c.get(), filtered, SIZE_MAX));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Compression> presets;
  std::vector<std::string> files;
  bool indexed = false;
  std::string out_dir;
  std::string normalize_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options that take a value use it only when a word follows; otherwise the option itself is
    // treated as a file name.
    if (a == "--preset" && i + 1 < argc) {
      auto c = preset_of(argv[++i]);
      if (!c) {
        std::fprintf(stderr, "unknown preset %s\n", argv[i]);
        return 2;
      }
      presets.push_back(*c);
    } else if (a == "--indexed") {
      indexed = true;
    } else if (a == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (a == "--normalize" && i + 1 < argc) {
      normalize_dir = argv[++i];
    } else {
      files.push_back(a);
    }
  }
  // With no --preset given, each file is encoded with all three presets.
  if (presets.empty()) presets = {Compression::Fast, Compression::Better, Compression::Best};
  int status = 0;
  for (const auto& file : files) {
    const auto bytes = read_file(file);
    auto img = png::decode_rgba(bytes);
    if (!img) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), img.error().c_str());
      status = 1;
      continue;
    }
    // In --normalize mode the plain copy is written and encoding is skipped, so presets, --indexed
    // and --out have no effect on that file.
    if (!normalize_dir.empty()) {
      write_file(std::filesystem::path(normalize_dir) / std::filesystem::path(file).filename(),
                 plain_png(*img));
      continue;
    }
    // Only --indexed starts from the file's own PLTE; for a truecolour file that list is empty and
    // to_indexed builds it in first-seen order.
    std::vector<Rgba> palette = indexed ? file_palette(bytes) : std::vector<Rgba>{};
    std::vector<std::uint8_t> indices;
    if (indexed && !to_indexed(img->rgba, palette, indices)) {
      std::fprintf(stderr, "%s: more than 256 colours\n", file.c_str());
      status = 1;
      continue;
    }
    for (Compression c : presets) {
      // The timing covers only the encode, not reading, decoding or indexing.
      const auto start = std::chrono::steady_clock::now();
      auto out = indexed ? encode_png_indexed(img->width, img->height, palette, indices, c)
                         : encode_png_rgba({img->rgba, img->width, img->height}, c);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
      if (!out) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), out.error().c_str());
        status = 1;
        // A failed preset moves on to the next preset of the same file and sets the exit status to
        // 1.
        continue;
      }
      const std::string name = name_of(c);
      std::printf("%s\t%s\t%zu\t%.1f\n", file.c_str(), name.c_str(), out->size(), ms);
      std::fflush(stdout);
      if (!out_dir.empty()) {
        // Output name is the input stem, the preset name and .png, e.g. photo.best.png.
        const auto path = std::filesystem::path(out_dir) /
                          (std::filesystem::path(file).stem().string() + "." + name + ".png");
        write_file(path, *out);
      }
    }
  }
  return status;
}
