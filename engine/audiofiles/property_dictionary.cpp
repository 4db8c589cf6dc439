#include "audiofiles/property_dictionary.h"

#include <utility>

namespace pdx {

using foundation::Value;

PropertyDictionary PropertyDictionary::NewMutable() {
  return PropertyDictionary(new foundation::Dictionary, true, true);
}

PropertyDictionary::~PropertyDictionary() {
  if (release_) delete dictionary_;
}

PropertyDictionary::PropertyDictionary(PropertyDictionary&& other) noexcept
    : dictionary_(std::exchange(other.dictionary_, nullptr)),
      release_(std::exchange(other.release_, 0u)),
      mutable_(std::exchange(other.mutable_, 0u)) {}

PropertyDictionary& PropertyDictionary::operator=(PropertyDictionary&& other) noexcept {
  if (this != &other) {
    if (release_) delete dictionary_;
    dictionary_ = std::exchange(other.dictionary_, nullptr);
    release_ = std::exchange(other.release_, 0u);
    mutable_ = std::exchange(other.mutable_, 0u);
  }
  return *this;
}

foundation::Dictionary* PropertyDictionary::Detach() {
  release_ = 0;
  return std::exchange(dictionary_, nullptr);
}

const Value* PropertyDictionary::Find(const std::string& key) const {
  if (!dictionary_) return nullptr;
  auto it = dictionary_->find(key);
  return it == dictionary_->end() ? nullptr : &it->second;
}

bool PropertyDictionary::HasKey(const std::string& key) const { return Find(key) != nullptr; }

std::uint32_t PropertyDictionary::Count() const {
  return dictionary_ ? static_cast<std::uint32_t>(dictionary_->size()) : 0;
}

bool PropertyDictionary::GetKeysAndValues(std::vector<std::string>* keys) const {
  if (!dictionary_ || !keys) return false;
  keys->clear();
  for (const auto& [k, v] : *dictionary_) keys->push_back(k);
  return true;
}

bool PropertyDictionary::GetValue(const std::string& key, Value* out) const {
  const Value* v = Find(key);
  if (!v || v->is_null()) return false;
  if (out) *out = *v;
  return true;
}

bool PropertyDictionary::GetBool(const std::string& key, bool* out) const {
  const Value* v = Find(key);
  if (!v) return false;
  if (v->is_bool()) {
    *out = v->as_bool();
    return true;
  }
  if (v->is_integer() || v->type() == Value::Type::kReal) {
    *out = static_cast<std::int32_t>(v->as_int()) > 0;
    return true;
  }
  return false;
}

namespace {
bool IsNumber(const Value* v) {
  return v && (v->is_integer() || v->type() == Value::Type::kReal);
}
}  // namespace

bool PropertyDictionary::GetSInt32(const std::string& key, std::int32_t* out) const {
  const Value* v = Find(key);
  if (!IsNumber(v)) return false;
  *out = static_cast<std::int32_t>(v->as_int());
  return true;
}
bool PropertyDictionary::GetSInt64(const std::string& key, std::int64_t* out) const {
  const Value* v = Find(key);
  if (!IsNumber(v)) return false;
  *out = v->as_int();
  return true;
}
bool PropertyDictionary::GetFloat32(const std::string& key, float* out) const {
  const Value* v = Find(key);
  if (!IsNumber(v)) return false;
  *out = static_cast<float>(v->as_real());
  return true;
}
bool PropertyDictionary::GetFloat64(const std::string& key, double* out) const {
  const Value* v = Find(key);
  if (!IsNumber(v)) return false;
  *out = v->as_real();
  return true;
}
bool PropertyDictionary::GetString(const std::string& key, std::string* out) const {
  const Value* v = Find(key);
  if (!v || v->type() != Value::Type::kString) return false;
  *out = v->as_string();
  return true;
}
bool PropertyDictionary::GetArray(const std::string& key, foundation::Array* out) const {
  const Value* v = Find(key);
  if (!v || v->type() != Value::Type::kArray) return false;
  *out = v->as_array();
  return true;
}
bool PropertyDictionary::GetDictionary(const std::string& key, foundation::Dictionary* out) const {
  const Value* v = Find(key);
  if (!v || v->type() != Value::Type::kDictionary) return false;
  *out = v->as_dictionary();
  return true;
}
bool PropertyDictionary::GetData(const std::string& key, foundation::Data* out) const {
  const Value* v = Find(key);
  if (!v || v->type() != Value::Type::kData) return false;
  *out = v->as_data();
  return true;
}
bool PropertyDictionary::GetValueForCStringKey(const char* key, Value* out) const {
  return key && GetValue(std::string(key), out);
}

bool PropertyDictionary::SetValue(const std::string& key, const Value& value) {
  if (!dictionary_ || !mutable_) return false;
  (*dictionary_)[key] = value;
  return true;
}
bool PropertyDictionary::SetSInt32(const std::string& key, std::int32_t v) {
  return SetValue(key, Value(v));
}
bool PropertyDictionary::SetSInt64(const std::string& key, std::int64_t v) {
  return SetValue(key, Value(v));
}
bool PropertyDictionary::SetFloat32(const std::string& key, float v) {
  return SetValue(key, Value(static_cast<double>(v)));
}
bool PropertyDictionary::SetFloat64(const std::string& key, double v) {
  return SetValue(key, Value(v));
}
bool PropertyDictionary::SetValueForCStringKey(const char* key, const Value& value) {
  return key && SetValue(std::string(key), value);
}
bool PropertyDictionary::SetCStringValue(const std::string& key, const char* value) {
  return value && SetValue(key, Value(value));
}

}  // namespace pdx
