// The two tools on the real engine, with images made for each case.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "common/temp_app_data.h"
#include "engine/compress.h"
#include "engine/save/dpi.h"
#include "mcp/tools/tools.h"

namespace ombrisk::mcp {
namespace {

namespace fs = std::filesystem;

// Image: RGBA pixels, four bytes per pixel in row order, plus its size; tests build these in
// memory and write them out as PNG sources.
struct Image {
  Pixels pixels;
  std::uint32_t width, height;
};

// Opaque gradient, or a transparent frame around an opaque box when `margin` is set.
Image gradient(std::uint32_t w, std::uint32_t h, std::uint32_t margin = 0) {
  // Red grows with x and green with y (x*255/w, so column 32 of 64 gets 127), blue stays 90. With
  // margin 50 on 400 × 200, alpha is 255 only for x in [50,350) and y in [50,150), a 300 × 100
  // opaque box.
  Image img{Pixels(std::size_t{w} * h * 4), w, h};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      const bool inside = x >= margin && y >= margin && x < w - margin && y < h - margin;
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = 90;
      p[3] = inside ? 255 : 0;
    }
  }
  return img;
}

Image noise(std::uint32_t w, std::uint32_t h) {
  Image img{Pixels(std::size_t{w} * h * 4), w, h};
  // The fixed seed 7 gives the same pixels on every run. Colour bytes are random, and every fourth
  // byte (alpha) is 255, so the image is fully opaque; the refusal test uses it where 2 colors
  // can't reach min_quality 95.
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    img.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(rng());
  }
  return img;
}

// Encodes with Method::Original through the engine. On failure it records a non-fatal test failure
// and returns empty bytes, so the later checks fail on an empty file instead of crashing here.
Bytes lossless_png(const Image& img) {
  Settings s;
  s.method = Method::Original;
  auto encoded = encode_image({img.pixels, img.width, img.height}, s, Cancel{});
  EXPECT_TRUE(encoded.ok());
  return encoded.ok() ? encoded->bytes : Bytes{};
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file as bytes; a missing file yields an empty buffer.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a fresh TempAppData with an "in" folder. Sources are written there, and default
// outputs land beside them, so tests can count the files in dir_.
class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    // dir_ is declared after data_, so data_ already exists when its root is used here.
    dir_ = data_.root() / "in";
    fs::create_directories(dir_);
  }
  // Writes a lossless PNG of img under name in dir_ and returns its path.
  fs::path source(const char* name, const Image& img) {
    write_file(dir_ / name, lossless_png(img));
    return dir_ / name;
  }
  static ToolOutcome compress(Json args) { return tool_compress_image(args); }
  // Builds the smallest argument object, holding only "path"; tests add other keys to it.
  static Json args_for(const fs::path& path) {
    Json a = Json::object();
    a["path"] = path.string();
    return a;
  }

  test::TempAppData data_;
  fs::path dir_;
};

TEST_F(Tools, CompressBesideTheSourceThenRefuseToOverwrite) {
  const fs::path src = source("a.png", gradient(64, 48));
  // The source is rewritten with a 72 × 72 DPI chunk, so the info check below can show that the
  // DPI reached the output; originalBytes must match this rewritten size.
  const Bytes dpi_source = png_with_dpi(read_file(src), 72.0, 72.0);
  write_file(src, dpi_source);

  auto first = compress(args_for(src));
  ASSERT_TRUE(first.ok()) << first.error();
  const Json& r = first.value();
  // The default output is the source stem plus "-optimized", with the same extension, in the same
  // folder.
  const fs::path out = dir_ / "a-optimized.png";
  EXPECT_EQ(r["output"], out.string());
  EXPECT_EQ(r["format"], "png");
  EXPECT_EQ(r["width"], 64);
  EXPECT_EQ(r["height"], 48);
  EXPECT_EQ(r["originalBytes"], dpi_source.size());
  EXPECT_EQ(r["outputBytes"], fs::file_size(out));
  EXPECT_TRUE(r["savedPercent"].is_number_float());
  // "larger" is true exactly when the output is not smaller than the source, and "warning" is null
  // exactly when "larger" is false.
  EXPECT_EQ(r["larger"], r["outputBytes"].get<std::uint64_t>() >= dpi_source.size());
  EXPECT_EQ(r["warning"].is_null(), !r["larger"].get<bool>());
  // The expected list is not alphabetical, so this checks that Json keeps the keys in the order
  // the tool inserted them.
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"output", "format", "width", "height", "originalBytes",
                                            "outputBytes", "savedPercent", "colors", "quality",
                                            "millis", "larger", "warning"}));
  const Bytes written = read_file(out);
  ASSERT_GE(written.size(), 8u);
  // A PNG file starts with this fixed 8-byte signature.
  EXPECT_EQ(std::string(written.begin(), written.begin() + 8), "\x89PNG\r\n\x1a\n");

  // The DPI travelled with the PNG.
  auto info = tool_image_info(args_for(out));
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_NEAR(info.value()["dpi"]["x"].get<double>(), 72.0, 0.1);

  // a-optimized.png now exists, so a second run without overwrite is refused with this message and
  // writes nothing.
  auto second = compress(args_for(src));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), out.string() +
                                " already exists. Pass overwrite: true to replace it, or another "
                                "output path.");
  Json again = args_for(src);
  again["overwrite"] = true;
  EXPECT_TRUE(compress(again).ok());
}

