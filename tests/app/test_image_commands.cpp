/*
 * Runs the image commands end to end (open, colour count, render, save, original image and close)
 * against PNG fixtures written into the harness data folder. ImageCore adds helpers to the harness
 * Core: write a fixture, open it, render it, and inspect the open document's render_cache while
 * holding document_mutex. Render replies are split by parse_frame into encoded image bytes and a
 * stats JSON text. The tests cover the exact shape of replies, cache hits and eviction once 48
 * entries are held, stale document ids, failed opens, pHYs handling, trimmed originals and failed
 * saves.
 */
#include <gtest/gtest.h>

#include "common/harness.h"
#include "common/image_fixtures.h"
#include "engine/settings_json.h"
#include "engine/settings_label.h"

using namespace ombrisk;
using namespace ombrisk::test;
namespace fs = std::filesystem;

namespace {

// A Core with image helpers. Every path lives under data.root(), so each test works in its own
// folder.
struct ImageCore : Core {
  // Writes a PNG of w × h from RGBA bytes, with a resolution chunk only when dpi is given, and
  // returns its path.
  fs::path image(const std::string& name, std::uint32_t w, std::uint32_t h, const Pixels& px,
                 std::optional<double> dpi = std::nullopt) {
    const fs::path path = data.root() / name;
    write_png(path, w, h, px, dpi);
    return path;
  }
  // Opens the file and returns the new document id. If the reply is not an object, the test is
  // marked failed and 0 is returned.
  std::uint64_t open(const fs::path& path) {
    const Json opened = json_of(call("open_image", {{"path", path.string()}}));
    EXPECT_TRUE(opened.is_object()) << opened;
    return opened.value("id", std::uint64_t{0});
  }
  Reply render(std::uint64_t doc, const Json& settings) {
    return call("render", {{"docId", doc}, {"settings", settings}});
  }
  // The lock is taken because the document, and with it the cache, can be replaced by other
  // commands. With no document the size is 0.
  std::size_t cache_size() {
    std::lock_guard lock(state.document_mutex);
    return state.document ? state.document->render_cache.size() : 0;
  }
  // The cache key is settings_label of the deserialized settings, so two JSON settings that give
  // the same label count as the same entry.
  bool cached(const Json& settings) {
    std::lock_guard lock(state.document_mutex);
    return state.document &&
           state.document->render_cache.contains(settings_label(*deserialize_settings(settings)));
  }
};

// Takes settings by value and merges the changes over it key by key at the top level, so the
// caller's object is left untouched.
Json with(Json settings, const Json& changes) {
  settings.update(changes);
  return settings;
}

}  // namespace

