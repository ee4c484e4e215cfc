/*
 * Checks the bounded JSON parser, which keeps key order and repeated keys, and checks that
 * show_support then refuses a repeated field with the full command error text.
 */
#include "mcp/bounded_json.h"

#include <gtest/gtest.h>

#include "app/harness.h"

using namespace ombrisk;
using namespace ombrisk::testing;

TEST(CallArgs, KeepsOrderAndRepeatedKeysSoReadersCanRefuseThem) {
  auto args = parse_bounded_json_keeping_repeats(
      R"({"context": {"diagnostics": "a", "diagnostics": "b"}, "z": [1, -2, 1.5, null, true, {}]})");
  ASSERT_TRUE(args);
  EXPECT_EQ(args->dump(),
            R"({"context":{"diagnostics":"a","diagnostics":"b"},"z":[1,-2,1.5,null,true,{}]})");
  Core core;
  EXPECT_EQ(error_of(core.call("show_support", *args)),
            "invalid args `context` for command `show_support`: duplicate field `diagnostics`");
}

TEST(CallArgs, RefusesWhatIsNotJsonOrNestsTooDeep) {
  for (const char* text : {"", "{", R"({"a":1,})", "[1] 2", "nul"}) {
    EXPECT_FALSE(parse_bounded_json_keeping_repeats(text)) << text;
  }
  // 512 nested arrays parse and 513 do not, so the nesting limit is exactly 512.
  EXPECT_TRUE(parse_bounded_json_keeping_repeats(std::string(512, '[') + std::string(512, ']')));
  EXPECT_FALSE(
      parse_bounded_json_keeping_repeats(std::string(512 + 1, '[') + std::string(512 + 1, ']')));
}
