#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/property_list.h"
#include "platform/foundation/property_list_samples.h"

namespace pdx::foundation {
namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder(const char* name) {
  const char* home = std::getenv("PDX_TEST_HOME");
  fs::path dir = fs::path(home != nullptr ? home : fs::temp_directory_path().c_str()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(PropertyListFile, WritesAtomicallyAndReadsBackInEveryForm) {
  const fs::path dir = ScratchFolder("plist-files");
  const Value sample = testing::EveryTypeSample();
  for (const PropertyListFormat format : {PropertyListFormat::kXml, PropertyListFormat::kBinary}) {
    SCOPED_TRACE(PropertyListFormatName(format));
    const fs::path path = dir / "list.plist";
    ASSERT_TRUE(WritePropertyListFile(path, Value("old"), format).ok());
    ::chmod(path.c_str(), 0640);  // a mode the user chose survives the rewrite
    auto written = WritePropertyListFile(path, sample, format);
    ASSERT_TRUE(written.ok()) << written.error();
    PropertyListFormat detected = PropertyListFormat::kOpenStep;
    auto back = ReadPropertyListFile(path, &detected);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(detected, format);
    EXPECT_EQ(*back, sample);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the list itself is left behind: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
}

TEST(PropertyListFile, FailuresAreReportedWithThePath) {
  const fs::path dir = ScratchFolder("plist-failures");
  auto missing = ReadPropertyListFile(dir / "missing.plist");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("missing.plist"), std::string::npos) << missing.error();

  auto no_folder = WritePropertyListFile(dir / "absent" / "x.plist", Value(1));
  ASSERT_FALSE(no_folder.ok());
  EXPECT_NE(no_folder.error().find("x.plist"), std::string::npos) << no_folder.error();

  auto text = WritePropertyListFile(dir / "t.plist", Value(1), PropertyListFormat::kOpenStep);
  EXPECT_FALSE(text.ok());

  auto null_value = WritePropertyListFile(dir / "n.plist", Value());
  ASSERT_FALSE(null_value.ok());
  EXPECT_FALSE(fs::exists(dir / "n.plist"));

  { std::ofstream(dir / "big.plist") << std::string(100, ' ') << "(a)"; }
  auto too_big = ReadPropertyListFile(dir / "big.plist", nullptr, 50);
  ASSERT_FALSE(too_big.ok());
  EXPECT_NE(too_big.error().find("limit"), std::string::npos) << too_big.error();
  EXPECT_TRUE(ReadPropertyListFile(dir / "big.plist").ok());

  { std::ofstream(dir / "damaged.plist") << "<plist><dict><key>a</key>"; }
  auto damaged = ReadPropertyListFile(dir / "damaged.plist");
  ASSERT_FALSE(damaged.ok());
  EXPECT_NE(damaged.error().find("damaged.plist: damaged XML"), std::string::npos)
      << damaged.error();
}

}  // namespace
}  // namespace pdx::foundation
