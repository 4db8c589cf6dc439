// Sample values and byte helpers shared by the property-list tests.
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/property_list.h"
#include "foundation/value.h"

namespace pdx::foundation {

// Readable test failure messages: a compact one-line form of a value.
inline void PrintTo(const Value& v, std::ostream* os) {
  switch (v.type()) {
    case Value::Type::kNull:
      *os << "null";
      break;
    case Value::Type::kBool:
      *os << (v.as_bool() ? "true" : "false");
      break;
    case Value::Type::kInteger:
      if (v.as_integer().is_unsigned) {
        *os << v.as_uint() << "u";
      } else {
        *os << v.as_int();
      }
      break;
    case Value::Type::kReal:
      *os << v.as_real() << "r";
      break;
    case Value::Type::kString:
      *os << '"' << v.as_string() << '"';
      break;
    case Value::Type::kData:
      *os << "<" << v.as_data().size() << " bytes>";
      break;
    case Value::Type::kDate:
      *os << "date(" << v.as_date().seconds << ")";
      break;
    case Value::Type::kUid:
      *os << "uid(" << v.as_uid().value << ")";
      break;
    case Value::Type::kArray: {
      *os << "(";
      const char* sep = "";
      for (const Value& e : v.as_array()) {
        *os << sep;
        PrintTo(e, os);
        sep = ", ";
      }
      *os << ")";
      break;
    }
    case Value::Type::kDictionary: {
      *os << "{";
      for (const auto& [k, e] : v.as_dictionary()) {
        *os << k << " = ";
        PrintTo(e, os);
        *os << "; ";
      }
      *os << "}";
      break;
    }
  }
}

}  // namespace pdx::foundation

namespace pdx::foundation::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// A dictionary holding every value type, the integer and real edge values,
// non-ASCII text (including a character outside the BMP), empty and nested
// containers, and one dictionary shared under two keys.
inline Value EveryTypeSample() {
  const Value shared(Dictionary{{"shared", Value("twice")}, {"n", Value(1)}});
  Data bytes(256);
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  Dictionary d;
  d["true"] = true;
  d["false"] = false;
  d["zero"] = 0;
  d["int8"] = 200;
  d["int16"] = 40000;
  d["int32"] = std::int64_t{3'000'000'000};
  d["int64"] = std::int64_t{1} << 40;
  d["negative"] = -1;
  d["int64_min"] = std::numeric_limits<std::int64_t>::min();
  d["int64_max"] = std::numeric_limits<std::int64_t>::max();
  d["uint64_max"] = std::numeric_limits<std::uint64_t>::max();
  d["uint64_above_int64"] = std::uint64_t{0x8000'0000'0000'0000};
  d["real"] = 3.25;
  d["real_negative"] = -0.1;
  d["real_tiny"] = 4.9e-324;
  d["real_huge"] = 1.7976931348623157e308;
  d["real_infinite"] = -std::numeric_limits<double>::infinity();
  d["real_nan"] = std::numeric_limits<double>::quiet_NaN();
  d["date"] = Date{694'224'000};       // 2023-01-01T00:00:00Z
  d["date_old"] = Date{-978'307'200};  // 1970-01-01T00:00:00Z
  d["data"] = std::move(bytes);
  d["data_empty"] = Data{};
  d["ascii"] = "plain text";
  d["unicode"] =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB9";  // Grüße 日本 🎹
  d["markup"] = "a<b & c>d \"q\" 'x' ]]> \ttab\nline\rreturn";
  d["string_empty"] = "";
  d["long_string"] = std::string(300, 'x');
  d["uid"] = Uid{42};
  d["uid_wide"] = Uid{0xFFFF'FFFF};  // the widest UID other readers take
  d["array_empty"] = Array{};
  d["dict_empty"] = Dictionary{};
  d["nested"] = Array{Value(Array{Value(Array{Value(1), Value(2)})}),
                      Value(Dictionary{{"deep", Value(Dictionary{{"x", Value("y")}})}})};
  d["first"] = shared;
  d["second"] = shared;
  d["Gr\xC3\xBC\xC3\x9F"
    "e key"] = "a non-ASCII key";
  Array many;
  for (int i = 0; i < 40; ++i) many.push_back(Value(i % 7));  // longer than a marker's nibble
  d["many"] = std::move(many);
  return Value(std::move(d));
}

}  // namespace pdx::foundation::testing
