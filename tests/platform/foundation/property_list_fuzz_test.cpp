// Deterministic mutation of valid lists: every variant must read without a
// crash (the sanitizer builds catch out-of-range reads), and whatever reads
// must write and read back to the same value.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "foundation/property_list.h"
#include "platform/foundation/property_list_samples.h"

namespace pdx::foundation {
namespace {

using testing::Bytes;

// Mutants of `seed_bytes`: every truncation, then bit flips, single-byte
// sets and bursts, a quarter of them aimed at the last 64 bytes (offset
// table and trailer of a binary list).
std::vector<Bytes> Mutants(const Bytes& seed_bytes, int count, std::uint32_t seed) {
  std::mt19937 rng(seed);  // mt19937's sequence is fixed by the standard
  std::vector<Bytes> out;
  for (std::size_t n = 0; n < seed_bytes.size(); ++n) {
    out.emplace_back(seed_bytes.begin(), seed_bytes.begin() + static_cast<std::ptrdiff_t>(n));
  }
  const std::uint8_t interesting[] = {0x00, 0x01, 0x0F, 0x7F, 0x80, 0xFF, 0x10, 0x5F, 0xAF, 0xD1};
  const std::size_t size = seed_bytes.size();
  for (int i = 0; i < count; ++i) {
    Bytes b = seed_bytes;
    auto position = [&] {
      if (rng() % 4 == 0 && size > 64) return size - 64 + rng() % 64;
      return static_cast<std::size_t>(rng() % size);
    };
    switch (rng() % 4) {
      case 0:
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
          b[position()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        }
        break;
      case 1:
        b[position()] = interesting[rng() % std::size(interesting)];
        break;
      case 2:
        b[position()] = static_cast<std::uint8_t>(rng());
        break;
      default: {
        const std::size_t at = position();
        for (std::size_t k = at; k < size && k < at + 1 + rng() % 8; ++k) {
          b[k] = static_cast<std::uint8_t>(rng());
        }
      }
    }
    out.push_back(std::move(b));
  }
  return out;
}

// Returns how many mutants read as a value.
int CheckMutants(const std::vector<Bytes>& mutants) {
  int readable = 0;
  for (std::size_t i = 0; i < mutants.size(); ++i) {
    auto r = ReadPropertyList(mutants[i]);
    if (!r) {
      EXPECT_FALSE(r.error().empty()) << i;
      continue;
    }
    ++readable;
    auto again = WritePropertyListBinary(*r);
    EXPECT_TRUE(again.ok()) << i << ": " << again.error();
    if (!again) continue;
    auto back = ReadPropertyList(*again);
    EXPECT_TRUE(back.ok()) << i << ": " << back.error();
    if (!back) continue;
    EXPECT_EQ(*back, *r) << i;
  }
  return readable;
}

TEST(PropertyListFuzz, MutatedBinaryListsNeverCrash) {
  auto b = WritePropertyListBinary(testing::EveryTypeSample());
  ASSERT_TRUE(b.ok());
  const int readable = CheckMutants(Mutants(*b, 4000, 20240601));
  // Some flips land in payload bytes and leave a readable list.
  EXPECT_GT(readable, 0);
}

TEST(PropertyListFuzz, MutatedXmlAndTextListsNeverCrash) {
  const Value small(Dictionary{{"name", Value("x & y")},
                               {"list", Value(Array{Value(1), Value(2.5), Value(true)})},
                               {"data", Value(Data{1, 2, 3})},
                               {"uid", Value(Uid{3})}});
  auto xml = WritePropertyListXml(small);
  ASSERT_TRUE(xml.ok());
  CheckMutants(Mutants(testing::ToBytes(*xml), 600, 7));
  const char* text = "{ name = \"x \\\"y\\\"\"; list = (1, <0a0b>, { k = v; }); /* c */ }";
  CheckMutants(Mutants(testing::ToBytes(text), 600, 11));
}

}  // namespace
}  // namespace pdx::foundation
