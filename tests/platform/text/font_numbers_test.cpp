#include "text/font_numbers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "text/compat/fonts.h"

namespace pdx::text {
namespace {

namespace fs = std::filesystem;

fs::path Scratch(const char* name) {
  return fs::path(std::getenv("PDX_TEST_HOME")) / "fonts" / name;
}

TEST(FontNumbers, FixedNumbersAndUnknownFamilies) {
  FontNumbers numbers({"DejaVu Sans", "Liberation Sans", "Liberation Mono", "Acme Grotesk"}, {});
  EXPECT_EQ(numbers.Number("DejaVu Sans"), 0);
  EXPECT_EQ(numbers.Number("liberation sans"), 1);  // without regard to case
  EXPECT_EQ(numbers.Number("Liberation Mono"), 22);
  EXPECT_EQ(numbers.Number("Not Installed"), std::nullopt);
  const auto acme = numbers.Number("Acme Grotesk");
  ASSERT_TRUE(acme);
  EXPECT_GE(*acme, 1024);
  EXPECT_EQ(numbers.Name(*acme), "Acme Grotesk");
  EXPECT_EQ(numbers.Name(0), kSystemFontFamily);
  EXPECT_EQ(numbers.Name(777), "");
}

TEST(FontNumbers, AFamilyKeepsItsNumberAcrossRuns) {
  const fs::path catalogue = Scratch("catalogue");
  short first = 0;
  {
    FontNumbers run1({"Acme Grotesk", "Beta Serif"}, catalogue);
    first = *run1.Number("Beta Serif");
  }
  // The next run has more families, met in another order.
  FontNumbers run2({"Zeta Sans", "Beta Serif", "Acme Grotesk"}, catalogue);
  EXPECT_EQ(run2.Number("Zeta Sans").has_value(), true);
  EXPECT_EQ(run2.Number("Beta Serif"), first);

  // A damaged catalogue line is skipped; the rest is kept.
  {
    std::ofstream out(catalogue, std::ios::app);
    out << "garbage\n5\tToo Low\n99999\tToo High\n";
  }
  FontNumbers run3({"Beta Serif"}, catalogue);
  EXPECT_EQ(run3.Number("Beta Serif"), first);
}

TEST(FontNumbers, GetFNumOverInstalledFonts) {
  const unsigned char dejavu[] =
      "\x0B"
      "DejaVu Sans";
  short num = -1;
  GetFNum(dejavu, &num);
  EXPECT_EQ(num, 0);
  unsigned char name[256];
  GetFontName(0, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "DejaVu Sans");
  const unsigned char mono[] =
      "\x0F"
      "Liberation Mono";
  GetFNum(mono, &num);
  EXPECT_EQ(num, 22) << "Liberation fonts are installed with the project's packages";
  const unsigned char none[] =
      "\x07"
      "Nothing";
  GetFNum(none, &num);
  EXPECT_EQ(num, 0);
}

TEST(FontNumbers, TheViewFrameworksFontService) {
  EXPECT_EQ(FontNumberOfFamily(SystemFontFamily()), 0);
  EXPECT_EQ(FontNumberOfFamily("Liberation Sans"), 1);
  EXPECT_EQ(FontNumberOfFamily("No Such Family"), 0);
  EXPECT_EQ(InterfaceFontFamily(), kSystemFontFamily);
}

}  // namespace
}  // namespace pdx::text
