// Property-list values: the data model shared by property lists, user
// defaults and notification user info. A value is one of null, boolean,
// integer (signed or unsigned 64-bit), real, string (UTF-8), data, date,
// UID, array or dictionary. Values are immutable once shared; copies are
// cheap (containers are held by shared pointer).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pdx::foundation {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

// Seconds since 2001-01-01 00:00:00 UTC, the property-list epoch.
struct Date {
  double seconds = 0;
  friend bool operator==(const Date&, const Date&) = default;
};
// A keyed-archive object reference.
struct Uid {
  std::uint64_t value = 0;
  friend bool operator==(const Uid&, const Uid&) = default;
};
// A 64-bit integer that remembers whether it was written unsigned
// (values above INT64_MAX only fit as unsigned).
struct Integer {
  std::int64_t bits = 0;
  bool is_unsigned = false;
  friend bool operator==(const Integer&, const Integer&) = default;
};

class Value {
 public:
  enum class Type {
    kNull,
    kBool,
    kInteger,
    kReal,
    kString,
    kData,
    kDate,
    kUid,
    kArray,
    kDictionary
  };

  Value() = default;
  Value(bool b) : v_(b) {}                                                     // NOLINT
  Value(int i) : v_(Integer{i, false}) {}                                      // NOLINT
  Value(unsigned int u) : v_(Integer{static_cast<std::int64_t>(u), false}) {}  // NOLINT
  Value(long long i) : v_(Integer{static_cast<std::int64_t>(i), false}) {}     // NOLINT
  Value(unsigned long long u)                                                  // NOLINT
      : v_(Integer{static_cast<std::int64_t>(u), true}) {}
  Value(std::int64_t i) : v_(Integer{i, false}) {}                               // NOLINT
  Value(std::uint64_t u) : v_(Integer{static_cast<std::int64_t>(u), true}) {}    // NOLINT
  Value(Integer i) : v_(i) {}                                                    // NOLINT
  Value(double d) : v_(d) {}                                                     // NOLINT
  Value(const char* s) : v_(std::string(s)) {}                                   // NOLINT
  Value(std::string s) : v_(std::move(s)) {}                                     // NOLINT
  Value(std::string_view s) : v_(std::string(s)) {}                              // NOLINT
  Value(Data d) : v_(std::make_shared<const Data>(std::move(d))) {}              // NOLINT
  Value(Date d) : v_(d) {}                                                       // NOLINT
  Value(Uid u) : v_(u) {}                                                        // NOLINT
  Value(Array a) : v_(std::make_shared<const Array>(std::move(a))) {}            // NOLINT
  Value(Dictionary d) : v_(std::make_shared<const Dictionary>(std::move(d))) {}  // NOLINT

  Type type() const { return static_cast<Type>(v_.index()); }
  bool is_null() const { return type() == Type::kNull; }
  bool is_bool() const { return type() == Type::kBool; }
  bool is_integer() const { return type() == Type::kInteger; }
  bool is_real() const { return type() == Type::kReal; }
  bool is_number() const { return is_integer() || is_real(); }
  bool is_string() const { return type() == Type::kString; }
  bool is_data() const { return type() == Type::kData; }
  bool is_date() const { return type() == Type::kDate; }
  bool is_uid() const { return type() == Type::kUid; }
  bool is_array() const { return type() == Type::kArray; }
  bool is_dictionary() const { return type() == Type::kDictionary; }

  // Typed access; a value of another type gives the empty/zero form.
  // Numeric conversions saturate at the target's range (NaN gives 0);
  // strings convert from their leading number after blanks, as in "12abc".
  bool as_bool() const;           // booleans, numbers (non-zero), "YES"/"true"/"1" strings
                                  // (first letter Y, y, T or t, or a non-zero number)
  std::int64_t as_int() const;    // integers, reals (truncated), numeric strings, booleans
  std::uint64_t as_uint() const;  // the same; negative values give 0
  double as_real() const;         // reals, integers, numeric strings, booleans
  const std::string& as_string() const;
  const Data& as_data() const;
  Date as_date() const;
  Uid as_uid() const;
  Integer as_integer() const;  // integers as stored; other numbers as as_int()
  const Array& as_array() const;
  const Dictionary& as_dictionary() const;

  // Dictionary lookup; null when absent or not a dictionary.
  const Value* find(std::string_view key) const;
  // Array element; null when out of range or not an array.
  const Value* at(std::size_t index) const;
  std::size_t size() const;  // element count of arrays and dictionaries, else 0

  // Deep equality (integers compare by bits and signedness-insensitively
  // where the value fits both; a NaN real or date equals a NaN).
  friend bool operator==(const Value& a, const Value& b);

  // Identity of the shared container (the same object shared twice in a
  // list has the same identity): arrays, dictionaries and data; null for
  // scalars.
  const void* container_identity() const;

 private:
  std::variant<std::monostate, bool, Integer, double, std::string, std::shared_ptr<const Data>,
               Date, Uid, std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>>
      v_;
};

}  // namespace pdx::foundation
