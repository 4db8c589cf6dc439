// Typed access to an information dictionary of an audio file: reads with
// type checks, writes only when the wrapper was made mutable. A wrapper
// may own its dictionary (release on destruction).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/value.h"

namespace pdx {

class PropertyDictionary {
 public:
  PropertyDictionary() = default;
  PropertyDictionary(foundation::Dictionary* dictionary, bool release, bool is_mutable)
      : dictionary_(dictionary), release_(release ? 1u : 0u), mutable_(is_mutable ? 1u : 0u) {}
  // A new empty mutable dictionary that the wrapper owns.
  static PropertyDictionary NewMutable();
  ~PropertyDictionary();
  PropertyDictionary(PropertyDictionary&& other) noexcept;
  PropertyDictionary& operator=(PropertyDictionary&& other) noexcept;
  PropertyDictionary(const PropertyDictionary&) = delete;
  PropertyDictionary& operator=(const PropertyDictionary&) = delete;

  foundation::Dictionary* dictionary() const { return dictionary_; }
  // Hands the dictionary to the caller (the wrapper no longer releases it).
  foundation::Dictionary* Detach();

  bool HasKey(const std::string& key) const;
  std::uint32_t Count() const;
  bool GetKeysAndValues(std::vector<std::string>* keys) const;
  bool GetValue(const std::string& key, foundation::Value* out) const;
  bool GetBool(const std::string& key, bool* out) const;
  bool GetSInt32(const std::string& key, std::int32_t* out) const;
  bool GetSInt64(const std::string& key, std::int64_t* out) const;
  bool GetFloat32(const std::string& key, float* out) const;
  bool GetFloat64(const std::string& key, double* out) const;
  bool GetString(const std::string& key, std::string* out) const;
  bool GetArray(const std::string& key, foundation::Array* out) const;
  bool GetDictionary(const std::string& key, foundation::Dictionary* out) const;
  bool GetData(const std::string& key, foundation::Data* out) const;
  bool GetValueForCStringKey(const char* key, foundation::Value* out) const;

  bool SetValue(const std::string& key, const foundation::Value& value);
  bool SetSInt32(const std::string& key, std::int32_t v);
  bool SetSInt64(const std::string& key, std::int64_t v);
  bool SetFloat32(const std::string& key, float v);
  bool SetFloat64(const std::string& key, double v);
  bool SetValueForCStringKey(const char* key, const foundation::Value& value);
  bool SetCStringValue(const std::string& key, const char* value);

 private:
  const foundation::Value* Find(const std::string& key) const;

  foundation::Dictionary* dictionary_ = nullptr;
  std::uint32_t release_ = 0;
  std::uint32_t mutable_ = 0;
};

}  // namespace pdx
