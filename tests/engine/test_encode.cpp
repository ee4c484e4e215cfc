/*
 * Runs encode_image over the five listed methods and three output formats on a small synthetic
 * RGBA picture, and checks the byte counts and colour statistics it returns against independent
 * decodes by libpng and libwebp. Helpers build the picture and give it a common set of settings. A
 * zeroed copy of the input serves as the expected decode, and a thin wrapper calls encode_image
 * with a default Cancel. Further tests cover cancellation through a shared GenerationCounter and a
 * ticket, including a request that waits on avif_encode_lock. They also cover the error values and
 * their texts, quantizer failures, and the refusal of a short pixel buffer when the ImageView is
 * built.
 */
#include "engine/compress.h"

#include <gtest/gtest.h>
#include <png.h>
#include <webp/decode.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/methods/quantize.h"
#include "engine/save/avif.h"
#include "engine/settings_label.h"

using namespace ombrisk;

namespace {

// The picture is 24 x 20 pixels. decode_png and decode_webp reject any other size, so output of
// the wrong shape shows up as an empty buffer.
constexpr std::uint32_t W = 24, H = 20;

// Gradients, a fully transparent band whose hidden colours vary, and a half-transparent one.
Pixels picture(std::uint8_t hidden = 0) {
  // Row-major RGBA with four bytes per pixel, so the buffer ends up 24 * 20 * 4 = 1920 bytes long.
  Pixels p;
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      // x*10 reaches 230 at x = 23 and y*12 reaches 228 at y = 19, so neither wraps. The modulo
      // keeps b below 251.
      const auto r = static_cast<std::uint8_t>(x * 10);
      const auto g = static_cast<std::uint8_t>(y * 12);
      const auto b = static_cast<std::uint8_t>((x * y) % 251);
      // Rows 0..2 have alpha 0, and hidden is added only to their red. The uint8_t cast wraps the
      // sum, so for example 230 + 90 becomes 64.
      if (y < 3) {
        p.insert(p.end(), {static_cast<std::uint8_t>(r + hidden), g, b, 0});
      } else {
        // Rows 3..5 get alpha 100 and all later rows are opaque, so both partial and full opacity
        // are covered.
        p.insert(p.end(), {r, g, b, static_cast<std::uint8_t>(y < 6 ? 100 : 255)});
      }
    }
  }
  return p;
}

// Builds the expected decode: every pixel whose alpha is 0 has its RGB set to 0, which is how
// these tests expect encoders to write such pixels.
Pixels zeroed(Pixels p) {
  for (std::size_t i = 0; i < p.size(); i += 4) {
    if (p[i + 3] == 0) p[i] = p[i + 1] = p[i + 2] = 0;
  }
  return p;
}

// Common base for every test: 32 colours, full dithering, speed 4 and fast compression. Each test
// then changes single fields.
Settings settings_for(Method method, Format format = Format::Png) {
  Settings s;
  s.method = method;
  s.colors = 32;
  s.dither = true;
  s.dither_level = 1.0f;
  s.speed = 4;
  s.compression = Compression::Fast;
  s.format = format;
  return s;
}

// Decodes to 8-bit RGBA through libpng's simplified API. It returns an empty buffer if the header
// can't be read, the size isn't W x H, or the read fails, so a single size assertion catches all
// three cases.
Pixels decode_png(const Bytes& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // Setting the format after the header is read asks libpng to convert any stored colour type to
  // RGBA. PNG_IMAGE_SIZE then gives width * height * 4.
  image.format = PNG_FORMAT_RGBA;
  Pixels out(PNG_IMAGE_SIZE(image));
  if (image.width != W || image.height != H ||
      !png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return out;
}

// libwebp allocates the RGBA buffer. The pixels are copied out and the buffer is released with
// WebPFree before the size is checked, so no path leaks it.
Pixels decode_webp(const Bytes& bytes) {
  int w = 0, h = 0;
  std::uint8_t* data = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
  if (!data) return {};
  Pixels out(data, data + std::size_t(w) * h * 4);
  WebPFree(data);
  return w == int(W) && h == int(H) ? out : Pixels{};
}

// Uses a default Cancel, which the last test shows is never cancelled.
Result<Encoded, EncodeError> encode(const Pixels& p, const Settings& s) {
  return encode_image({p, W, H}, s, Cancel{});
}

// Message for failed assertions: "ok" or the error's own text.
std::string text(const Result<Encoded, EncodeError>& r) {
  return r.ok() ? "ok" : encode_error_string(r.error());
}

}  // namespace