TEST(ImageCommands, OpenCountRenderSaveClose) {
  ImageCore core;
  const fs::path path = core.image("road.png", 64, 48, framed_two_colours(64, 48));

  // The whole reply is compared through dump, so key order and number types must match exactly.
  // Ids start at 1.
  const Json opened = json_of(core.call("open_image", {{"path", path.string()}}));
  // The trim fits an 8-pixel margin on each side: 64 − 2·8 = 48 wide and 48 − 2·8 = 32 high,
  // starting at (8, 8).
  const Json expected = {{"id", 1},
                         {"path", path.string()},
                         {"name", "road.png"},
                         {"width", 64},
                         {"height", 48},
                         {"originalSize", fs::file_size(path)},
                         {"hasAlpha", true},
                         {"format", "PNG"},
                         {"dpi", nullptr},
                         {"trim", {8, 8, 48, 32}}};
  EXPECT_EQ(opened.dump(), expected.dump());

  EXPECT_EQ(json_of(core.call("count_colors", {{"docId", 1}})), Json(3));

  const Reply first = core.render(1, default_settings());
  // A render reply carries a length, the stats text of that length, then the encoded image.
  const Frame frame = parse_frame(first);
  EXPECT_EQ(frame.length, frame.stats_text.size());
  EXPECT_TRUE(frame.stats_text.starts_with(R"({"bytes":)")) << frame.stats_text;
  std::vector<std::string> keys;
  for (auto it = frame.stats.begin(); it != frame.stats.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> stat_keys{"bytes",  "colors", "quality",
                                           "millis", "width",  "height"};
  EXPECT_EQ(keys, stat_keys);
  EXPECT_EQ(frame.stats["bytes"], frame.image.size());
  EXPECT_EQ(frame.stats["width"], 64);
  EXPECT_EQ(png_size(frame.image), std::make_pair(64u, 48u));

  // The generation is read before the repeat render so the hit below can be shown to advance it by
  // exactly one.
  const std::uint64_t generation = core.state.render_generation->load();
  // The whole reply, millis included, is equal byte for byte, so a hit replays the stored stats
  // instead of measuring again.
  EXPECT_EQ(std::get<Bytes>(core.render(1, default_settings())), std::get<Bytes>(first))
      << "a cache hit replies the same bytes and statistics, millis included";
  EXPECT_EQ(core.state.render_generation->load(), generation + 1) << "a hit still takes a ticket";
  EXPECT_EQ(core.cache_size(), 1u);

  const fs::path out = core.data.root() / "road-small.png";
  // imageOptim is asked for but imageOptimLaunched comes back false, and the save still succeeds.
  const Json saved = json_of(core.call("save_image", {{"docId", 1},
                                                      {"settings", default_settings()},
                                                      {"path", out.string()},
                                                      {"imageOptim", true}}));
  EXPECT_EQ(
      saved.dump(),
      Json({{"path", out.string()}, {"bytes", frame.image.size()}, {"imageOptimLaunched", false}})
          .dump());
  // The saved file equals the cached preview, so the save reuses the cached encode instead of
  // encoding again.
  EXPECT_EQ(read_file(out), frame.image) << "a save after a preview writes the preview's bytes";
  EXPECT_EQ(core.cache_size(), 1u) << "saving adds nothing to the cache";

  EXPECT_EQ(json_of(core.call("close_image")), Json(nullptr));
  EXPECT_EQ(json_of(core.call("close_image")), Json(nullptr)) << "closing nothing is fine";
  // After close, a render of the old id replies "superseded", not "No image open.".
  EXPECT_EQ(error_of(core.render(1, default_settings())), "superseded");
}

// A document id that does not match the open document is answered per command: render and
// count_colors say "superseded", while original_image and save_image say "No image open.".
TEST(ImageCommands, StaleDocIdRepliesPerCommand) {
  ImageCore core;
  const std::uint64_t id = core.open(core.image("a.png", 24, 24, framed_two_colours(24, 24)));
  const struct {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"render", {{"docId", id + 1}, {"settings", default_settings()}}, "superseded"},
      {"count_colors", {{"docId", id + 1}}, "superseded"},
      {"original_image", {{"docId", id + 1}}, "No image open."},
      {"save_image",
       {{"docId", id + 1},
        {"settings", default_settings()},
        {"path", (core.data.root() / "x.png").string()},
        {"imageOptim", false}},
       "No image open."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(core.call(c.name, c.args)), c.error) << c.name;
  // The refused save creates no file.
  EXPECT_FALSE(fs::exists(core.data.root() / "x.png"));
}

// Neither a missing file nor a file that is not an image replaces the open document or draws a
// render ticket. The next good open gets id 2, so failed opens use up no id.
TEST(ImageCommands, FailedOpenKeepsTheDocumentAndConsumesNoNumber) {
  ImageCore core;
  const fs::path a = core.image("a.png", 24, 24, framed_two_colours(24, 24));
  EXPECT_EQ(core.open(a), 1u);
  const std::uint64_t generation = core.state.render_generation->load();
  const std::string error =
      error_of(core.call("open_image", {{"path", (core.data.root() / "missing.png").string()}}));
  EXPECT_TRUE(error.starts_with("Couldn't read ")) << error;
  fs::path garbage = core.data.root() / "garbage.png";
  std::ofstream(garbage) << "not an image at all";
  // "<no error>" is what error_of yields for a success, so this only checks that the open failed.
  EXPECT_NE(error_of(core.call("open_image", {{"path", garbage.string()}})), "<no error>");
  EXPECT_EQ(core.state.render_generation->load(), generation) << "a failed open moves nothing";
  EXPECT_TRUE(std::holds_alternative<Bytes>(core.render(1, default_settings())));
  EXPECT_EQ(core.open(a), 2u);
}

TEST(ImageCommands, ColourCountTreatsEveryTransparentPixelAsOne) {
  ImageCore core;
  // A 10 × 10 image with every alpha byte 0 and a first channel that varies: byte i gets i
  // truncated to 8 bits (0, 4, 8, …), so the raw pixels differ.
  Pixels clear(4 * 10 * 10, 0);
  for (std::size_t i = 0; i < clear.size(); i += 4) clear[i] = static_cast<std::uint8_t>(i);
  const std::uint64_t id = core.open(core.image("clear.png", 10, 10, clear));
  // All 100 fully transparent pixels count as a single colour.
  EXPECT_EQ(json_of(core.call("count_colors", {{"docId", id}})), Json(1));
}

// The cache holds 48 labels and evicts in insertion order. Rendering colours 2 to 49 fills it; a
// hit on 2 does not refresh it, so rendering 50 evicts 2, and re-rendering 2 evicts 3.
TEST(ImageCommands, FortyNinthLabelEvictsTheFirstInsertedWhateverItsUse) {
  ImageCore core;
  const std::uint64_t id = core.open(core.image("g.png", 16, 16, gradient(16, 16)));
  // Each colour count gives a distinct settings label, so each render is a separate entry.
  auto colours = [](int n) { return with(default_settings(), {{"colors", n}, {"dither", false}}); };
  for (int n = 2; n <= 49; ++n)
    ASSERT_FALSE(parse_frame(core.render(id, colours(n))).image.empty());
  EXPECT_EQ(core.cache_size(), 48u);
  core.render(id, colours(2));  // a hit does not protect the entry
  core.render(id, colours(50));
  EXPECT_EQ(core.cache_size(), 48u);
  EXPECT_FALSE(core.cached(colours(2)));
  EXPECT_TRUE(core.cached(colours(3)));
  EXPECT_TRUE(core.cached(colours(50)));
  core.render(id, colours(2));  // encoded again, pushing out the next oldest
  EXPECT_TRUE(core.cached(colours(2)));
  EXPECT_FALSE(core.cached(colours(3)));
}

TEST(ImageCommands, DpiIsAddedToPngRepliesOnly) {
  ImageCore core;
  // A 300 dpi source gives an open reply whose dpi is a pair of floats near 300.
  const fs::path path = core.image("print.png", 32, 32, framed_two_colours(32, 32), 300.0);
  const Json opened = json_of(core.call("open_image", {{"path", path.string()}}));
  ASSERT_EQ(opened["dpi"].size(), 2u) << opened;
  EXPECT_NEAR(opened["dpi"][0].get<double>(), 300.0, 0.01);  // stored as dots per metre
  EXPECT_TRUE(opened["dpi"][1].is_number_float());
  const std::uint64_t id = opened["id"];

  // With default settings the PNG carries a pHYs chunk, and stats bytes counts it.
  const Frame kept = parse_frame(core.render(id, default_settings()));
  EXPECT_TRUE(has_chunk(kept.image, "pHYs"));
  EXPECT_EQ(kept.stats["bytes"], kept.image.size());
  // With keepDpi false there is no pHYs chunk and the file is smaller. Both replies come from one
  // cached encode, so the chunk is added when the reply is built, not stored in the cache.
  const Frame dropped =
      parse_frame(core.render(id, with(default_settings(), {{"keepDpi", false}})));
  EXPECT_FALSE(has_chunk(dropped.image, "pHYs"));
  EXPECT_EQ(dropped.stats["bytes"], dropped.image.size());
  EXPECT_LT(dropped.image.size(), kept.image.size());
  EXPECT_EQ(core.cache_size(), 1u) << "both served from one entry without the chunk";

  // A WebP reply starts with "RIFF" and never gets a pHYs chunk.
  const Frame webp = parse_frame(core.render(id, with(default_settings(), {{"format", "webp"}})));
  EXPECT_EQ(std::string(webp.image.begin(), webp.image.begin() + 4), "RIFF");
  EXPECT_FALSE(has_chunk(webp.image, "pHYs"));

  const fs::path out = core.data.root() / "out.png";
  const Json saved = json_of(core.call("save_image", {{"docId", id},
                                                      {"settings", default_settings()},
                                                      {"path", out.string()},
                                                      {"imageOptim", false}}));
  // The save writes the same bytes as the PNG preview, pHYs chunk included, and reports their
  // size.
  EXPECT_EQ(read_file(out), kept.image);
  EXPECT_EQ(saved["bytes"], kept.image.size());

  // A source without a resolution gets no chunk even when asked to keep it.
  const std::uint64_t plain =
      core.open(core.image("plain.png", 32, 32, framed_two_colours(32, 32)));
  EXPECT_FALSE(has_chunk(parse_frame(core.render(plain, default_settings())).image, "pHYs"));
}

// original_image returns the source file unchanged when settings are absent or change only format
// or method. Trimming gives a new 24 × 14 PNG, which is 40 − 2·8 by 30 − 2·8.
TEST(ImageCommands, OriginalImageIsTheFileUnlessTrimmedOrResized) {
  ImageCore core;
  const fs::path path = core.image("o.png", 40, 30, framed_two_colours(40, 30));
  const std::uint64_t id = core.open(path);
  EXPECT_EQ(std::get<Bytes>(core.call("original_image", {{"docId", id}})), read_file(path));
  const Json untouched = with(default_settings(), {{"format", "webp"}, {"method", "posterize"}});
  EXPECT_EQ(std::get<Bytes>(core.call("original_image", {{"docId", id}, {"settings", untouched}})),
            read_file(path));
  const Reply trimmed =
      core.call("original_image", {{"docId", id}, {"settings", with(untouched, {{"trim", true}})}});
  ASSERT_TRUE(std::holds_alternative<Bytes>(trimmed)) << error_of(trimmed);
  EXPECT_EQ(png_size(std::get<Bytes>(trimmed)), std::make_pair(24u, 14u));
}

TEST(ImageCommands, SaveFailuresWriteNothing) {
  ImageCore core;
  const std::uint64_t id = core.open(core.image("g.png", 32, 32, gradient(32, 32)));
  const fs::path out = core.data.root() / "low.png";
  // With two colours and a minimum quality of 100 the encode falls short, so the save replies
  // "quality-too-low" and no file is written.
  const Json strict = with(default_settings(), {{"colors", 2}, {"minQuality", 100}});
  EXPECT_EQ(
      error_of(core.call(
          "save_image",
          {{"docId", id}, {"settings", strict}, {"path", out.string()}, {"imageOptim", false}})),
      "quality-too-low");
  EXPECT_FALSE(fs::exists(out));

  // A missing parent folder is not created. The error joins the path with the system's error text.
  const fs::path nowhere = core.data.root() / "no" / "such" / "folder.png";
  EXPECT_EQ(error_of(core.call("save_image", {{"docId", id},
                                              {"settings", default_settings()},
                                              {"path", nowhere.string()},
                                              {"imageOptim", false}})),
            "Couldn't save " + nowhere.string() + ": No such file or directory");
}
