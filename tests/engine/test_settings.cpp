/*
 * Tests how deserialize_settings turns JSON into a Settings record and the exact error text it
 * returns for each kind of bad input. object_with and read_ok build on kRequired, the six keys
 * every object needs. A record can be read from an object with keys in any order, or from an array
 * of 6 to 16 elements in a fixed field order. Duplicate keys survive only when the text is read
 * with parse_bounded_json_keeping_repeats, and the reader reports them where it meets them. The
 * file also checks how float_text and quoted_text spell values, and the wire and display names of
 * the enumerations.
 */
#include "engine/settings.h"

#include <gtest/gtest.h>

#include "engine/json_phrases.h"
#include "mcp/bounded_json.h"

using namespace ombrisk;

namespace {

// The six required keys, without braces, so that object_with can append more keys before closing
// the object. Their order matches the first six elements of the array form.
const char* kRequired =
    R"("method":"pngquant","colors":256,"dither":true,"ditherLevel":1,"speed":4,"compression":"fast")";

// An empty extra gives "{...}" with no trailing comma; otherwise extra is joined to kRequired with
// a comma.
Json object_with(const std::string& extra) {
  return Json::parse("{" + std::string(kRequired) + (extra.empty() ? "" : "," + extra) + "}");
}

// On failure this records a non-fatal failure showing the input and the error, then returns a
// default Settings so the caller's checks still run instead of reading an absent value.
Settings read_ok(const Json& j) {
  auto r = deserialize_settings(j);
  EXPECT_TRUE(r.ok()) << j.dump() << " → " << r.error();
  return r.ok() ? r.value() : Settings{};
}

// The six required keys must produce a record equal to a value-initialised Settings, so every
// optional field takes its default.
TEST(Settings, RequiredKeysAloneTakeEveryDefault) {
  const Settings s = read_ok(object_with(""));
  const Settings expected{};  // the defaults are the documented ones
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.min_quality, 0);
  EXPECT_EQ(s.posterize_bits, 0);
  EXPECT_TRUE(s.keep_dpi);
  EXPECT_FALSE(s.levels);
  EXPECT_FALSE(s.tolerance);
  EXPECT_EQ(s.format, Format::Png);
  EXPECT_FALSE(s.lossy);
  EXPECT_EQ(s.quality, 80);
  EXPECT_FALSE(s.trim);
  EXPECT_FALSE(s.resize);

  // Unknown keys are skipped whatever they hold; null optionals equal absent ones.
  EXPECT_EQ(read_ok(object_with(R"("extra":[1,{"a":null}],"Quality":"x")")), expected);
  // Optional fields given as null read as if they were absent.
  EXPECT_EQ(read_ok(object_with(R"("levels":null,"tolerance":null,"resize":null)")), expected);
  // A six-element array fills method, colors, dither, ditherLevel, speed and compression in that
  // order and leaves the other ten fields at their defaults.
  EXPECT_EQ(read_ok(Json::parse(R"(["pngquant",256,true,1,4,"fast"])")), expected);
}

// Each field takes a non-default or extreme value, and the keys are listed in the reverse of the
// array order, so key order has no effect. posterizeBits 9 and minQuality 200 are kept as sent,
// with no range check beyond u8.
TEST(Settings, ReadsEveryFieldAsSent) {
  const Settings s = read_ok(Json::parse(R"({"resize":[800,600],"trim":true,"quality":255,
      "lossy":true,"format":"webp","tolerance":255,"levels":0,"keepDpi":false,
      "posterizeBits":9,"minQuality":200,"compression":"best","speed":-3,
      "ditherLevel":7.5,"dither":false,"colors":4294967295,"method":"blurize"})"));
  EXPECT_EQ(s.method, Method::Blurize);
  EXPECT_EQ(s.colors, 4294967295u);
  EXPECT_FALSE(s.dither);
  EXPECT_EQ(s.dither_level, 7.5f);
  EXPECT_EQ(s.speed, -3);
  EXPECT_EQ(s.compression, Compression::Best);
  EXPECT_EQ(s.min_quality, 200);
  EXPECT_EQ(s.posterize_bits, 9);
  EXPECT_FALSE(s.keep_dpi);
  EXPECT_EQ(s.levels, 0u);
  EXPECT_EQ(s.tolerance, 255);
  EXPECT_EQ(s.format, Format::Webp);
  EXPECT_TRUE(s.lossy);
  EXPECT_EQ(s.quality, 255);
  EXPECT_TRUE(s.trim);
  EXPECT_EQ(s.resize, std::make_pair(800u, 600u));

  // The same record as a full array, and the general one-key form of enumeration values.
  const Settings a = read_ok(Json::parse(R"([{"blurize":null},4294967295,false,7.5,-3,"best",200,9,
      false,0,255,{"webp":null},true,255,true,[800,600]])"));
  // The 16-element array, with enumeration values written as one-key maps whose value is null,
  // must read to the same record as the object.
  EXPECT_EQ(a, s);
}

