/*
 * Tests image loading through load_image_file and load_image_bytes against PngSuite reference
 * pixels, a set of fixtures in several formats, hand-built container and PNG headers, and hostile
 * input. The PngSuite tests compare each valid file's RGBA output with JSON reference samples. The
 * fixture tests compare against a reference PNG within a per-sample tolerance, skipping samples of
 * pixels that are transparent in both. Other tests fix the exact error messages for unreadable
 * paths, unrecognised signatures and formats without a decoder. They also check container brand
 * sniffing, the HEIC and AVIF road through the system decoder, memory limits from declared sizes,
 * truncated and random input, and concurrent loads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/format_sniff.h"
#include "engine/load.h"
#include "engine/os_decode.h"
#include "engine/test_load_util.h"

namespace ombrisk {
namespace {

namespace fs = std::filesystem;
using test::data_dir;
using test::read_bytes;
using test::starts_with;

const fs::path kSuite = data_dir() / "pngsuite";
const fs::path kFixtures = data_dir() / "load";

// The suite's reference pixels. 16-bit references are reduced here by the standard rounding;
// the suite's own "_to8" files are not used, as they mix truncation and rounding.
std::vector<std::uint8_t> reference_pixels(const std::string& name) {
  std::ifstream in(kSuite / "json" / (name + ".json"));
  // The JSON holds a flat array of samples, read here in RGBA order to match the loaded pixels.
  const auto values = nlohmann::json::parse(in).get<std::vector<unsigned>>();
  // One sample above 255 makes the whole file treated as 16-bit.
  const bool wide = std::any_of(values.begin(), values.end(), [](unsigned v) { return v > 255; });
  std::vector<std::uint8_t> out;
  for (unsigned v : values)
    out.push_back(wide ? static_cast<std::uint8_t>((v * 255 + 32767) / 65535) : v);
  return out;
}

// A leading 'x' marks the suite's broken files, so broken selects those and false selects the
// rest. Sorting keeps the test order the same on every run.
std::vector<std::string> suite_names(bool broken) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kSuite / "png")) {
    const std::string name = entry.path().stem().string();
    if ((name[0] == 'x') == broken) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class LoadPngSuiteFile : public ::testing::TestWithParam<std::string> {};

TEST_P(LoadPngSuiteFile, DecodesToItsReferencePixels) {
  const std::string& name = GetParam();
  auto image = load_image_file(kSuite / "png" / (name + ".png"));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->format, "PNG");
  EXPECT_TRUE(image->web_displayable);
  // The size is checked first, so a shape mismatch fails clearly before the full byte comparison.
  ASSERT_EQ(image->pixels.size(), std::size_t{image->width} * image->height * 4);
  EXPECT_EQ(image->pixels, reference_pixels(name));
}

// Each file becomes one test named by its stem.
INSTANTIATE_TEST_SUITE_P(Valid, LoadPngSuiteFile, ::testing::ValuesIn(suite_names(false)),
                         [](const auto& info) { return info.param; });

// Guards against a missing or partial suite directory, which would quietly give the tests above
// few or no files.
TEST(LoadPngSuite, HasAllValidFiles) { EXPECT_GT(suite_names(false).size(), 150u); }

// A broken PNG with its signature intact is a decoding failure; a damaged signature means the
// file is not recognised at all.
TEST(LoadPngSuite, BrokenFilesFailWithAMessage) {
  const auto names = suite_names(true);
  // The suite has exactly 14 broken files, so any change to the directory is noticed.
  ASSERT_EQ(names.size(), 14u);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto image = load_image_file(kSuite / "png" / (name + ".png"));
    ASSERT_FALSE(image);
    const bool signature_broken =
        name.starts_with("xs") || name == "xcrn0g04" || name == "xlfn0g04";
    if (signature_broken)
      EXPECT_EQ(image.error(), "Not a supported image format.");
    else
      EXPECT_TRUE(starts_with(image.error(), "Couldn't decode image: ")) << image.error();
  }
}

TEST(LoadPngSuite, BmpVersionsMatchTheirPngs) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(kSuite / "bmp")) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    auto bmp = load_image_file(entry.path());
    ASSERT_TRUE(bmp) << bmp.error();
    EXPECT_EQ(bmp->format, "BMP");
    // has_alpha is expected on every BMP of the suite.
    EXPECT_TRUE(bmp->has_alpha);  // every one carries an alpha mask
    auto png = load_image_file(kSuite / "png" / (name + ".png"));
    ASSERT_TRUE(png) << png.error();
    ASSERT_EQ(bmp->width, png->width);
    ASSERT_EQ(bmp->height, png->height);
    // The BMPs of 16-bit PNGs were reduced by truncation; ours rounds.
    const int tolerance = name.ends_with("16") ? 1 : 0;
    ASSERT_EQ(bmp->pixels.size(), png->pixels.size());
    // A fully transparent pixel's colour is not kept by the BMPs.
    int worst = 0;
    for (std::size_t i = 0; i < bmp->pixels.size(); ++i) {
      // i | 3 is the alpha byte of the pixel that holds sample i. Samples of pixels transparent in
      // both files are skipped, and so is that alpha itself, which is 0 in both.
      if (bmp->pixels[i | 3] == 0 && png->pixels[i | 3] == 0) continue;
      worst = std::max(worst, std::abs(int{bmp->pixels[i]} - int{png->pixels[i]}));
    }
    EXPECT_LE(worst, tolerance);
    ++compared;
  }
  // More than 150 pairs must have been compared, which catches a missing bmp folder.
  EXPECT_GT(compared, 150);
}

TEST(LoadPngSuite, AlphaFollowsTheColourType) {
  const std::pair<const char*, bool> cases[] = {
      {"basn0g08", false},                       // grey
      {"basn0g16", false}, {"basn2c08", false},  // RGB
      {"basn2c16", false}, {"basn3p08", false},  // palette without transparency
      {"tbbn3p08", true},                        // palette with a transparency chunk
      {"tp1n3p08", true},  {"tbbn0g04", true},   // grey with a transparent colour
      {"tbrn2c08", true},                        // RGB with a transparent colour
      {"basn4a08", true},                        // grey with alpha
      {"basn6a08", true},                        // RGB with alpha
      {"basn6a16", true},
  };
  for (auto [name, alpha] : cases) {
    SCOPED_TRACE(name);
    auto image = load_image_file(kSuite / "png" / (std::string(name) + ".png"));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->has_alpha, alpha);
  }
}

// has_alpha follows the transparency chunk, and this test expects it set even when the pixels are
// opaque.
TEST(LoadPngSuite, PaletteWithTransparencyChunkButOpaquePixelsStillHasAlpha) {
  auto image = load_image_file(kSuite / "png" / "tp1n3p08.png");
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->has_alpha);
}

// One fixture: its file, the format name and alpha flag expected of it, and the reference PNG and
// per-sample tolerance it is compared with.
struct Fixture {
  const char* file;
  const char* format;
  bool has_alpha;
  const char* reference;  // PNG with the expected pixels
  int tolerance;          // largest difference per sample (lossy formats)
};

class LoadFixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(LoadFixtures, DecodeToTheirReference) {
  const Fixture& f = GetParam();
  auto image = load_image_file(kFixtures / f.file);
  ASSERT_TRUE(image) << image.error();
  auto reference = load_image_file(kFixtures / f.reference);
  ASSERT_TRUE(reference) << reference.error();
  EXPECT_EQ(image->format, f.format);
  EXPECT_EQ(image->has_alpha, f.has_alpha);
  // Only the TIFF fixtures are expected to report web_displayable as false.
  EXPECT_EQ(image->web_displayable, std::string(f.format) != "TIFF");
  // The loaded image must keep the file's bytes unchanged beside the decoded pixels.
  EXPECT_EQ(image->bytes, read_bytes(kFixtures / f.file));
  // All fixtures are drawn at 16 x 12, matching their references.
  ASSERT_EQ(image->width, 16u);
  ASSERT_EQ(image->height, 12u);
  ASSERT_EQ(image->pixels.size(), reference->pixels.size());
  int worst = 0;
  for (std::size_t i = 0; i < image->pixels.size(); ++i) {
    // Same skip rule as the BMP comparison: i | 3 selects the pixel's alpha byte.
    if (image->pixels[i | 3] == 0 && reference->pixels[i | 3] == 0) continue;  // colour unkept
    worst = std::max(worst, std::abs(int{image->pixels[i]} - int{reference->pixels[i]}));
  }
  EXPECT_LE(worst, f.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LoadFixtures,
    ::testing::Values(
        Fixture{"rgb.jpg", "JPEG", false, "rgb.png", 12},
        Fixture{"progressive.jpg", "JPEG", false, "rgb.png", 12},
        Fixture{"grey.jpg", "JPEG", false, "grey.png", 4},
        Fixture{"cmyk.jpg", "JPEG", false, "rgb.png", 16},
        Fixture{"orient6.jpg", "JPEG", false, "rgb.png", 12},  // used as stored
        Fixture{"gif_transparent.gif", "GIF", true, "rgba_bin.png", 0},
        Fixture{"gif_interlaced.gif", "GIF", true, "rgba_bin.png", 0},
        Fixture{"gif_anim.gif", "GIF", false, "rgb.png", 0},  // first frame
        Fixture{"lossless_alpha.webp", "WEBP", true, "rgba.png", 0},
        Fixture{"lossless_rgb.webp", "WEBP", false, "rgb.png", 0},
        Fixture{"lossy.webp", "WEBP", false, "rgb.png", 40},
        Fixture{"anim.webp", "WEBP", false, "rgb.png", 0},  // first frame of an animation
        Fixture{"rgb.tif", "TIFF", false, "rgb.png", 0},
        Fixture{"tiff_rgba_unassoc.tif", "TIFF", true, "rgba.png", 0},
        Fixture{"tiff_rgba_assoc.tif", "TIFF", true, "rgba.png", 8},  // stored premultiplied
        Fixture{"tiff16_be.tif", "TIFF", false, "rgb.png", 0},
        Fixture{"tiff16_rgba.tif", "TIFF", true, "rgba.png", 0},
        Fixture{"tiff_rgba_planar.tif", "TIFF", true, "rgba.png", 8},  // multiplied by libtiff
        Fixture{"tiff_grey_alpha.tif", "TIFF", true, "grey_alpha.png", 0},
        Fixture{"grey.tif", "TIFF", false, "grey.png", 1},
        Fixture{"multipage.tif", "TIFF", false, "rgb.png", 0},
        Fixture{"tiff_orient4.tif", "TIFF", false, "rgb.png", 0},  // used as stored
        Fixture{"bmp24.bmp", "BMP", false, "rgb.png", 0},
        Fixture{"os2.bmp", "BMP", false, "rgb.png", 0},
        Fixture{"bmp32_v5_alpha.bmp", "BMP", true, "rgba.png", 0},
        Fixture{"bmp16_565.bmp", "BMP", false, "rgb.png", 8}),
    [](const auto& info) {
      // gtest test names may only hold letters, digits and underscores, so every other character
      // becomes '_'. For example, rgb.jpg becomes rgb_jpg.
      std::string name = info.param.file;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

// Palette BMPs lose colours when made; they must match their own palette, checked elsewhere.
TEST(LoadFixtures, PaletteBmpsLoad) {
  for (const char* file : {"bmp1.bmp", "bmp4.bmp", "bmp8.bmp", "bmp8_rle.bmp"}) {
    SCOPED_TRACE(file);
    auto image = load_image_file(kFixtures / file);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->height, 12u);
    EXPECT_FALSE(image->has_alpha);
  }
  auto plain = load_image_file(kFixtures / "bmp8.bmp");
  auto rle = load_image_file(kFixtures / "bmp8_rle.bmp");
  ASSERT_TRUE(plain && rle);
  // The RLE and plain 8-bit versions of one picture must decode to identical pixels.
  EXPECT_EQ(plain->pixels, rle->pixels);
}

TEST(LoadFixtures, GifFrameSmallerThanTheScreenIsPlacedOnATransparentScreen) {
  auto image = load_image_file(kFixtures / "gif_frame_inside.gif");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 16u);
  EXPECT_EQ(image->height, 12u);
  EXPECT_TRUE(image->has_alpha);
  // Alpha byte of pixel (x, y) in a 16-pixel-wide RGBA buffer.
  auto at = [&](int x, int y) { return image->pixels[(y * 16 + x) * 4 + 3]; };
  // The frame covers (4,3) through (11,8). The points just outside it stay transparent, and its
  // inner corners are opaque.
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(3, 2), 0);
  EXPECT_EQ(at(4, 3), 255);
  EXPECT_EQ(at(11, 8), 255);
  EXPECT_EQ(at(12, 9), 0);
}

TEST(LoadFixtures, ResolutionComesFromTheFileOnTheDecodersRoad) {
  const std::pair<const char*, std::optional<Dpi>> cases[] = {
      {"dpi72.png", Dpi{72.009, 72.009}},    // pHYs 2835 per metre
      {"dpi300.jpg", Dpi{300, 300}},         // JFIF dots per inch
      {"dpi150.tif", Dpi{150, 150}},         // TIFF resolution tags
      {"dpi96.bmp", Dpi{95.9866, 95.9866}},  // 3779 per metre
      {"rgb.png", std::nullopt},
      {"gif_transparent.gif", std::nullopt},  // GIF and WebP have no reader
      {"lossless_rgb.webp", std::nullopt},
  };
  for (const auto& [file, dpi] : cases) {
    SCOPED_TRACE(file);
    auto image = load_image_file(kFixtures / file);
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->dpi.has_value(), dpi.has_value());
    if (!dpi) continue;
    // 1e-3 leaves room for the per-metre to per-inch conversion of PNG and BMP.
    EXPECT_NEAR(image->dpi->x, dpi->x, 1e-3);
    EXPECT_NEAR(image->dpi->y, dpi->y, 1e-3);
  }
}

TEST(LoadFile, ReadFailuresNameThePathAndTheSystemError) {
  const fs::path missing = "/nonexistent-dir/none.png";
  auto image = load_image_file(missing);
  ASSERT_FALSE(image);
  // Messages take the form "Couldn't read <path>: " followed by the system's error text.
  EXPECT_EQ(image.error(), "Couldn't read /nonexistent-dir/none.png: No such file or directory");
  auto dir = load_image_file(kFixtures);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), "Couldn't read " + kFixtures.string() + ": Is a directory");

  // Only regular files of a size an image can have are read: a FIFO would block the open (and
  // the MCP server with it), /dev/zero and a huge file would be read until memory runs out.
  const fs::path scratch = fs::temp_directory_path() / ("ombrisk-load-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  // A FIFO with no writer: opening it for reading would block.
  ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
  // The PNG signature means only the file's size can be the reason for refusing it.
  std::ofstream(scratch / "huge.png", std::ios::binary) << "\x89PNG";
  // 3 << 30 bytes is 3 GiB.
  fs::resize_file(scratch / "huge.png", std::uint64_t{3} << 30);  // sparse: costs no disk
  const std::pair<fs::path, const char*> special[] = {
      {scratch / "pipe", "Not a regular file"},
      {"/dev/zero", "Not a regular file"},
      {scratch / "huge.png", "File too large"},
  };
  for (const auto& [path, text] : special) {
    auto r = load_image_file(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), "Couldn't read " + path.string() + ": " + text);
  }
  fs::remove_all(scratch);
}

// Copies the characters into a byte buffer. Taking a string_view keeps the embedded NULs of
// strings built with an explicit length.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(LoadSniff, UnrecognisedBytesAreNotASupportedFormat) {
  // Empty input, 15 bytes, a container with a non-image brand, and plain text must all fail to be
  // recognised.
  const std::string cases[] = {
      "",
      std::string("0123456789abcde"),  // 15 bytes
      std::string("\0\0\0\x18"
                  "ftypisom\0\0\0\0isommp42",
                  24),  // an MP4 video
      "hello, world: not an image at all",
  };
  for (const auto& c : cases) {
    auto image = load_image_bytes(bytes_of(c));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), "Not a supported image format.");
  }
}

TEST(LoadSniff, RecognisedFormatsWithoutDecoderAreDecodeFailures) {
  // Each input starts with a recognised signature, so the error names the format found instead of
  // refusing the bytes.
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14), "Ico"},
      {"qoif\0\0\0\x10\0\0\0\x10\4\0", "Qoi"},
      {"DDS |\0\0\0", "Dds"},
      {"P6\n16 16\n255\n", "Pnm"},
      {"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", "Hdr"},
      {"\x76\x2f\x31\x01\2\0\0\0", "OpenExr"},
      {"farbfeld\0\0\0\1\0\0\0\1", "Farbfeld"},
  };
  for (const auto& [bytes, name] : cases) {
    auto image = load_image_bytes(bytes_of(bytes));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(),
              "Couldn't decode image: The image format " + name + " is not supported");
  }
}

// Builds an ISO base media 'ftyp' box: a big-endian 32-bit size that may disagree with the real
// length, the type, a major brand, a zero minor version and the compatible brands. It then pads
// with 'x' up to total bytes.
Bytes ftyp(std::uint32_t size, std::string_view major, std::vector<std::string_view> compatible,
           std::size_t total = 0) {
  Bytes b;
  // Most significant byte first: at i = 3 it pushes size >> 24.
  for (int i = 3; i >= 0; --i) b.push_back(size >> (8 * i) & 0xff);
  b.insert(b.end(), {'f', 't', 'y', 'p'});
  b.insert(b.end(), major.begin(), major.end());
  b.insert(b.end(), 4, 0);  // minor version
  for (auto brand : compatible) b.insert(b.end(), brand.begin(), brand.end());
  if (b.size() < total) b.resize(total, 'x');
  return b;
}

TEST(LoadSniff, ContainerBrands) {
  using K = std::optional<ContainerKind>;
  struct Case {
    Bytes bytes;
    K kind;
  };
  // Sixty 4-byte groups after the 16-byte start end at byte 16 + 60 * 4 = 256.
  std::vector<std::string_view> many(60, "isom");
  std::vector<std::string_view> late = many;
  late[59] = "avif";  // the group at bytes 252..255, the last one looked at
  std::vector<std::string_view> too_late(61, "isom");
  too_late[60] = "avif";  // bytes 256..259
  const Case cases[] = {
      {ftyp(24, "heic", {"mif1", "heic"}), ContainerKind::Heic},
      {ftyp(24, "mif1", {"mif1", "avif"}), ContainerKind::Avif},
      {ftyp(24, "mif1", {"heic", "avis"}), ContainerKind::Avif},  // AVIF brands win anywhere
      {ftyp(24, "isom", {"isom", "mp42"}), std::nullopt},
      {ftyp(24, "AVIF", {"HEIC", "Mif1"}), std::nullopt},  // case-sensitive
      {ftyp(0, "isom", {"avif"}), std::nullopt},           // sizes below 16: the major brand alone
      {ftyp(1, "isom", {"heic"}), std::nullopt},
      {ftyp(12, "isom", {"heic"}), std::nullopt},
      {ftyp(12, "msf1", {}), ContainerKind::Heic},
      {ftyp(20, "isom", {"isom", "heic"}), std::nullopt},  // the box ends before the brand
      {ftyp(1000, "isom", late), ContainerKind::Avif},
      {ftyp(1000, "isom", too_late), std::nullopt},
      {ftyp(22, "isom", {"isom", "avif"}), std::nullopt},  // a cut-off group is dropped
      {ftyp(100, "isom", {"hevx"}), ContainerKind::Heic},  // the file ends before the box
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sniff_container(cases[i].bytes), cases[i].kind);
  }
  // Fifteen zero bytes are too short for any box, so no kind is found.
  EXPECT_EQ(sniff_container(Bytes(15, 0)), std::nullopt);
}

TEST(LoadSniff, SignaturesWinOverNames) {
  // A PNG saved as .jpg is a PNG.
  // Unique per process: other checkouts may run this test at the same time.
  const fs::path copy = fs::temp_directory_path() /
                        ("ombrisk-load-test-" + std::to_string(::getpid()) + "-png-as.jpg");
  // Overwrites whatever a crashed earlier run left behind.
  fs::copy_file(kFixtures / "rgb.png", copy, fs::copy_options::overwrite_existing);
  auto image = load_image_file(copy);
  // Removed before any assertion, so a failure still cleans up the copy.
  fs::remove(copy);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->format, "PNG");
}

// The operating-system road: the file is refused with the fixed message when the decoder is
// missing, or fails in the system decoder when it is there.
TEST(LoadOsRoad, BrokenContainerFilesFailOnTheirRoad) {
  // Bare ftyp boxes with no image data: each load must fail, with either the missing-decoder
  // message or a failure from the system decoder.
  for (auto bytes : {ftyp(24, "heic", {"mif1", "heic"}), ftyp(24, "avif", {"mif1", "avif"})}) {
    auto image = load_image_bytes(bytes);
    ASSERT_FALSE(image);
    EXPECT_TRUE(starts_with(image.error(), "Opening ") ||
                starts_with(image.error(), "The system couldn't "))
        << image.error();
  }
}

TEST(LoadOsRoad, HeicAndAvifGoThroughTheSystemDecoder) {
  struct Case {
    const char* file;
    const char* format;
    std::uint32_t width, height;
    bool alpha;
  };
  const Case cases[] = {
      {"rgba16x8_lossless.heic", "HEIC", 16, 8, true},
      {"rot90cw_rgba16x8.heic", "HEIC", 8, 16, true},  // turned upright
      {"two_images.heic", "HEIC", 16, 8, false},
      {"rgba16x8_lossless.avif", "AVIF", 16, 8, true},
      {"rgb16x8.avif", "AVIF", 16, 8, false},
  };
  // Asks which of HEIC and AVIF the system decoder handles, so each case expects either a decode
  // or the "needs" message.
  ensure_os_decoder_probe();
  const OsDecoderSupport support = os_decoder_support();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = load_image_file(data_dir() / "heif" / c.file);
    const bool avif = std::string(c.format) == "AVIF";
    if (!(avif ? support.avif : support.heic)) {
      ASSERT_FALSE(image);
      EXPECT_TRUE(starts_with(image.error(), std::string("Opening ") + c.format + " needs "));
      continue;
    }
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->has_alpha, c.alpha);
    // This road gives no resolution, and its results are not marked web displayable.
    EXPECT_FALSE(image->dpi);
    EXPECT_FALSE(image->web_displayable);
    EXPECT_EQ(image->pixels.size(), std::size_t{c.width} * c.height * 4);
    EXPECT_EQ(image->bytes, read_bytes(data_dir() / "heif" / c.file));
  }
}

// Bitwise CRC-32 as PNG chunks use it: reflected polynomial 0xedb88320, with the value inverted at
// the start and end. 0u - (crc & 1) is all ones when the low bit is set, which selects the XOR
// without a branch.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xffffffff;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG signature and one IHDR chunk with a valid CRC, using compression, filter and interlace 0.
// No image data follows, so any decode past the header fails.
Bytes png_header(std::uint32_t width, std::uint32_t height, int depth, int color_type) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height})
    for (int i = 3; i >= 0; --i) b.push_back(v >> (8 * i) & 0xff);
  b.insert(b.end(),
           {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(color_type), 0, 0, 0});
  // The CRC covers the chunk type and its 13 data bytes. That is 17 bytes starting after the
  // 8-byte signature and the 4-byte length.
  const std::uint32_t crc = crc32(b.data() + 12, 17);
  for (int i = 3; i >= 0; --i) b.push_back(crc >> (8 * i) & 0xff);
  return b;
}

TEST(LoadHostile, OversizedImagesHitTheLimitBeforeAnyAllocation) {
  const std::vector<Bytes> cases = {
      png_header(100000, 100000, 8, 6), png_header(0x7fffffff, 0x7fffffff, 16, 6),
      png_header(11586, 11586, 8, 6),  // 536,942,784 bytes: just over
  };
  for (const auto& bytes : cases) {
    // Colour type 6 is RGBA, so a pixel costs 4 bytes at depth 8 and 8 bytes at depth 16.
    auto image = load_image_bytes(bytes);
    ASSERT_FALSE(image);
    EXPECT_TRUE(starts_with(image.error(), "Couldn't decode image: Memory limit exceeded"))
        << image.error();
  }
  // Just under the limit the header passes and the missing data fails instead.
  auto under = load_image_bytes(png_header(11585, 11585, 8, 6));
  ASSERT_FALSE(under);
  // Any failure other than the memory limit is accepted here.
  EXPECT_EQ(under.error().find("Memory limit"), std::string::npos) << under.error();
}

// Fixtures with their stored size raised past the limit.
TEST(LoadHostile, LyingSizesInOtherFormatsHitTheLimit) {
  Bytes jpeg = read_bytes(kFixtures / "rgb.jpg");
  // Scans for the baseline frame marker. The marker is followed by a 2-byte length and a 1-byte
  // precision, then height and width as big-endian 16-bit values at p+5 and p+7.
  for (std::size_t p = 2; p + 9 < jpeg.size(); ++p)
    if (jpeg[p] == 0xff && jpeg[p + 1] == 0xc0) {  // baseline frame header: height, width
      jpeg[p + 5] = jpeg[p + 7] = 0xea;
      jpeg[p + 6] = jpeg[p + 8] = 0x60;  // 60000 × 60000
      break;
    }
  Bytes webp = read_bytes(kFixtures / "lossy.webp");
  // In the simple lossy layout the 'VP8 ' chunk starts at byte 12.
  ASSERT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8 ");
  // Bytes 26-27 and 28-29 hold width and height as little-endian 14-bit values with two scale bits
  // above them. 0x3fff fills the 14 bits and leaves the scale at 0.
  webp[26] = webp[28] = 0xff;
  webp[27] = webp[29] = 0x3f;  // 16383 × 16383
  for (const auto& bytes : {jpeg, webp}) {
    auto image = load_image_bytes(bytes);
    ASSERT_FALSE(image);
    EXPECT_TRUE(starts_with(image.error(), "Couldn't decode image: Memory limit exceeded"))
        << image.error();
  }
}

TEST(LoadHostile, ChunkClaimingMoreThanTheFileFailsAtOnce) {
  // An iTXt chunk of 1,718,971,492 bytes, 6 of them present.
  Bytes bytes = png_header(32, 32, 8, 2);
  // After the length come the type iTXt and only six data bytes, with no CRC.
  for (int b : {0x66, 0x65, 0x6c, 0x64, int{'i'}, int{'T'}, int{'X'}, int{'t'}, 1, 2, 3, 4, 5, 0})
    bytes.push_back(static_cast<std::uint8_t>(b));
  auto image = load_image_bytes(bytes);
  ASSERT_FALSE(image);
  // The failure is "ends early" and not a memory error, which shows the claimed length is checked
  // against the bytes that remain.
  EXPECT_EQ(image.error(), "Couldn't decode image: The PNG data ends early");
}

TEST(LoadHostile, FilesCutInHalfFailWholly) {
  for (const char* file :
       {"rgb.png", "rgb.jpg", "progressive.jpg", "gif_transparent.gif", "lossless_alpha.webp",
        "lossy.webp", "rgb.tif", "bmp24.bmp", "bmp8_rle.bmp"}) {
    SCOPED_TRACE(file);
    Bytes bytes = read_bytes(kFixtures / file);
    // Half of each file leaves its signature intact, so every load has to fail while decoding and
    // not while sniffing.
    bytes.resize(bytes.size() / 2);
    auto image = load_image_bytes(bytes);
    ASSERT_FALSE(image);
    EXPECT_TRUE(starts_with(image.error(), "Couldn't decode image: ")) << image.error();
  }
}

TEST(LoadHostile, TruncatedFilesNeverCrash) {
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    const Bytes whole = read_bytes(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    // The cuts are 0, 3 and 20 bytes, a third, half, and one byte short of the end. std::min stops
    // a cut from running past a file shorter than 20 bytes.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{20}, whole.size() / 3,
                            whole.size() / 2, whole.size() - 1}) {
      auto image =
          load_image_bytes(Bytes(whole.begin(), whole.begin() + std::min(cut, whole.size())));
      if (image) {
        // A cut file may still decode. If it does, the buffer must match the size the image
        // reports.
        EXPECT_EQ(image->pixels.size(), std::size_t{image->width} * image->height * 4);
      } else {
        // Otherwise only the two usual messages are allowed, since a short cut may lose the
        // signature.
        EXPECT_TRUE(starts_with(image.error(), "Couldn't decode image: ") ||
                    image.error() == "Not a supported image format.")
            << image.error();
      }
    }
  }
}

TEST(LoadHostile, RandomBytesBehindEverySignatureNeverCrash) {
  using namespace std::string_view_literals;
  const std::string_view signatures[] = {
      "\x89PNG\r\n\x1a\n"sv,
      "\xff\xd8\xff"sv,
      "GIF89a"sv,
      "RIFF\x40\0\0\0WEBPVP8 "sv,
      "RIFF\x40\0\0\0WEBPVP8L"sv,
      "RIFF\x40\0\0\0WEBPVP8X"sv,
      "II*\0"sv,
      "MM\0*"sv,
      "BM"sv,
  };
  // A fixed seed gives the same random inputs on every run.
  std::mt19937 rng(12345);
  for (const auto& signature : signatures) {
    for (int round = 0; round < 50; ++round) {
      Bytes bytes(signature.begin(), signature.end());
      // Appends 0 to 300 random bytes after the signature, in 50 rounds per signature.
      const int extra = std::uniform_int_distribution<int>(0, 300)(rng);
      for (int i = 0; i < extra; ++i) bytes.push_back(static_cast<std::uint8_t>(rng()));
      auto image = load_image_bytes(bytes);
      // Success is allowed. On failure only the message prefix is checked, and a crash would fail
      // the whole run.
      if (!image) {
        EXPECT_TRUE(starts_with(image.error(), "Couldn't decode image: ")) << image.error();
      }
    }
  }
}

TEST(LoadConcurrency, ParallelLoadsKeepTheirOwnResultsAndMessages) {
  const Bytes good = read_bytes(kFixtures / "tiff_rgba_unassoc.tif");
  Bytes bad = good;
  // Half a TIFF fails. Its message is compared in every thread, which shows that error texts stay
  // with the load that produced them.
  bad.resize(bad.size() / 2);
  auto expected = load_image_bytes(good);
  auto expected_error = load_image_bytes(bad);
  ASSERT_TRUE(expected);
  ASSERT_FALSE(expected_error);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // (i + t) % 2 alternates good and bad loads and shifts the pattern between threads, so
        // some threads decode while others fail.
        if ((i + t) % 2) {
          auto image = load_image_bytes(good);
          // Mismatches are counted atomically in the workers and checked after all threads have
          // joined.
          if (!image || image->pixels != expected->pixels) ++mismatches;
        } else {
          auto image = load_image_bytes(bad);
          if (image || image.error() != expected_error.error()) ++mismatches;
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace ombrisk
