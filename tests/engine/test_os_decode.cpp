#include "engine/os_decode.h"

#include <gtest/gtest.h>

#include "engine/os_probe_samples.h"

namespace ombrisk {
namespace {

TEST(OsDecoderProbe, ReportsBothDecodersOnThisSystem) {
  ensure_os_decoder_probe();
  const OsDecoderSupport s = os_decoder_support();
  EXPECT_TRUE(s.heic);
  EXPECT_TRUE(s.avif);
}

TEST(OsDecode, ProbeSamplesAreEightByEight) {
  for (auto sample : {heic_probe_sample(), avif_probe_sample()}) {
    auto r = os_decode(sample);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->width, 8u);
    EXPECT_EQ(r->height, 8u);
    EXPECT_EQ(r->pixels.size(), 8u * 8u * 4u);
  }
}

}  // namespace
}  // namespace ombrisk