TEST(EncodeImage, StatsByMethodAndFormat) {
  const Pixels p = picture();
  for (Format format : {Format::Png, Format::Webp}) {
    for (Method method :
         {Method::Pngquant, Method::Posterize, Method::Blurize, Method::Lossy, Method::Original}) {
      SCOPED_TRACE(std::string(wire_name(format)) + " " + std::string(wire_name(method)));
      const Settings s = settings_for(method, format);
      // Counter and ticket both hold 41, so the request is current and must succeed.
      auto generation = std::make_shared<GenerationCounter>(41);
      auto r = encode_image({p, W, H}, s, Cancel(generation, 41));
      ASSERT_TRUE(r.ok()) << text(r);
      EXPECT_EQ(r->stats.bytes, r->bytes.size());
      EXPECT_EQ(r->stats.width, W);
      EXPECT_EQ(r->stats.height, H);
      // Decoding the bytes back proves they form a valid W x H image. An empty result fails the
      // size assertion below.
      const Pixels decoded = format == Format::Png ? decode_png(r->bytes) : decode_webp(r->bytes);
      ASSERT_EQ(decoded.size(), p.size());
      switch (method) {
        case Method::Pngquant:
          // The quantizer reports the palette size it reached, somewhere between 1 and the 32
          // requested, together with a quality value.
          ASSERT_TRUE(r->stats.colors.has_value());
          EXPECT_GE(*r->stats.colors, 1u);
          EXPECT_LE(*r->stats.colors, 32u);
          EXPECT_TRUE(r->stats.quality.has_value());
          break;
        case Method::Posterize:
          // Each of the other methods reports the count its settings derive as colours, and
          // reports no quality.
          EXPECT_EQ(r->stats.colors, posterize_levels(s));
          EXPECT_FALSE(r->stats.quality.has_value());
          break;
        case Method::Blurize:
          EXPECT_EQ(r->stats.colors, blurize_amounts(s).levels);
          EXPECT_FALSE(r->stats.quality.has_value());
          break;
        case Method::Lossy:
          EXPECT_EQ(r->stats.colors, lossy_tolerance(s));
          EXPECT_FALSE(r->stats.quality.has_value());
          break;
        case Method::Original:
          EXPECT_FALSE(r->stats.colors.has_value());
          EXPECT_FALSE(r->stats.quality.has_value());
          // Original must be lossless in both PNG and WebP, so the decode equals the input with
          // only the transparent colours cleared.
          EXPECT_EQ(decoded, zeroed(p));
          break;
      }
    }
  }
}

TEST(EncodeImage, LosslessWebpOfAPaletteShowsThePaletteColours) {
  const Pixels p = picture();
  const Settings s = settings_for(Method::Pngquant, Format::Webp);
  auto r = encode(p, s);
  ASSERT_TRUE(r.ok()) << text(r);
  // Quantizes the same picture on its own and expands the indices through the palette. The
  // lossless WebP must decode to exactly this, which shows the same quantization ran inside
  // encode_image.
  auto q = quantize_pixels({p, W, H}, s, Cancel{});
  ASSERT_TRUE(q.ok());
  Pixels expanded;
  for (std::uint8_t i : q->image.indices) {
    const Rgba c = q->image.palette[i];
    expanded.insert(expanded.end(), {c.r, c.g, c.b, c.a});
  }
  EXPECT_EQ(decode_webp(r->bytes), zeroed(expanded));
  EXPECT_EQ(r->stats.colors, q->image.palette.size());
}