TEST_F(Tools, ResizeKeepsAspectOfSourceOrTrimmedBox) {
  // Without trim the aspect is 2:1 (400 × 200); with trim it is the 3:1 opaque box.
  const fs::path src = source("wide.png", gradient(400, 200, 50));  // opaque box 300 × 100
  struct Case {
    const char* extra;
    std::uint32_t width, height;
  };
  // Traces: width 100 gives 100*200/400 = 50. Height 50 gives width 100. With trim, width 100
  // gives 100*100/300 = 33. Width 0 is not treated as absent, since height 3 alone would give
  // width 6, yet the result is 1 × 3. A float width and a string height leave the size at 400 ×
  // 200.
  const Case cases[] = {
      {R"({"width":100})", 100, 50},
      {R"({"height":50})", 100, 50},
      {R"({"width":100,"trim":true})", 100, 33},
      {R"({"width":0,"height":3})", 1, 3},
      {R"({"width":100.0,"height":"7"})", 400, 200},
  };
  int n = 0;
  for (const auto& c : cases) {
    Json a = Json::parse(c.extra);
    a["path"] = src.string();
    // Each case writes its own r<n>.png, so no run is refused for an existing output.
    a["output"] = (dir_ / ("r" + std::to_string(n++) + ".png")).string();
    a["speed"] = 10;
    auto r = compress(a);
    ASSERT_TRUE(r.ok()) << c.extra << ": " << r.error();
    EXPECT_EQ(r.value()["width"], c.width) << c.extra;
    EXPECT_EQ(r.value()["height"], c.height) << c.extra;
  }
}

TEST_F(Tools, RefusalsComeAtTheirStepAndWriteNothing) {
  const fs::path src = source("b.png", gradient(32, 32));
  // Returns "(ok)" on success or else the error text. The source defaults to b.png, so each case
  // changes only one argument.
  auto message = [&](const char* json) {
    Json a = Json::parse(json);
    if (!a.contains("path")) a["path"] = src.string();
    auto r = compress(a);
    return r.ok() ? std::string("(ok)") : r.error();
  };
  const std::string missing = (dir_ / "missing.png").string();
  // An unreadable source is reported before a relative output.
  const std::string loader_text =
      message(("{\"path\":\"" + missing + "\",\"output\":\"x.png\"}").c_str());
  // Only the missing path is checked, not the loader's exact wording.
  EXPECT_NE(loader_text.find(missing), std::string::npos) << loader_text;
  EXPECT_EQ(message(R"({"output":"x.png"})"), "`output` must be an absolute path: x.png");
  EXPECT_EQ(message(R"({"format":"PNG"})"), "Unknown format: PNG (png, webp or avif).");
  const std::string folder = (dir_ / "nope").string();
  EXPECT_EQ(message(("{\"output\":\"" + folder + "/c.png\"}").c_str()),
            "The folder " + folder + " doesn't exist.");
  EXPECT_EQ(message(R"({"method":"original"})"),
            "Unknown method: original (pngquant, posterize, blurize or lossy).");
  // None of the refusals created a file: dir_ still holds only b.png.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // C calls stop at a NUL byte, so such a path would name another file than the one checked.
  const std::string nul(1, '\0');
  Json cut = args_for(src);
  cut["path"] = src.string() + nul + "x";
  EXPECT_EQ(compress(cut).error(), "`path` must not contain a NUL byte.");
  EXPECT_EQ(tool_image_info(cut).error(), "`path` must not contain a NUL byte.");
  const Bytes before = read_file(src);
  cut = args_for(src);
  // An output of the source path plus a NUL byte would name the source itself for C calls; even
  // with overwrite true it is refused, and b.png stays byte for byte the same.
  cut["output"] = src.string() + nul;
  EXPECT_EQ(compress(cut).error(), "`output` must not contain a NUL byte.");
  cut["overwrite"] = true;
  EXPECT_EQ(compress(cut).error(), "`output` must not contain a NUL byte.");
  EXPECT_EQ(read_file(src), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Random opaque pixels are used with 2 colors and min_quality 95, which the tool reports as
  // unreachable.
  const fs::path photo = source("photo.png", noise(64, 64));
  Json a = args_for(photo);
  a["min_quality"] = 95;
  a["colors"] = 2;
  auto r = compress(a);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      r.error(),
      "Couldn't reach min_quality 95 with 2 colors: allow more colors or a lower min_quality.");
}