TEST(Settings, NumbersByKind) {
  // An integer dither level becomes the nearest float; a double is narrowed.
  EXPECT_EQ(read_ok(object_with("")).dither_level, 1.0f);
  // 16777217 cannot be stored exactly in a float. It lies halfway between 16777216 and 16777218,
  // and rounding to even picks 16777216.
  EXPECT_EQ(read_ok(Json::parse(R"(["pngquant",2,true,16777217,4,"fast"])")).dither_level,
            16777216.0f);
  EXPECT_EQ(read_ok(Json::parse(R"(["pngquant",2,true,0.1,4,"fast"])")).dither_level, 0.1f);
  // A double beyond float range becomes negative infinity instead of being refused.
  EXPECT_EQ(read_ok(Json::parse(R"(["pngquant",2,true,-1e300,4,"fast"])")).dither_level,
            -std::numeric_limits<float>::infinity());
  // 3.4028235e38 rounds to the largest finite float, not to infinity.
  EXPECT_EQ(read_ok(Json::parse(R"(["pngquant",2,true,3.4028235e38,4,"fast"])")).dither_level,
            std::numeric_limits<float>::max());
  // Limits of the integer types, inclusive.
  const Settings s = read_ok(object_with(R"("speed":-2147483648,"quality":0,"minQuality":255)"));
  // The lowest i32 value is accepted, and 255 is accepted for a u8 field.
  EXPECT_EQ(s.speed, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(s.min_quality, 255);
  // Integers built in code (signed storage, positive value) read the same as parsed ones.
  Json j = object_with("");
  j["colors"] = 16;
  j["quality"] = std::int64_t{90};
  EXPECT_EQ(read_ok(j).colors, 16u);
  EXPECT_EQ(read_ok(j).quality, 90);
}

// One failing input: the JSON text and the exact error string expected from deserialize_settings.
struct Failure {
  const char* json;
  const char* error;
};

class SettingsFailure : public testing::TestWithParam<Failure> {};

TEST_P(SettingsFailure, GivesTheText) {
  const auto& c = GetParam();
  Json j = Json::parse(c.json);
  // Only a non-empty object that names no method, in either spelling, is merged. This leaves {} to
  // test the missing method and the "Method" case to show that keys are case-sensitive. Arrays and
  // scalars pass through unchanged.
  if (j.is_object() && !j.contains("method") && !j.contains("Method") && !j.empty()) {
    Json merged = object_with("");
    // Assigning through merged[key] replaces kRequired's entry instead of adding a second one, so
    // {"colors":"x"} tests a bad colors value rather than a duplicate.
    for (const auto& [key, value] : j.items()) merged[key] = value;
    j = std::move(merged);
  }
  auto r = deserialize_settings(j);
  ASSERT_FALSE(r.ok()) << c.json;
  EXPECT_EQ(r.error(), c.error) << c.json;
}

// Objects without "method" are merged into the six required keys.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsFailure,
    testing::Values(
        Failure{R"({"quality":80.0})", "invalid type: floating point `80.0`, expected u8"},
        Failure{R"({"quality":300})", "invalid value: integer `300`, expected u8"},
        Failure{R"({"quality":-1})", "invalid value: integer `-1`, expected u8"},
        Failure{R"({"colors":"x"})", "invalid type: string \"x\", expected u32"},
        Failure{R"({"colors":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        Failure{R"({"colors":1e300})", "invalid type: floating point `1e300`, expected u32"},
        Failure{R"({"speed":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        Failure{R"({"speed":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
        Failure{R"({"speed":true})", "invalid type: boolean `true`, expected i32"},
        Failure{R"({"dither":null})", "invalid type: null, expected a boolean"},
        Failure{R"({"keepDpi":1})", "invalid type: integer `1`, expected a boolean"},
        Failure{R"({"trim":"true"})", "invalid type: string \"true\", expected a boolean"},
        Failure{R"({"ditherLevel":"1"})", "invalid type: string \"1\", expected f32"},
        Failure{R"({"levels":2.5})", "invalid type: floating point `2.5`, expected u32"},
        Failure{R"({"tolerance":[]})", "invalid type: sequence, expected u8"},
        Failure{R"({"minQuality":{}})", "invalid type: map, expected u8"},
        Failure{R"({"resize":[1]})", "invalid length 1, expected an array of length 2"},
        Failure{R"({"resize":[]})", "invalid length 0, expected an array of length 2"},
        Failure{R"({"resize":[1,2,3]})", "invalid length 3, expected fewer elements in array"},
        Failure{R"({"resize":[1,-2]})", "invalid value: integer `-2`, expected u32"},
        Failure{R"({"resize":"800x600"})",
                "invalid type: string \"800x600\", expected an array of length 2"},
        Failure{R"({"compression":"Fast"})",
                "unknown variant `Fast`, expected one of `fast`, `better`, `best`"},
        Failure{R"({"format":"jpeg"})",
                "unknown variant `jpeg`, expected one of `png`, `webp`, `avif`"},
        Failure{R"({"format":3})", "invalid type: integer `3`, expected string or map"},
        Failure{R"({"format":{"png":1}})", "invalid type: integer `1`, expected unit"},
        Failure{R"({"format":{"png":null,"webp":null}})",
                "invalid value: map, expected map with a single key"},
        Failure{R"({"method":"Pngquant","colors":256,"dither":true,"ditherLevel":1,"speed":4,
                    "compression":"fast"})",
                "unknown variant `Pngquant`, expected one of `pngquant`, `posterize`, `blurize`, "
                "`lossy`, `original`"},
        Failure{R"({"Method":"pngquant","colors":256,"dither":true,"ditherLevel":1,"speed":4,
                    "compression":"fast"})",
                "missing field `method`"},
        Failure{R"({"method":"original","dither":true,"speed":4})", "missing field `colors`"},
        Failure{R"({"method":"original","colors":2,"dither":true,"ditherLevel":0,"speed":4})",
                "missing field `compression`"},
        // The first bad value ends the reading.
        Failure{R"({"method":"lossy","colors":-1,"speed":"x"})",
                "invalid value: integer `-1`, expected u32"},
        Failure{R"({})", "missing field `method`"},
        Failure{R"(["pngquant",256,true,1,4])",
                "invalid length 5, expected struct Settings with 16 elements"},
        Failure{R"([])", "invalid length 0, expected struct Settings with 16 elements"},
        // The length is tested before any element is read.
        Failure{R"(["Pngquant",256,true,1])",
                "invalid length 4, expected struct Settings with 16 elements"},
        Failure{
            R"(["Pngquant",256,true,1,4,"fast",0,0,true,null,null,"png",false,80,false,null,0])",
            "invalid length 17, expected fewer elements in array"},
        Failure{R"(["pngquant","256",true,1,4,"fast"])",
                "invalid type: string \"256\", expected u32"},
        Failure{
            R"(["pngquant",256,true,1,4,"fast",0,0,true,null,null,"png",false,80,false,null,0])",
            "invalid length 17, expected fewer elements in array"},
        Failure{R"(["pngquant",256,true,1,4,"fast",0,0,true,null,null,"png",false,80,false,7])",
                "invalid type: integer `7`, expected an array of length 2"},
        Failure{R"("pngquant")", "invalid type: string \"pngquant\", expected struct Settings"},
        Failure{R"(null)", "invalid type: null, expected struct Settings"},
        Failure{R"(-4)", "invalid type: integer `-4`, expected struct Settings"},
        Failure{R"(0.25)", "invalid type: floating point `0.25`, expected struct Settings"},
        Failure{R"(false)", "invalid type: boolean `false`, expected struct Settings"}));

