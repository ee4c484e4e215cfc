/*
 * Checks that uuid_v4_from sets the version and variant bits over any 16 bytes, and that uuid_v4
 * yields the canonical shape and differs between calls.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <regex>

using namespace ombrisk;

TEST(Uuid, SetsVersionAndVariantBits) {
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xff);
  // All ones become 4f at the version position and bf at the variant position.
  EXPECT_EQ(uuid_v4_from(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  std::array<std::uint8_t, 16> zeros{};
  EXPECT_EQ(uuid_v4_from(zeros), "00000000-0000-4000-8000-000000000000");
}

TEST(Uuid, RandomOnesDiffer) {
  std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::string a = uuid_v4(), b = uuid_v4();
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_NE(a, b);
}