TEST_F(Tools, WebpAndAvifOutputs) {
  const fs::path src = source("c.png", gradient(40, 30, 5));
  // The extension of the default output follows the requested format.
  for (const char* format : {"webp", "avif"}) {
    Json a = args_for(src);
    a["format"] = format;
    a["colors"] = 16;
    auto r = compress(a);
    ASSERT_TRUE(r.ok()) << format << ": " << r.error();
    const fs::path out = dir_ / (std::string("c-optimized.") + format);
    EXPECT_EQ(r.value()["output"], out.string());
    const Bytes b = read_file(out);
    ASSERT_GE(b.size(), 12u);
    // WebP is a RIFF file whose bytes 8 to 12 read "WEBP"; AVIF is an ISO box file with "ftyp" at
    // bytes 4 to 8.
    if (std::string(format) == "webp") {
      EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WEBP");
    } else {
      EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "ftyp");
    }
  }
}

TEST_F(Tools, LargerResultIsStillWrittenWithAWarning) {
  // A one-pixel PNG is far smaller than any AVIF container.
  const fs::path src = source("dot.png", gradient(1, 1));
  Json a = args_for(src);
  a["format"] = "avif";
  auto r = compress(a);
  ASSERT_TRUE(r.ok()) << r.error();
  // The source and output sizes are the numbers the warning must quote, output first.
  const auto original = fs::file_size(src), written = fs::file_size(dir_ / "dot-optimized.avif");
  EXPECT_EQ(r.value()["larger"], true);
  EXPECT_LE(r.value()["savedPercent"].get<double>(), 0.0);
  EXPECT_EQ(r.value()["warning"], "The result is no smaller than the source (" +
                                      std::to_string(written) + " vs " + std::to_string(original) +
                                      " bytes). It was saved anyway; try fewer colors or another "
                                      "method, or keep the original.");
}

TEST_F(Tools, ImageInfoReportsTheFile) {
  // Two transparent pixels with different RGB values and two equal opaque ones; the tool reports 2
  // colors for them.
  Image two_transparent{{1, 2, 3, 0, 200, 100, 50, 0, 9, 9, 9, 255, 9, 9, 9, 255}, 2, 2};
  const fs::path src = source("t.png", two_transparent);
  auto r = tool_image_info(args_for(src));
  ASSERT_TRUE(r.ok()) << r.error();
  // The whole reply is compared as text. dpi is null because this source has no DPI chunk, and
  // format is upper case, unlike the compress result.
  EXPECT_EQ(r.value().dump(), "{\"path\":\"" + src.string() +
                                  "\",\"format\":\"PNG\",\"width\":2,\"height\":2,\"bytes\":" +
                                  std::to_string(fs::file_size(src)) +
                                  ",\"hasAlpha\":true,\"dpi\":null,\"colors\":2}");
  EXPECT_EQ(tool_image_info(Json::object()).error(), "`path` is required.");
  EXPECT_EQ(tool_image_info(Json::parse(R"({"path":"in/t.png"})")).error(),
            "`path` must be an absolute path: in/t.png");
  // A folder as path fails; only failure is checked, not the message.
  EXPECT_FALSE(tool_image_info(args_for(dir_)).ok());
}

}  // namespace
}  // namespace ombrisk::mcp
