#include "Browser/path_additions.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pdx::browser {
namespace {

TEST(PathAdditions, PlusStandsForTheDocumentAndTildeForHome) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const std::string h = home;
  SetCurrentDocumentPathProvider(nullptr);
  EXPECT_EQ(expandPath("+/Images/a.png"), "+/Images/a.png");  // no document: only "~"
  EXPECT_EQ(expandPath("~/x"), h + "/x");
  EXPECT_EQ(abbreviatePath(h + "/x"), "~/x");
  EXPECT_EQ(abbreviatePath("/elsewhere/x"), "/elsewhere/x");

  SetCurrentDocumentPathProvider([] { return std::optional<std::string>("/gigs/Tour.concert"); });
  EXPECT_EQ(expandPath("+/Images/a.png"), "/gigs/Tour.concert/Images/a.png");
  EXPECT_EQ(abbreviatePath("/gigs/Tour.concert/Images/a.png"), "+/Images/a.png");
  EXPECT_EQ(expandPath(abbreviatePath("/gigs/Tour.concert/b")), "/gigs/Tour.concert/b");
  EXPECT_EQ(expandPath("~user/x"), "~user/x");
  SetCurrentDocumentPathProvider(nullptr);
}

}  // namespace
}  // namespace pdx::browser
