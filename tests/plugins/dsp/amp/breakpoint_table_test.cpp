#include <gtest/gtest.h>

#include "amp/breakpoint_table.h"
#include "core/view_framework.h"

namespace pdx::plugins {
namespace {

TEST(BreakpointTable, InterpolatesAndHoldsOrExtrapolatesWithinLimits) {
  const float x[5] = {-1, -0.5f, 0, 0.5f, 1};
  const float y[5] = {0, 8, 11, 14, 16};
  CBreakpointTable t(x, 5);
  EXPECT_EQ(t.Lookup(0.3f), 1.0f);  // fresh: 1.0 everywhere
  t.SetValues(y);
  EXPECT_FLOAT_EQ(t.Lookup(0.25f), 12.5f);
  EXPECT_EQ(t.Lookup(-1), 0);
  EXPECT_EQ(t.Lookup(1), 16);
  EXPECT_EQ(t.Lookup(3), 16);
  EXPECT_EQ(t.Lookup(-7), 0);
  t.SetExtrapolation(true, 0, 1);
  EXPECT_EQ(t.Lookup(3), 1.0f);
  EXPECT_EQ(t.Lookup(1), 1.0f);  // the last value, limited
  EXPECT_FLOAT_EQ(t.Lookup(0.25f), 12.5f);  // inside: not limited
  t.SetExtrapolation(true, -100, 100);
  EXPECT_FLOAT_EQ(t.Lookup(1.5f), 18.0f);
  EXPECT_FLOAT_EQ(t.Lookup(-1.25f), -4.0f);
}

TEST(BreakpointTable, GridAndPositionTablesAgree) {
  const float x[5] = {-1, -0.5f, 0, 0.5f, 1};
  const float y[5] = {3, -2, 7, 1, 4};
  CBreakpointTable a(x, 5), b(-1.0f, 5, 0.5f);
  a.SetValues(y);
  b.SetValues(y);
  for (float v = -2.0f; v < 0.99f; v += 0.0625f) EXPECT_FLOAT_EQ(a.Lookup(v), b.Lookup(v)) << v;
  EXPECT_EQ(a.Lookup(5), b.Lookup(5));
}

TEST(BreakpointTable, BadConstructionThrowsAndBadIndicesAreIgnored) {
  EXPECT_THROW(CBreakpointTable(0.0f, 1, 1.0f), GSysMemoryException);
  EXPECT_THROW(CBreakpointTable(nullptr, 4), GSysMemoryException);
  CBreakpointTable t(0.0f, 3, 1.0f);
  t.SetValue(-1, 9);
  t.SetValue(3, 9);
  for (float v : {-1.0f, 0.5f, 1.5f, 4.0f}) EXPECT_EQ(t.Lookup(v), 1.0f);
}

}  // namespace
}  // namespace pdx::plugins
