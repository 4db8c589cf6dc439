#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/endian.h"
#include "korvath/data_compression.h"
#include "korvath/file_manager.h"
#include "korvath/mac_roman.h"

namespace pdx::korvath {
namespace {

using foundation::Data;

Data Bytes(std::string_view s) {
  return Data(s.begin(), s.end());
}

TEST(KorvathCompression, RoundTripsAnyBytes) {
  std::mt19937 rng(7);
  Data noise(100'000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  const Data repetitive(1 << 20, 0x5A);
  for (const Data& original : {Data{}, Bytes("a"), Bytes("documentData"), noise, repetitive}) {
    const Data packed = compressedData(original);
    ASSERT_GE(packed.size(), kCompressedHeaderSize);
    EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), "KtZ1");
    EXPECT_EQ(base::LoadBE64(packed.data() + 4), original.size());
    const auto back = decompressedData(packed);
    ASSERT_TRUE(back.has_value()) << original.size();
    EXPECT_EQ(*back, original);
  }
  EXPECT_LT(compressedData(repetitive).size(), 10'000u);
}

TEST(KorvathCompression, DamagedFormsGiveNothing) {
  const Data good = compressedData(Bytes("The quick brown fox jumps over the lazy dog, twice."));
  struct Case {
    const char* what;
    Data bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"header only", Data(good.begin(), good.begin() + kCompressedHeaderSize)});
  cases.push_back({"truncated stream", Data(good.begin(), good.end() - 3)});
  Data trailing = good;
  trailing.push_back(0);
  cases.push_back({"trailing byte", trailing});
  Data magic = good;
  magic[3] = '2';
  cases.push_back({"wrong magic", magic});
  Data shorter = good;
  base::StoreBE64(shorter.data() + 4, 10);
  cases.push_back({"length claims less", shorter});
  Data longer = good;
  base::StoreBE64(longer.data() + 4, 1000);
  cases.push_back({"length claims more", longer});
  Data huge = good;
  base::StoreBE64(huge.data() + 4, kMaxDecompressedSize + 1);
  cases.push_back({"length above the limit", huge});
  Data flipped = good;
  flipped[kCompressedHeaderSize + 5] ^= 0xFF;
  cases.push_back({"corrupted stream", flipped});
  for (const Case& c : cases) EXPECT_FALSE(decompressedData(c.bytes).has_value()) << c.what;
}

TEST(KorvathMacRoman, ReadsEveryHalfOfTheSet) {
  struct Case {
    std::uint8_t byte;
    char32_t code;
  };
  for (const Case c : {Case{0x41, U'A'}, Case{0x7F, 0x7F}, Case{0x80, 0x00C4}, Case{0x8E, 0x00E9},
                       Case{0xA5, 0x2022}, Case{0xCA, 0x00A0}, Case{0xDB, 0x20AC},
                       Case{0xF0, 0xF8FF}, Case{0xFF, 0x02C7}}) {
    EXPECT_EQ(MacRomanToUnicode(c.byte), c.code) << int(c.byte);
  }
  EXPECT_EQ(stringWithMacRomanString("Caf\x8E \xA5 \xDB"), "Café • €");
  EXPECT_EQ(stringWithMacRomanString(nullptr), "");
  EXPECT_EQ(MacRomanToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

TEST(KorvathFileManager, CreatesEveryMissingFolderAbove) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(std::getenv("PDX_TEST_HOME")) / "folders";
  const fs::path deep = root / "a" / "b" / "c";
  EXPECT_TRUE(createDirectoriesRecursivelyAtPath(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(createDirectoriesRecursivelyAtPath(deep));  // already there

  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(createDirectoriesRecursivelyAtPath(root / "file"));
  EXPECT_FALSE(createDirectoriesRecursivelyAtPath(root / "file" / "below"));
  EXPECT_FALSE(createDirectoriesRecursivelyAtPath({}));

  const fs::path with_mode = root / "m" / "n";
  EXPECT_TRUE(createDirectoriesRecursivelyAtPath(
      with_mode, {{kFilePosixPermissions, foundation::Value(0700)}}));
  struct stat st {};
  ASSERT_EQ(::stat(with_mode.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((root / "m").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace pdx::korvath