TEST(EncodeImage, LossyWithToleranceZeroKeepsTheInput) {
  // Hidden value 77 changes the red of the transparent rows, which the encoder may drop.
  const Pixels p = picture(77);
  Settings given = settings_for(Method::Lossy);
  given.tolerance = 0;
  Settings derived = settings_for(Method::Lossy);
  // No tolerance is given here. With 256 colours the derived tolerance must also come out as 0,
  // which the colours check confirms.
  derived.colors = 256;
  for (const Settings& s : {given, derived}) {
    auto r = encode(p, s);
    ASSERT_TRUE(r.ok()) << text(r);
    // Lossy reports its tolerance as colours, so both cases must report 0.
    EXPECT_EQ(r->stats.colors, 0u);
    EXPECT_EQ(decode_png(r->bytes), zeroed(p));
  }
}

TEST(EncodeImage, LossyWebpAndAvifIgnoreTheMethod) {
  const Pixels p = picture();
  struct Case {
    const char* name;
    Settings a, b;
  };
  Settings webp_a = settings_for(Method::Posterize, Format::Webp);
  webp_a.lossy = true;
  Settings webp_b = settings_for(Method::Pngquant, Format::Webp);
  webp_b.lossy = true;
  webp_b.colors = 7;
  Settings avif_a = settings_for(Method::Posterize, Format::Avif);
  avif_a.lossy = true;
  Settings avif_b = settings_for(Method::Pngquant, Format::Avif);
  // avif_b also differs by leaving lossy at its default and turning dithering off, yet its bytes
  // must still match avif_a's.
  avif_b.dither = false;
  for (const Case& c : {Case{"webp", webp_a, webp_b}, Case{"avif", avif_a, avif_b}}) {
    SCOPED_TRACE(c.name);
    auto a = encode(p, c.a);
    auto b = encode(p, c.b);
    ASSERT_TRUE(a.ok()) << text(a);
    ASSERT_TRUE(b.ok()) << text(b);
    EXPECT_EQ(a->bytes, b->bytes);
    // Only a's stats are checked. On these paths no method reports colours or quality.
    EXPECT_FALSE(a->stats.colors.has_value());
    EXPECT_FALSE(a->stats.quality.has_value());
  }
}

TEST(EncodeImage, HiddenColoursOfTransparentPixelsNeverReachTheOutput) {
  Settings lossy_webp = settings_for(Method::Original, Format::Webp);
  lossy_webp.lossy = true;
  // Each output path is run twice on pictures that differ only in the hidden red of transparent
  // pixels. Identical bytes show that the hidden colour is dropped before writing, lossy paths
  // included.
  for (const Settings& s :
       {settings_for(Method::Original), settings_for(Method::Original, Format::Webp), lossy_webp,
        settings_for(Method::Original, Format::Avif)}) {
    SCOPED_TRACE(settings_label(s));
    auto a = encode(picture(0), s);
    auto b = encode(picture(90), s);
    ASSERT_TRUE(a.ok() && b.ok()) << text(a) << " " << text(b);
    EXPECT_EQ(a->bytes, b->bytes);
  }
}

TEST(EncodeImage, StaleTicketIsSupersededExceptForLossyWebp) {
  const Pixels p = picture();
  // The counter stands at 8 while every request carries ticket 7, so each request is stale from
  // the start.
  auto generation = std::make_shared<GenerationCounter>(8);
  for (Format format : {Format::Png, Format::Webp, Format::Avif}) {
    for (Method method :
         {Method::Pngquant, Method::Posterize, Method::Blurize, Method::Lossy, Method::Original}) {
      SCOPED_TRACE(std::string(wire_name(format)) + " " + std::string(wire_name(method)));
      Settings s = settings_for(method, format);
      s.min_quality = 100;  // staleness wins over an unreachable quality
      auto r = encode_image({p, W, H}, s, Cancel(generation, 7));
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), EncodeError::superseded());
    }
  }
  // Lossy WebP finishes with the same stale ticket. It is the only path here that doesn't report
  // supersession.
  Settings lossy_webp = settings_for(Method::Pngquant, Format::Webp);
  lossy_webp.lossy = true;
  EXPECT_TRUE(encode_image({p, W, H}, lossy_webp, Cancel(generation, 7)).ok());
}

