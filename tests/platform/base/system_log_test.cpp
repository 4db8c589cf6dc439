#include "base/system_log.h"

#include <gtest/gtest.h>

namespace pdx::base {
namespace {

TEST(SystemLog, CaptureCollectsSingleLines) {
  SystemLogCapture cap;
  SystemLog("Damaged project!\nsecond half");
  SystemLogF("Song Warning number {}. Please report.", 7);
  ASSERT_EQ(cap.Lines().size(), 2u);
  EXPECT_EQ(cap.Lines()[0], "Damaged project! second half");
  EXPECT_TRUE(cap.Contains("Song Warning number 7."));
  EXPECT_EQ(cap.Count("Damaged"), 1);
  {
    SystemLogCapture inner;
    SystemLog("inner");
    EXPECT_EQ(inner.Count("inner"), 1);
  }
  EXPECT_EQ(cap.Count("inner"), 0);
  cap.Clear();
  EXPECT_TRUE(cap.Lines().empty());
}

}  // namespace
}  // namespace pdx::base
