#include "foundation/value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/property_list_internal.h"

namespace pdx::foundation {
namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;  // 2^63, exact as a double
constexpr double kTwoTo64 = 18446744073709551616.0;

std::int64_t SaturateToInt(double d) {
  if (std::isnan(d)) return 0;
  if (d >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (d < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);  // truncates toward zero
}

std::uint64_t SaturateToUint(double d) {
  if (std::isnan(d) || d <= 0) return 0;
  if (d >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

// The text after leading blanks, with a leading '+' dropped (from_chars
// does not take one) and `negative` set for a leading '-'.
std::string_view NumberText(const std::string& s, bool* negative) {
  std::size_t i = 0;
  while (i < s.size() && plist_internal::IsBlank(s[i])) ++i;
  std::string_view t(s.data() + i, s.size() - i);
  *negative = !t.empty() && t[0] == '-';
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  return t;
}

double StringToReal(const std::string& s) {
  bool negative = false;
  const std::string_view t = NumberText(s, &negative);
  double d = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    return plist_internal::OutOfRangeReal(t.substr(0, static_cast<std::size_t>(r.ptr - t.data())));
  }
  return r.ec == std::errc() ? d : 0.0;
}

std::int64_t StringToInt(const std::string& s) {
  bool negative = false;
  const std::string_view t = NumberText(s, &negative);
  std::int64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<std::int64_t>::min()
                    : std::numeric_limits<std::int64_t>::max();
  }
  return r.ec == std::errc() ? v : 0;
}

std::uint64_t StringToUint(const std::string& s) {
  bool negative = false;
  const std::string_view t = NumberText(s, &negative);
  if (negative) return 0;
  std::uint64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
  return r.ec == std::errc() ? v : 0;
}

bool StringToBool(const std::string& s) {
  bool negative = false;
  const std::string_view t = NumberText(s, &negative);
  if (t.empty()) return false;
  const char c = t[0];
  if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
  const double d = StringToReal(s);
  return d != 0 && !std::isnan(d);
}

// Integers are equal when they denote the same number: signedness only
// matters for bit patterns that read differently as signed and unsigned.
bool IntegersEqual(const Integer& a, const Integer& b) {
  if (a.bits != b.bits) return false;
  return a.is_unsigned == b.is_unsigned || a.bits >= 0;
}

bool RealsEqual(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

bool Value::as_bool() const {
  switch (type()) {
    case Type::kBool:
      return std::get<bool>(v_);
    case Type::kInteger:
      return std::get<Integer>(v_).bits != 0;
    case Type::kReal:
      return std::get<double>(v_) != 0 && !std::isnan(std::get<double>(v_));
    case Type::kString:
      return StringToBool(std::get<std::string>(v_));
    default:
      return false;
  }
}

std::int64_t Value::as_int() const {
  switch (type()) {
    case Type::kBool:
      return std::get<bool>(v_) ? 1 : 0;
    case Type::kInteger: {
      const Integer& i = std::get<Integer>(v_);
      if (i.is_unsigned && i.bits < 0) return std::numeric_limits<std::int64_t>::max();
      return i.bits;
    }
    case Type::kReal:
      return SaturateToInt(std::get<double>(v_));
    case Type::kString:
      return StringToInt(std::get<std::string>(v_));
    default:
      return 0;
  }
}

std::uint64_t Value::as_uint() const {
  switch (type()) {
    case Type::kBool:
      return std::get<bool>(v_) ? 1 : 0;
    case Type::kInteger: {
      const Integer& i = std::get<Integer>(v_);
      if (!i.is_unsigned && i.bits < 0) return 0;
      return static_cast<std::uint64_t>(i.bits);
    }
    case Type::kReal:
      return SaturateToUint(std::get<double>(v_));
    case Type::kString:
      return StringToUint(std::get<std::string>(v_));
    default:
      return 0;
  }
}

double Value::as_real() const {
  switch (type()) {
    case Type::kBool:
      return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::kInteger: {
      const Integer& i = std::get<Integer>(v_);
      if (i.is_unsigned) return static_cast<double>(static_cast<std::uint64_t>(i.bits));
      return static_cast<double>(i.bits);
    }
    case Type::kReal:
      return std::get<double>(v_);
    case Type::kString:
      return StringToReal(std::get<std::string>(v_));
    default:
      return 0.0;
  }
}

const std::string& Value::as_string() const {
  static const std::string kEmpty;
  if (const auto* s = std::get_if<std::string>(&v_)) return *s;
  return kEmpty;
}

const Data& Value::as_data() const {
  static const Data kEmpty;
  if (const auto* d = std::get_if<std::shared_ptr<const Data>>(&v_)) return **d;
  return kEmpty;
}

Date Value::as_date() const {
  if (const auto* d = std::get_if<Date>(&v_)) return *d;
  return Date{};
}

Uid Value::as_uid() const {
  if (const auto* u = std::get_if<Uid>(&v_)) return *u;
  return Uid{};
}

Integer Value::as_integer() const {
  if (const auto* i = std::get_if<Integer>(&v_)) return *i;
  return Integer{as_int(), false};
}

const Array& Value::as_array() const {
  static const Array kEmpty;
  if (const auto* a = std::get_if<std::shared_ptr<const Array>>(&v_)) return **a;
  return kEmpty;
}

const Dictionary& Value::as_dictionary() const {
  static const Dictionary kEmpty;
  if (const auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&v_)) return **d;
  return kEmpty;
}

const Value* Value::find(std::string_view key) const {
  const auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&v_);
  if (d == nullptr) return nullptr;
  const auto it = (*d)->find(key);
  return it == (*d)->end() ? nullptr : &it->second;
}

const Value* Value::at(std::size_t index) const {
  const auto* a = std::get_if<std::shared_ptr<const Array>>(&v_);
  if (a == nullptr || index >= (*a)->size()) return nullptr;
  return &(**a)[index];
}

std::size_t Value::size() const {
  if (const auto* a = std::get_if<std::shared_ptr<const Array>>(&v_)) return (*a)->size();
  if (const auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&v_)) return (*d)->size();
  return 0;
}

bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::kNull:
      return true;
    case Value::Type::kBool:
      return std::get<bool>(a.v_) == std::get<bool>(b.v_);
    case Value::Type::kInteger:
      return IntegersEqual(std::get<Integer>(a.v_), std::get<Integer>(b.v_));
    case Value::Type::kReal:
      return RealsEqual(std::get<double>(a.v_), std::get<double>(b.v_));
    case Value::Type::kString:
      return std::get<std::string>(a.v_) == std::get<std::string>(b.v_);
    case Value::Type::kData: {
      const auto& x = std::get<std::shared_ptr<const Data>>(a.v_);
      const auto& y = std::get<std::shared_ptr<const Data>>(b.v_);
      return x == y || *x == *y;
    }
    case Value::Type::kDate:
      return RealsEqual(std::get<Date>(a.v_).seconds, std::get<Date>(b.v_).seconds);
    case Value::Type::kUid:
      return std::get<Uid>(a.v_) == std::get<Uid>(b.v_);
    case Value::Type::kArray: {
      const auto& x = std::get<std::shared_ptr<const Array>>(a.v_);
      const auto& y = std::get<std::shared_ptr<const Array>>(b.v_);
      return x == y || *x == *y;
    }
    case Value::Type::kDictionary: {
      const auto& x = std::get<std::shared_ptr<const Dictionary>>(a.v_);
      const auto& y = std::get<std::shared_ptr<const Dictionary>>(b.v_);
      return x == y || *x == *y;
    }
  }
  return false;
}

const void* Value::container_identity() const {
  if (const auto* d = std::get_if<std::shared_ptr<const Data>>(&v_)) return d->get();
  if (const auto* a = std::get_if<std::shared_ptr<const Array>>(&v_)) return a->get();
  if (const auto* d = std::get_if<std::shared_ptr<const Dictionary>>(&v_)) return d->get();
  return nullptr;
}

}  // namespace pdx::foundation
