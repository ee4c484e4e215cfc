/*
 * Checks the tool catalogue against its exact wire text. mcp_tool_list() must dump to a
 * two-element array holding image_info and then compress_image, each with name, title,
 * description, input schema and annotations. Because the whole string is compared, member order,
 * integer bounds written without a decimal point, and members that must be absent are all checked
 * at once.
 */
#include <gtest/gtest.h>

#include "mcp/tools/catalogue.h"

namespace ombrisk::mcp {
namespace {

// The whole catalogue as it goes on the wire: member order, integer bounds, absent members.
TEST(ToolCatalogue, ExactWireText) {
  // image_info takes only the required path and is marked read-only.
  const std::string image_info =
      R"({"name":"image_info","title":"Image info","description":"Size, format, transparency, )"
      R"(DPI and number of distinct colors of an image file (PNG, JPEG, GIF, WebP, BMP, TIFF; HEIC )"
      R"(and AVIF where the system can decode them).","inputSchema":{"type":"object","properties":)"
      R"({"path":{"type":"string","description":"Absolute path of the image."}},"required":)"
      R"(["path"]},"annotations":{"readOnlyHint":true,"openWorldHint":false}})";
  // Every option besides path is optional and documents its default. The bounds of colors, speed,
  // quality, min_quality, posterize_bits and dither_level match the clamping that
  // read_compress_request applies. width and height have a minimum of 1 but no maximum or default.
  const std::string compress_image =
      R"({"name":"compress_image","title":"Compress image","description":"Make a smaller copy of )"
      R"(an image, keeping its transparency: quantize to a palette (pngquant), posterize, blur flat )"
      R"(areas (blurizer) or apply a lossy filter, and save as PNG, WebP or AVIF. Writes beside the )"
      R"(source as NAME-optimized.EXT unless `output` is given; never overwrites an existing file )"
      R"(unless `overwrite` is true. Returns the sizes and the saving.","inputSchema":{"type":)"
      R"("object","properties":{)"
      R"("path":{"type":"string","description":"Absolute path of the source image."},)"
      R"("output":{"type":"string","description":"Absolute path to write. Default: beside the )"
      R"(source, NAME-optimized.EXT."},)"
      R"("overwrite":{"type":"boolean","default":false,"description":"Replace `output` if it )"
      R"(exists (including the source itself)."},)"
      R"("format":{"type":"string","enum":["png","webp","avif"],"default":"png"},)"
      R"("method":{"type":"string","enum":["pngquant","posterize","blurize","lossy"],"default":)"
      R"("pngquant","description":"pngquant: palette of up to `colors`; posterize: fewer levels )"
      R"(per channel; blurize: smooths flat areas; lossy: a lossy filter that keeps PNG."},)"
      R"("colors":{"type":"integer","minimum":2,"maximum":256,"default":256,"description":)"
      R"("Palette size (pngquant), or how strong the other methods are (fewer = smaller)."},)"
      R"("dither":{"type":"boolean","default":true},)"
      R"("dither_level":{"type":"number","minimum":0,"maximum":1,"default":1},)"
      R"("webp_lossy":{"type":"boolean","default":false,"description":"WebP only: encode )"
      R"(lossily with `quality` instead of losslessly from the method's pixels."},)"
      R"("quality":{"type":"integer","minimum":0,"maximum":100,"default":80,"description":)"
      R"("WebP lossy and AVIF quality."},)"
      R"("min_quality":{"type":"integer","minimum":0,"maximum":100,"default":0,"description":)"
      R"("pngquant: fail instead of going below this quality (0 = off)."},)"
      R"("speed":{"type":"integer","minimum":1,"maximum":10,"default":4,"description":)"
      R"("pngquant speed: 1 slowest and best, 10 fastest."},)"
      R"("compression":{"type":"string","enum":["fast","better","best"],"default":"fast",)"
      R"("description":"PNG compression effort (best = Zopfli, slow)."},)"
      R"("posterize_bits":{"type":"integer","minimum":0,"maximum":4,"default":0,"description":)"
      R"("pngquant: round off this many low bits per channel first (posterize floor), for )"
      R"(displays with fewer bits per channel."},)"
      R"("keep_dpi":{"type":"boolean","default":true,"description":"PNG: keep the source's DPI."},)"
      R"("trim":{"type":"boolean","default":false,"description":"Crop away fully transparent )"
      R"(edges first."},)"
      R"("width":{"type":"integer","minimum":1,"description":"Resize to this width (keeps the )"
      R"(aspect ratio unless height is also given)."},)"
      R"("height":{"type":"integer","minimum":1,"description":"Resize to this height."}},)"
      R"("required":["path"]},"annotations":{"readOnlyHint":false,"destructiveHint":false,)"
      R"("idempotentHint":true,"openWorldHint":false}})";
  // Compact output with no spaces is compared as text, so any change to wording, member order or
  // number formatting fails this test.
  EXPECT_EQ(mcp_tool_list().dump(), "[" + image_info + "," + compress_image + "]");
}

}  // namespace
}  // namespace ombrisk::mcp
