// Resource records and their registry by name.
#include "core/resources.h"

#include <gtest/gtest.h>

namespace pdx::guikit {
namespace {

const unsigned char kBytes[] = {0x89, 'P', 'N', 'G'};

TEST(Resources, RecordsReportTheirClassCodes) {
  const GResFormatImagePNG png("knob", 0x1234, sizeof kBytes, kBytes);
  EXPECT_EQ(png.GetKind(), 1768776039u);  // 'imag'
  EXPECT_EQ(png.GetFormat(), kResFormatPNG);
  EXPECT_EQ(png.GetParam(), 0);
  EXPECT_STREQ(png.GetName(), "knob");
  EXPECT_EQ(png.GetChecksum(), 0x1234u);
  EXPECT_EQ(png.GetSize(), 4u);
  EXPECT_EQ(png.GetData(), kBytes);
  const GResFormatFontBitmap font("arial", 0, 0, nullptr);
  EXPECT_EQ(font.GetKind(), kResKindFont);
  EXPECT_EQ(font.GetFormat(), kResFormatBitmap);
  EXPECT_EQ(GResFormatImageCOL("f", 0, 0, nullptr).GetFormat(), 0x636F6C20u);
  EXPECT_EQ(GResFormatFontTYPE_1("t", 0, 0, nullptr).GetFormat(), 0x74797031u);
  const GResFormat blank;
  EXPECT_STREQ(blank.GetName(), "");
  const GResFormat noName(1, 2, 3, nullptr, 4, 5, kBytes);
  EXPECT_STREQ(noName.GetName(), "");
  EXPECT_EQ(noName.GetParam(), 3);
}

TEST(Resources, RegistryKeepsTheLastRecordOfAName) {
  GResManager* m = GResManager::Instance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, GResManager::Instance());
  const GResFormatImagePNG a("dup", 0, 0, nullptr);
  const GResFormatImagePNG b("dup", 0, 0, nullptr);
  m->Register("dup", &a);
  m->Register("dup", &b);
  const GResFormat* out = nullptr;
  ASSERT_TRUE(m->Get("dup", &out));
  EXPECT_EQ(out, &b);
  const GResFormat* untouched = &a;
  EXPECT_FALSE(m->Get("never", &untouched));
  EXPECT_EQ(untouched, &a);
  EXPECT_FALSE(m->Get("Dup", &untouched));  // case-sensitive
}

}  // namespace
}  // namespace pdx::guikit