// Keys are read in order, and the first problem met ends the reading, whether it is a bad value or
// a repeat.
TEST(Settings, SecondUseOfAKeyIsReportedWhereItIsMet) {
  // A parser keeps one entry per key, so build the object by hand.
  Json j = object_with("");
  // The object is modified in place as a sequence of entries, so a second "colors" can be appended
  // after the one from kRequired.
  auto& obj = j.get_ref<Json::object_t&>();
  // quality is not in kRequired, so this entry is not a duplicate. It sits ahead of the repeated
  // colors, and its float error is met first.
  obj.push_back({"quality", Json(1.5)});  // a bad value before the duplicate is reported first
  obj.push_back({"colors", Json("bad")});
  auto r = deserialize_settings(j);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid type: floating point `1.5`, expected u8");
  // Removes the quality entry, which is second from the end, so the repeated "colors" becomes the
  // first problem.
  obj.erase(obj.end() - 2);
  r = deserialize_settings(j);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "duplicate field `colors`");
}

TEST(Settings, RepeatedKeyOfTheCommandTextIsRefused) {
  const std::string text = "{" + std::string(kRequired) + R"(,"colors":2})";
  // The keeping parser holds both "colors" entries from the text, so the reader sees the repeat.
  auto kept = parse_bounded_json_keeping_repeats(text);
  ASSERT_TRUE(kept);
  auto r = deserialize_settings(*kept);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "duplicate field `colors`");
  // Nested values keep theirs too; readers of other files take the last value, as before.
  EXPECT_EQ(
      parse_bounded_json_keeping_repeats(R"([{"a":1,"b":{"c":2,"c":3}},{"a":4,"a":5}])")->dump(),
      R"([{"a":1,"b":{"c":2,"c":3}},{"a":4,"a":5}])");
  // Text that is not valid JSON gives an empty result.
  EXPECT_FALSE(parse_bounded_json_keeping_repeats(R"({"a":1,"a":})"));
  // 600 levels of nested arrays are refused, so the nesting this parser accepts is bounded below
  // that depth.
  EXPECT_FALSE(parse_bounded_json_keeping_repeats(std::string(600, '[') + std::string(600, ']')));
  // parse_bounded_json keeps the last value of a repeated key, so colors reads as 2.
  EXPECT_EQ(read_ok(*parse_bounded_json(text)).colors, 2u);
}

