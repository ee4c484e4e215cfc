/*
 * Checks that SharedLibrary::open and bind fail with messages naming the missing library or
 * symbol, and that a bound libc strlen can be called.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace ombrisk;

TEST(SharedLibrary, MissingLibraryAndFunctionAreNamed) {
  std::string error;
  EXPECT_FALSE(SharedLibrary::open("libombrisk-absent.so.9", error));
  EXPECT_NE(error.find("libombrisk-absent.so.9 could not be loaded"), std::string::npos) << error;

  auto libc = SharedLibrary::open("libc.so.6", error);
  ASSERT_TRUE(libc) << error;
  std::size_t (*length)(const char*) = nullptr;
  ASSERT_TRUE(libc->bind(length, "strlen", error)) << error;
  EXPECT_EQ(length("four"), 4u);
  int (*absent)() = nullptr;
  EXPECT_FALSE(libc->bind(absent, "ombrisk_absent_function", error));
  EXPECT_EQ(error, "libc.so.6 has no ombrisk_absent_function");
}
