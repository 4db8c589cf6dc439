// CValueSource: the root of every processing object of the built-in
// plug-ins. Editors read results from it by key (a 4-byte value or a
// block); the root answers no key and ignores writes. One shared instance
// is the framework's empty value source.
#pragma once

#include <cstdint>

namespace pdx::plugins {

class CValueSource {
 public:
  virtual ~CValueSource() = default;
  virtual std::int32_t Query() { return 0; }
  // A pointer to the value of `key` (size bytes, element), or null.
  virtual void* GetKeyedValue(std::int32_t /*key*/, std::int32_t /*size*/, std::int32_t /*element*/,
                              std::int32_t /*flags*/) {
    return nullptr;
  }
  virtual void SetKeyedValue(std::int32_t /*key*/, const void* /*value*/, std::int32_t /*size*/,
                             std::int32_t /*element*/, std::int32_t /*flags*/) {}

  static CValueSource& Empty() {
    static CValueSource empty;
    return empty;
  }
};

}  // namespace pdx::plugins