// float_text writes integral values with ".0" and plain digits up to 1e15, then switches to
// exponent form at 1e16. Small values stay plain down to 0.00001 and use an exponent from 1e-6.
// Exponents have no plus sign and no padding.
TEST(JsonPhrases, FloatsAndStrings) {
  const std::pair<double, const char*> floats[] = {
      {80.0, "80.0"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e300, "1.5e300"},
      {123456.789, "123456.789"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.8446744073709552e19, "1.8446744073709552e19"}};
  for (auto [value, text] : floats) EXPECT_EQ(float_text(value), text) << value;

  EXPECT_EQ(quoted_text("a\"b\\c\n\t\x01\x7f é"), R"("a\"b\\c\n\t\u{1}\u{7f} é")");
}

// Wire names are lower case and round-trip through the parsers. Display names are capitalised, and
// the parsers refuse them, other capitalisations and the empty string.
TEST(Settings, EnumerationNames) {
  for (auto m :
       {Method::Pngquant, Method::Posterize, Method::Blurize, Method::Lossy, Method::Original})
    EXPECT_EQ(parse_method(wire_name(m)), m);
  for (auto c : {Compression::Fast, Compression::Better, Compression::Best})
    EXPECT_EQ(parse_compression(wire_name(c)), c);
  for (auto f : {Format::Png, Format::Webp, Format::Avif}) EXPECT_EQ(parse_format(wire_name(f)), f);
  EXPECT_EQ(wire_name(Method::Original), "original");
  EXPECT_EQ(display_name(Method::Pngquant), "Pngquant");
  EXPECT_EQ(display_name(Compression::Better), "Better");
  EXPECT_EQ(display_name(Format::Avif), "Avif");
  EXPECT_FALSE(parse_method("Pngquant"));
  EXPECT_FALSE(parse_format("PNG"));
  EXPECT_FALSE(parse_compression(""));
}

}  // namespace
