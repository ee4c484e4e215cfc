// Turns the built pages (a folder) into a C++ source holding every file deflate-compressed, so
// the program carries its pages and serves them without touching the disk.
#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct MimeRow {
  std::string_view ext;
  std::string_view mime;
};

constexpr MimeRow kMime[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
    {".md", "text/plain; charset=utf-8"},
    {".map", "application/json"},
};

std::string_view mime_of(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (const auto& row : kMime) {
    if (row.ext == ext) return row.mime;
  }
  return "application/octet-stream";
}

std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_assets <pages dist folder> <output.cpp>\n");
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());

  libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
  std::string out =
      "// Generated from the built pages: do not edit.\n#include \"shell/asset_table.h\"\n\n"
      "namespace ombrisk::shell {\nnamespace {\n";
  std::string table;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> packed(libdeflate_deflate_compress_bound(compressor, raw.size()));
    const std::size_t n = libdeflate_deflate_compress(compressor, raw.data(), raw.size(),
                                                      packed.data(), packed.size());
    if (n == 0) {
      std::fprintf(stderr, "embed_assets: cannot compress %s\n", files[i].c_str());
      return 1;
    }
    out += "const unsigned char a" + std::to_string(i) + "[] = {";
    for (std::size_t k = 0; k < n; ++k) {
      if (k % 24 == 0) out += "\n";
      out += std::to_string(packed[k]) + ",";
    }
    if (n == 0) out += "0";
    out += "};\n";
    const std::string path = "/" + fs::relative(files[i], root).generic_string();
    table += "    {\"" + escaped(path) + "\", \"" + std::string(mime_of(files[i])) + "\", a" +
             std::to_string(i) + ", " + std::to_string(n) + ", " + std::to_string(raw.size()) +
             "},\n";
  }
  libdeflate_free_compressor(compressor);
  out += "const Asset kTable[] = {\n" + table + "    {}};\n}  // namespace\n\n";
  out += "std::span<const Asset> asset_table() { return {kTable, " + std::to_string(files.size()) +
         "}; }\n\n}  // namespace ombrisk::shell\n";

  const fs::path target = argv[2];
  const fs::path temp = target.string() + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary);
    f << out;
    if (!f) return 1;
  }
  fs::rename(temp, target);
  return 0;
}
