#include "booster_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

TEST(BoosterText, SizesSwitchFromMegabytesToGigabytesAtOneGigabyte) {
  EXPECT_EQ(FormatMemorySize(0), "0 MB");
  EXPECT_EQ(FormatMemorySize(kMiB - 1), "0 MB");
  EXPECT_EQ(FormatMemorySize(kGiB - 1), "1023 MB");  // truncated, never "1024 MB"
  EXPECT_EQ(FormatMemorySize(kGiB), "1.0 GB");
  EXPECT_EQ(FormatMemorySize(kGiB + 51 * kMiB), "1.0 GB");  // 1.0498 GB
  EXPECT_EQ(FormatMemorySize(kGiB + 52 * kMiB), "1.1 GB");  // 1.0508 GB
  EXPECT_EQ(FormatMemorySize(10 * kGiB - kMiB), "10.0 GB");
  // Beyond 4 GiB and far beyond: 64-bit all the way.
  EXPECT_EQ(FormatMemorySize(5 * kGiB + 205 * kMiB), "5.2 GB");
  EXPECT_EQ(FormatMemorySize(4096 * kGiB), "4096.0 GB");

  EXPECT_EQ(BoosterTooltip(24 * kGiB, 20 * kGiB + 820 * kMiB), "Used 3.2 GB, free 20.8 GB");
  EXPECT_EQ(BoosterTooltip(kGiB, 200 * kMiB), "Used 824 MB, free 200 MB");
  EXPECT_EQ(BoosterTooltip(2 * kGiB, 3 * kGiB), "Used 0 MB, free 2.0 GB");
  EXPECT_EQ(BoosterTrimReport(1, 512 * kMiB), "Trimmed 1 process, free 512 MB");
  EXPECT_EQ(BoosterTrimReport(37, 6 * kGiB), "Trimmed 37 processes, free 6.0 GB");
}

}  // namespace
}  // namespace korvane