TEST(EncodeImage, AvifRequestThatWentStaleWhileWaitingForTheLockIsSuperseded) {
  const Pixels p = picture();
  auto generation = std::make_shared<GenerationCounter>(3);
  // While this lock is held, the async AVIF request cannot get past it.
  std::unique_lock held(avif_encode_lock());
  auto pending = std::async(std::launch::async, [&] {
    return encode_image({p, W, H}, settings_for(Method::Original, Format::Avif),
                        Cancel(generation, 3));
  });
  generation->fetch_add(1);  // a newer render arrives while this one waits
  // It isn't fixed whether the request reached the lock before the increment. It is superseded in
  // both cases, so the ticket is also checked after the lock is taken.
  held.unlock();
  auto r = pending.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), EncodeError::superseded());
}

TEST(EncodeImage, QuantizerFailures) {
  const Pixels p = picture();
  Settings strict = settings_for(Method::Pngquant);
  // Two colours can't reach quality 100 on this gradient picture, so the quantizer's quality floor
  // fails the request.
  strict.colors = 2;
  strict.min_quality = 100;
  auto low = encode(p, strict);
  ASSERT_FALSE(low.ok());
  EXPECT_EQ(low.error(), EncodeError::quality_too_low());

  // A zero-width empty view reaches the quantizer, and its error comes back as text prefixed with
  // "imagequant: ".
  auto empty = encode_image({PixelSpan{}, 0, H}, settings_for(Method::Pngquant), Cancel{});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(text(empty), "imagequant: VALUE_OUT_OF_RANGE");
}

TEST(EncodeImage, ShortPixelBufferIsRefusedByEveryPath) {
  Pixels p = picture();
  // One pixel short: 1916 bytes for a 24 x 20 view that needs 1920.
  p.resize(p.size() - 4);
  Settings lossy_webp = settings_for(Method::Posterize, Format::Webp);
  lossy_webp.lossy = true;
  for (const Settings& s :
       {settings_for(Method::Pngquant), settings_for(Method::Posterize),
        settings_for(Method::Blurize), settings_for(Method::Lossy), settings_for(Method::Original),
        lossy_webp, settings_for(Method::Posterize, Format::Avif)}) {
    SCOPED_TRACE(settings_label(s));
    // Refused where the view is made, so no method or writer is handed it.
    EXPECT_THROW((void)encode_image(ImageView(p, W, H), s, Cancel{}), std::invalid_argument);
    // compress refuses the buffer the same way, so neither entry point accepts a short view.
    EXPECT_THROW((void)compress(ImageView(p, W, H), s, Cancel{}, std::nullopt),
                 std::invalid_argument);
  }
}

TEST(EncodeImage, ErrorTextsAndPrivateCounters) {
  EXPECT_EQ(encode_error_string(EncodeError::superseded()), "superseded");
  EXPECT_EQ(encode_error_string(EncodeError::quality_too_low()), "quality-too-low");
  EXPECT_EQ(encode_error_string(EncodeError::text("png: broken")), "png: broken");

  EXPECT_FALSE(Cancel{}.cancelled());
  auto a = std::make_shared<GenerationCounter>(0);
  // on_b has a counter of its own, so changing a must leave it current.
  const Cancel on_a(a, 0), on_b(std::make_shared<GenerationCounter>(0), 0);
  EXPECT_FALSE(on_a.cancelled());
  // Moving a to 5, past ticket 0, makes on_a cancelled.
  a->store(5);
  EXPECT_TRUE(on_a.cancelled());
  EXPECT_FALSE(on_b.cancelled()) << "private counters are independent";
}
