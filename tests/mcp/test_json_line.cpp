/*
 * Tests for one-line JSON handling. is_blank accepts only Unicode White_Space, parse_json_line
 * returns a Json or an error message naming the fault, the line and the column, and to_compact and
 * to_pretty print Json. The cases pin exact messages, a nesting limit of 128, number kinds, member
 * order, float printing and the replacement of invalid UTF-8.
 */
#include <gtest/gtest.h>

#include "mcp/json_line.h"

namespace ombrisk::mcp {
namespace {

TEST(Blank, UnicodeWhiteSpaceOnly) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\v\f\r"));
  EXPECT_TRUE(is_blank("\xC2\xA0\xE3\x80\x80\xE2\x80\xA8"));  // NBSP, ideographic space, LS
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_FALSE(is_blank("\xE2\x80\x8B"));  // zero-width space is not White_Space
}

TEST(ParseLine, FaultsNameDescriptionLineAndColumn) {
  struct Case {
    std::string line, message;
  };
  // Columns count from 1, and an EOF error names the last character read: the object input is 6
  // characters long, so column 6.
  const Case cases[] = {
      {"x", "expected value at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 10"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"-", "invalid number at line 1 column 1"},
      {"1e999", "number out of range at line 1 column 5"},
      {std::string(129, '['), "recursion limit exceeded at line 1 column 129"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_line(c.line);
    ASSERT_FALSE(parsed.ok()) << c.line;
    EXPECT_EQ(parsed.error(), c.message) << c.line;
  }
}

TEST(ParseLine, KeepsNumberKindsOrderAndDepthWithinLimit) {
  // Leading and trailing spaces are accepted; 5, 5.0 and -5 must parse as unsigned, float and
  // signed integer.
  auto parsed = parse_json_line(" {\"b\":5,\"a\":5.0,\"c\":-5,\"d\":\"\\u00e9\"} ");
  ASSERT_TRUE(parsed.ok());
  const Json& v = parsed.value();
  EXPECT_TRUE(v["b"].is_number_unsigned());
  EXPECT_TRUE(v["a"].is_number_float());
  EXPECT_TRUE(v["c"].is_number_integer() && !v["c"].is_number_unsigned());
  // Members come out in the order written, not sorted, and the escape comes out as raw UTF-8.
  EXPECT_EQ(to_compact(v), "{\"b\":5,\"a\":5.0,\"c\":-5,\"d\":\"\xC3\xA9\"}");

  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_json_line(deep).ok());
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_json_line("\"" + std::string(500, '[') + "\"").ok());
}

TEST(Compact, FloatsShortestWithPointZeroAndInvalidUtf8Replaced) {
  Json v = Json::object();
  // 72.0 keeps its ".0" so it reads back as a float, and 0.1 is printed in its shortest form.
  v["whole"] = 72.0;
  v["tenth"] = 0.1;
  v["neg"] = -12.5;
  v["int"] = 3;
  v["text"] = std::string(
      "a\xFF"
      "b");
  v["arrow"] = "\xE2\x86\x92";
  EXPECT_EQ(to_compact(v),
            "{\"whole\":72.0,\"tenth\":0.1,\"neg\":-12.5,\"int\":3,\"text\":\"a\xEF\xBF\xBD"
            "b\",\"arrow\":\"\xE2\x86\x92\"}");
  // Pretty output indents by two spaces and keeps an empty object as {}.
  EXPECT_EQ(to_pretty(Json::parse("{\"a\":[1],\"b\":{}}")),
            "{\n  \"a\": [\n    1\n  ],\n  \"b\": {}\n}");
}

}  // namespace
}  // namespace ombrisk::mcp
