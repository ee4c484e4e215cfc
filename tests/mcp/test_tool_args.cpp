/*
 * Tests the pure helpers behind the two tools. It checks how path and integer arguments are read,
 * and the order and wording of compress_image refusals. It also checks defaults for absent or
 * mistyped arguments, value clamping, the resize rule, output naming, the saved-percent rounding,
 * user-facing messages and colour counting. request() and refusal() wrap read_compress_request,
 * with refusal() giving "(accepted)" on success so a failed check prints the text. HomeGuard keeps
 * the home variables that the path tests change from leaking into other tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "mcp/tools/arguments.h"

namespace ombrisk::mcp {
namespace {

Result<CompressRequest> request(const char* json) {
  return read_compress_request(Json::parse(json));
}

std::string refusal(const char* json) {
  auto r = request(json);
  return r.ok() ? std::string("(accepted)") : r.error();
}

// Restores HOME and USERPROFILE after a test changes them.
class HomeGuard {
 public:
  // Saves in the constructor and restores in the destructor, so the variables come back even when
  // an ASSERT ends the test early.
  HomeGuard() { save("HOME", home_), save("USERPROFILE", profile_); }
  ~HomeGuard() { restore("HOME", home_), restore("USERPROFILE", profile_); }

 private:
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  // An empty slot means the variable was unset before, so it is unset again instead of being set
  // to empty.
  static void restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      setenv(name, slot->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> home_, profile_;
};

// An empty string, a value that is not a string, or arguments that are not an object all count as
// absent. Only a "~/" prefix is expanded: a bare "~", "~\\" and a drive-letter path are refused
// and quoted as given. With HOME unset, USERPROFILE supplies the home. With neither set, "~/a.png"
// is refused.
TEST(PathArg, AbsentRelativeAbsoluteAndHome) {
  HomeGuard guard;
  setenv("HOME", "/home/ann", 1);
  auto path_of = [](const char* json) { return absolute_path_arg(Json::parse(json), "path"); };
  EXPECT_TRUE(std::holds_alternative<PathAbsent>(path_of(R"({})")));
  EXPECT_TRUE(std::holds_alternative<PathAbsent>(path_of(R"({"path":""})")));
  EXPECT_TRUE(std::holds_alternative<PathAbsent>(path_of(R"({"path":5})")));
  EXPECT_TRUE(std::holds_alternative<PathAbsent>(path_of(R"([1])")));
  EXPECT_EQ(std::get<std::filesystem::path>(path_of(R"({"path":"/in/a.png"})")), "/in/a.png");
  EXPECT_EQ(std::get<std::filesystem::path>(path_of(R"({"path":"~/Pictures/a.png"})")),
            "/home/ann/Pictures/a.png");
  EXPECT_EQ(std::get<PathRefused>(path_of(R"({"path":"Pictures/a.png"})")).message,
            "`path` must be an absolute path: Pictures/a.png");
  EXPECT_EQ(std::get<PathRefused>(path_of(R"({"path":"~"})")).message,
            "`path` must be an absolute path: ~");
  EXPECT_EQ(std::get<PathRefused>(path_of(R"({"path":"~\\a.png"})")).message,
            "`path` must be an absolute path: ~\\a.png");
  EXPECT_EQ(std::get<PathRefused>(path_of(R"({"path":"C:\\x.png"})")).message,
            "`path` must be an absolute path: C:\\x.png");

  unsetenv("HOME");
  setenv("USERPROFILE", "/users/bob", 1);
  EXPECT_EQ(std::get<std::filesystem::path>(path_of(R"({"path":"~/a.png"})")), "/users/bob/a.png");
  unsetenv("USERPROFILE");
  EXPECT_EQ(std::get<PathRefused>(path_of(R"({"path":"~/a.png"})")).message,
            "`path` must be an absolute path: ~/a.png");
}

// Only JSON integers from 0 to 18446744073709551615 are accepted. 5.0 and 1e2 are refused even
// though their values are whole, and one past the maximum is refused.
TEST(U64Arg, OnlyPlainNonNegativeIntegers) {
  const Json args = Json::parse(
      R"({"a":5,"b":5.0,"c":"5","d":-5,"e":1e2,"f":18446744073709551615,"g":18446744073709551616,"h":true})");
  EXPECT_EQ(u64_arg(args, "a"), 5u);
  EXPECT_EQ(u64_arg(args, "b"), std::nullopt);
  EXPECT_EQ(u64_arg(args, "c"), std::nullopt);
  EXPECT_EQ(u64_arg(args, "d"), std::nullopt);
  EXPECT_EQ(u64_arg(args, "e"), std::nullopt);
  EXPECT_EQ(u64_arg(args, "f"), 18446744073709551615u);
  EXPECT_EQ(u64_arg(args, "g"), std::nullopt);
  EXPECT_EQ(u64_arg(args, "h"), std::nullopt);
  EXPECT_EQ(u64_arg(args, "missing"), std::nullopt);
}

// Checks run in a fixed order: path presence, path absoluteness, format, method, compression. The
// first failure wins, as the cases with several bad values show. Format names are case-sensitive.
TEST(CompressRequest, RefusalsInOrderWithExactTexts) {
  EXPECT_EQ(refusal(R"({})"), "`path` is required.");
  EXPECT_EQ(refusal(R"({"path":7,"format":"gif"})"), "`path` is required.");
  EXPECT_EQ(refusal(R"({"path":"a.png","format":"gif"})"),
            "`path` must be an absolute path: a.png");
  EXPECT_EQ(refusal(R"({"path":"/a.png","format":"PNG","method":"nope"})"),
            "Unknown format: PNG (png, webp or avif).");
  EXPECT_EQ(refusal(R"({"path":"/a.png","method":"original","compression":"max"})"),
            "Unknown method: original (pngquant, posterize, blurize or lossy).");
  EXPECT_EQ(refusal(R"({"path":"/a.png","compression":"max"})"),
            "Unknown compression: max (fast, better or best).");
  // A relative output is refused later, after the source has loaded.
  auto r = request(R"({"path":"/a.png","output":"b.png"})");
  ASSERT_TRUE(r.ok());
  // A relative output does not fail the request; it is kept as PathRefused for the tool to report
  // later.
  EXPECT_EQ(std::get<PathRefused>(r->output).message, "`output` must be an absolute path: b.png");
}

// Every key given the wrong type falls back to its default instead of being refused. Whole-valued
// floats and numeric strings for width and height give no size.
TEST(CompressRequest, DefaultsForAbsentOrWrongTypes) {
  for (const char* json :
       {R"({"path":"/a.png"})",
        R"({"path":"/a.png","format":5,"method":null,"compression":[],"colors":"8","dither":1,)"
        R"("dither_level":"0.5","speed":-3,"min_quality":50.0,"posterize_bits":true,)"
        R"("keep_dpi":"no","webp_lossy":1,"quality":{},"trim":"yes","output":"","overwrite":1,)"
        R"("width":100.0,"height":"100"})"}) {
    auto r = request(json);
    ASSERT_TRUE(r.ok()) << json;
    Settings expected;  // the engine's defaults are the tool's defaults
    EXPECT_EQ(r->settings, expected) << json;
    EXPECT_EQ(r->width, std::nullopt);
    EXPECT_EQ(r->height, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<PathAbsent>(r->output));
    EXPECT_FALSE(r->overwrite);
  }
}

TEST(CompressRequest, ClampsAndMapsEveryValue) {
  struct Case {
    const char* args;
    Settings expected;
  };
  // Starts from default Settings and applies one change, so each case states only what should
  // differ.
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  // Out-of-range values are clamped, not refused: colors to 2..256, speed to 1..10, quality and
  // min_quality to at most 100, posterize_bits to at most 4, dither_level to 0..1. "blurizer" is
  // accepted for Blurize, and webp_lossy sets the lossy field.
  const Case cases[] = {
      {R"({"colors":1})", with([](Settings& s) { s.colors = 2; })},
      {R"({"colors":1000})", with([](Settings& s) { s.colors = 256; })},
      {R"({"colors":16})", with([](Settings& s) { s.colors = 16; })},
      {R"({"speed":0})", with([](Settings& s) { s.speed = 1; })},
      {R"({"speed":11})", with([](Settings& s) { s.speed = 10; })},
      {R"({"quality":500})", with([](Settings& s) { s.quality = 100; })},
      {R"({"min_quality":101})", with([](Settings& s) { s.min_quality = 100; })},
      {R"({"posterize_bits":9})", with([](Settings& s) { s.posterize_bits = 4; })},
      {R"({"dither_level":2.5})", with([](Settings& s) { s.dither_level = 1.0f; })},
      {R"({"dither_level":-1})", with([](Settings& s) { s.dither_level = 0.0f; })},
      {R"({"dither_level":0.25})", with([](Settings& s) { s.dither_level = 0.25f; })},
      {R"({"method":"blurizer"})", with([](Settings& s) { s.method = Method::Blurize; })},
      {R"({"method":"lossy","format":"webp","compression":"best"})", with([](Settings& s) {
         s.method = Method::Lossy, s.format = Format::Webp, s.compression = Compression::Best;
       })},
      {R"({"format":"avif","webp_lossy":true,"dither":false,"keep_dpi":false,"trim":true})",
       with([](Settings& s) {
         s.format = Format::Avif, s.lossy = true, s.dither = false, s.keep_dpi = false,
         s.trim = true;
       })},
  };
  for (const auto& c : cases) {
    Json args = Json::parse(c.args);
    args["path"] = "/a.png";
    auto r = read_compress_request(args);
    ASSERT_TRUE(r.ok()) << c.args;
    EXPECT_EQ(r->settings, c.expected) << c.args;
  }
}

// Arguments are the requested width and height, then the source size. One given side scales the
// other to keep the aspect ratio, rounding half away from zero with a floor of 1. Both given are
// used as they are. Each side is capped at 32768, but the derived side comes from the requested
// value: 40000 wide from 400×200 gives height 40000·200/400 = 20000 while the width is capped to
// 32768.
TEST(ResizeRule, KeepsAspectClampsAndFloorsAtOne) {
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(resize_for(std::nullopt, std::nullopt, 400, 200), std::nullopt);
  EXPECT_EQ(resize_for(100, std::nullopt, 400, 200), Size(100, 50));
  EXPECT_EQ(resize_for(std::nullopt, 50, 400, 200), Size(100, 50));
  EXPECT_EQ(resize_for(100, 7, 400, 200), Size(100, 7));
  EXPECT_EQ(resize_for(3, std::nullopt, 400, 100), Size(3, 1));  // 0.75 rounds to 1
  EXPECT_EQ(resize_for(2, std::nullopt, 400, 100), Size(2, 1));  // 0.5 rounds away from zero
  EXPECT_EQ(resize_for(1, std::nullopt, 1000, 1), Size(1, 1));   // 0.001 made at least 1
  EXPECT_EQ(resize_for(0, std::nullopt, 400, 200), Size(1, 1));
  EXPECT_EQ(resize_for(40000, std::nullopt, 400, 200), Size(32768, 20000));
  EXPECT_EQ(resize_for(UINT64_MAX, std::nullopt, 1, 1), Size(32768, 32768));
  // A zero source size gives the derived side 1 instead of a division by zero.
  EXPECT_EQ(resize_for(10, std::nullopt, 0, 0), Size(10, 1));  // no base: never divide to NaN
}

TEST(ToolTexts, OutputPathSavedPercentAndMessages) {
  // Only the last extension is replaced, and "-optimized" is added before the new one. A path with
  // no file name, "/", uses "image".
  EXPECT_EQ(default_output_path("/in/a.png", Format::Png), "/in/a-optimized.png");
  EXPECT_EQ(default_output_path("/art/logo.png", Format::Webp), "/art/logo-optimized.webp");
  EXPECT_EQ(default_output_path("/in/photo.tar.gz", Format::Avif), "/in/photo.tar-optimized.avif");
  EXPECT_EQ(default_output_path("/in/noext", Format::Png), "/in/noext-optimized.png");
  EXPECT_EQ(default_output_path("/", Format::Png), "/image-optimized.png");

  // The saving is (before − after) / before × 100, rounded half away from zero to one decimal, and
  // 0 when before is 0. For example, 3 → 2 gives 33.33 and then 33.3, and 1000 → 1500 gives −50.
  EXPECT_EQ(saved_percent(0, 10), 0.0);
  EXPECT_EQ(saved_percent(1000, 250), 75.0);
  EXPECT_EQ(saved_percent(1000, 1000), 0.0);
  EXPECT_EQ(saved_percent(1000, 1500), -50.0);
  EXPECT_EQ(saved_percent(3, 2), 33.3);
  EXPECT_EQ(saved_percent(400, 399), 0.3);  // 0.25 rounds away from zero
  EXPECT_EQ(saved_percent(400, 401), -0.3);

  EXPECT_EQ(already_exists_text("/in/a-optimized.png"),
            "/in/a-optimized.png already exists. Pass overwrite: true to replace it, or another "
            "output path.");
  EXPECT_EQ(
      quality_too_low_text(95, 2),
      "Couldn't reach min_quality 95 with 2 colors: allow more colors or a lower min_quality.");
  EXPECT_EQ(missing_folder_text("/no/such"), "The folder /no/such doesn't exist.");
  EXPECT_EQ(save_error_text("/ro/a.png", "Permission denied"),
            "Couldn't save /ro/a.png: Permission denied");
}

// Bytes are read as RGBA pixels. Every pixel with alpha 0 counts as one colour whatever its RGB.
// In the last case, opaque black, transparent black and black with alpha 1 make 3.
TEST(CountColors, TransparentPixelsCountAsOne) {
  EXPECT_EQ(count_distinct_colors({}), 0u);
  EXPECT_EQ(count_distinct_colors({1, 2, 3, 0, 9, 9, 9, 0}), 1u);
  EXPECT_EQ(count_distinct_colors({0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1}), 3u);
}

}  // namespace
}  // namespace ombrisk::mcp
