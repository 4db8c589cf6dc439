// The framework's allocation and argument checks: GThrowIfNull returns its
// pointer or throws GSysMemoryException; GThrowIf throws GSystemException
// for a non-zero value. Constructors of plug-ins, parameters and DSP
// objects use them to refuse an argument; nothing in the framework catches
// them below the plug-in's initialisation.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace pdx::plugins {

class GSystemException : public std::runtime_error {
 public:
  explicit GSystemException(std::int64_t code = 0)
      : std::runtime_error("plug-in framework error"), code_(code) {}
  std::int64_t Code() const { return code_; }

 private:
  std::int64_t code_;
};

class GSysMemoryException : public GSystemException {
 public:
  GSysMemoryException() : GSystemException(-108) {}
};

template <typename T>
T* GThrowIfNull(T* pointer) {
  if (pointer == nullptr) throw GSysMemoryException();
  return pointer;
}

// Refuses an argument: the null form of the check.
[[noreturn]] inline void GThrowIfNull(std::nullptr_t) {
  throw GSysMemoryException();
}

template <typename T>
void GThrowIf(T value) {
  if (value != T{}) throw GSystemException(static_cast<std::int64_t>(value));
}

}  // namespace pdx::plugins
