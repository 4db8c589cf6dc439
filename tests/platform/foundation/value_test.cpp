#include "foundation/value.h"

#include <gtest/gtest.h>

#include "platform/foundation/property_list_samples.h"

#include <cmath>
#include <limits>

namespace pdx::foundation {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUMax = std::numeric_limits<std::uint64_t>::max();

TEST(Value, NumericConversionsSaturateAndParseStrings) {
  struct Case {
    Value v;
    std::int64_t as_int;
    std::uint64_t as_uint;
    double as_real;
    bool as_bool;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {Value(), 0, 0, 0.0, false},
      {Value(true), 1, 1, 1.0, true},
      {Value(false), 0, 0, 0.0, false},
      {Value(-7), -7, 0, -7.0, true},  // negative to unsigned gives 0
      {Value(kMin), kMin, 0, -9223372036854775808.0, true},
      {Value(kUMax), kMax, kUMax, 18446744073709551616.0, true},  // unsigned above INT64_MAX
      {Value(std::uint64_t{42}), 42, 42, 42.0, true},
      {Value(2.9), 2, 2, 2.9, true},
      {Value(-2.9), -2, 0, -2.9, true},
      {Value(1e30), kMax, kUMax, 1e30, true},
      {Value(-1e30), kMin, 0, -1e30, true},
      {Value(nan), 0, 0, nan, false},
      {Value(0.0), 0, 0, 0.0, false},
      {Value("  12abc"), 12, 12, 12.0, true},
      {Value("+5"), 5, 5, 5.0, true},
      {Value("-3.5"), -3, 0, -3.5, true},
      {Value("1e3"), 1, 1, 1000.0, true},
      {Value("99999999999999999999"), kMax, kUMax, 1e20, true},
      {Value("-99999999999999999999"), kMin, 0, -1e20, true},
      {Value("1e999"), 1, 1, std::numeric_limits<double>::infinity(), true},
      {Value("YES"), 0, 0, 0.0, true},
      {Value("yes"), 0, 0, 0.0, true},
      {Value("true"), 0, 0, 0.0, true},
      {Value("NO"), 0, 0, 0.0, false},
      {Value("0"), 0, 0, 0.0, false},
      {Value("0.0"), 0, 0, 0.0, false},
      {Value(""), 0, 0, 0.0, false},
      {Value(Data{1, 2}), 0, 0, 0.0, false},
      {Value(Array{Value(1)}), 0, 0, 0.0, false},
      {Value(Date{5}), 0, 0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "type " << static_cast<int>(c.v.type()) << " " << c.v.as_string());
    EXPECT_EQ(c.v.as_int(), c.as_int);
    EXPECT_EQ(c.v.as_uint(), c.as_uint);
    if (std::isnan(c.as_real)) {
      EXPECT_TRUE(std::isnan(c.v.as_real()));
    } else {
      EXPECT_DOUBLE_EQ(c.v.as_real(), c.as_real);
    }
    EXPECT_EQ(c.v.as_bool(), c.as_bool);
  }
}

TEST(Value, OtherTypesGiveEmptyForms) {
  const Value i(5);
  EXPECT_EQ(i.as_string(), "");
  EXPECT_TRUE(i.as_data().empty());
  EXPECT_TRUE(i.as_array().empty());
  EXPECT_TRUE(i.as_dictionary().empty());
  EXPECT_EQ(i.as_date(), Date{});
  EXPECT_EQ(i.as_uid(), Uid{});
  EXPECT_EQ(i.find("x"), nullptr);
  EXPECT_EQ(i.at(0), nullptr);
  EXPECT_EQ(i.size(), 0u);
  EXPECT_EQ(i.container_identity(), nullptr);
  EXPECT_EQ(Value(2.7).as_integer(), (Integer{2, false}));
  EXPECT_EQ(Value(kUMax).as_integer(), (Integer{-1, true}));
}

TEST(Value, ConstructorsPickTheIntendedType) {
  EXPECT_TRUE(Value(5u).is_integer());
  EXPECT_TRUE(Value(5ll).is_integer());
  EXPECT_EQ(Value(5ull).as_integer(), (Integer{5, true}));
  EXPECT_TRUE(Value(1.5f).is_real());
  EXPECT_TRUE(Value("text").is_string());
  EXPECT_TRUE(Value(std::string_view("text")).is_string());
  EXPECT_TRUE(Value(true).is_bool());
}

TEST(Value, ContainersLookUpAndShareIdentity) {
  const Value inner(Array{Value(1), Value("two")});
  const Value dict(Dictionary{{"a", inner}, {"b", inner}, {"n", Value(3)}});
  ASSERT_NE(dict.find("a"), nullptr);
  EXPECT_EQ(dict.find("missing"), nullptr);
  EXPECT_EQ(dict.size(), 3u);
  EXPECT_EQ(dict.find("a")->at(1)->as_string(), "two");
  EXPECT_EQ(dict.find("a")->at(2), nullptr);
  // Copies share the container; an equal container built apart does not.
  EXPECT_EQ(dict.find("a")->container_identity(), dict.find("b")->container_identity());
  const Value twin(Array{Value(1), Value("two")});
  EXPECT_NE(twin.container_identity(), inner.container_identity());
  EXPECT_EQ(twin, inner);
  EXPECT_NE(Value(Data{1}).container_identity(), nullptr);
}

TEST(Value, DeepEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value a, b;
    bool equal;
  };
  const Case cases[] = {
      {Value(5), Value(std::uint64_t{5}), true},  // same number, either signedness
      {Value(-1), Value(kUMax), false},           // same bits, different numbers
      {Value(kUMax), Value(kUMax), true},
      {Value(1), Value(1.0), false},  // types differ
      {Value(1), Value(true), false},
      {Value(nan), Value(nan), true},
      {Value(Date{nan}), Value(Date{nan}), true},
      {Value(0.0), Value(-0.0), true},
      {Value(Uid{3}), Value(Uid{3}), true},
      {Value(Uid{3}), Value(3), false},
      {Value(Data{1, 2}), Value(Data{1, 2}), true},
      {Value(Data{1, 2}), Value(Data{1}), false},
      {Value(Array{Value(Dictionary{{"k", Value("v")}})}),
       Value(Array{Value(Dictionary{{"k", Value("v")}})}), true},
      {Value(Array{Value(Dictionary{{"k", Value("v")}})}),
       Value(Array{Value(Dictionary{{"k", Value("w")}})}), false},
      {Value(Dictionary{{"k", Value(1)}}), Value(Dictionary{{"j", Value(1)}}), false},
      {Value(Array{}), Value(Dictionary{}), false},
      {Value(), Value(), true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
    EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
  }
}

}  // namespace
}  // namespace pdx::foundation
