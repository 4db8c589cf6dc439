#include "Application/data_digest.h"

#include <gtest/gtest.h>

#include <string>

namespace pdx {
namespace {

std::string Hex(const foundation::Data& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : d) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

foundation::Data Bytes(std::string_view s) {
  return foundation::Data(s.begin(), s.end());
}

TEST(DataDigest, MatchesTheReferenceVectors) {
  struct Case {
    const char* input;
    const char* md5;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    const foundation::Data digest = MD5(Bytes(c.input));
    ASSERT_EQ(digest.size(), kMD5DigestLength);
    EXPECT_EQ(Hex(digest), c.md5) << '"' << c.input << '"';
  }
}

TEST(DataDigest, DependsOnTheBytesOnly) {
  const foundation::Data a = Bytes("same bytes");
  foundation::Data b;
  for (char ch : std::string("same bytes")) b.push_back(static_cast<std::uint8_t>(ch));
  b.reserve(1024);  // a different buffer, made another way
  EXPECT_EQ(MD5(a), MD5(b));
  EXPECT_EQ(MD5(std::span<const std::uint8_t>(b.data(), 4)), MD5(Bytes("same")));
  EXPECT_NE(MD5(a), MD5(Bytes("same bytes.")));
}

}  // namespace
}  // namespace pdx
