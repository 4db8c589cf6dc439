// The view framework's exceptions and the checks that throw them. Every
// failure inside the framework is thrown as one of three classes: a missing
// named resource, a failed check or system call (with its status code), or
// an out-of-memory condition (a std::bad_alloc, so generic handlers see it).
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace pdx::guikit {

using SInt32 = std::int32_t;

// A named resource (an image, a font) is missing or was asked for without a name.
class GResException : public std::runtime_error {
 public:
  explicit GResException(const std::string& message) : std::runtime_error(message) {}
};

// A failed check (code 0) or a failed system call (its status code).
class GSystemException : public std::runtime_error {
 public:
  GSystemException(SInt32 code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  SInt32 Code() const noexcept { return code_; }

 private:
  SInt32 code_;
};

// An allocation returned nothing, or the system reported out of memory.
class GSysMemoryException : public std::bad_alloc {
 public:
  GSysMemoryException() = default;
};

// Throws GSysMemoryException for a null pointer; returns the pointer otherwise.
template <typename T>
T* GThrowIfNull(T* p) {
  if (p == nullptr) throw GSysMemoryException();
  return p;
}

// Throws GSystemException(0, "conditional error") when the condition is nonzero.
void GThrowIf(SInt32 condition);
// Always throws: the class and message follow the status code's family.
[[noreturn]] void GThrowOSErr(SInt32 code);
inline void GThrowIfOSErr(SInt32 code) {
  if (code != 0) GThrowOSErr(code);
}

// The last status of the resource and of the memory layer. The framework's
// resource records (and the image and font loaders, later) set them; until a
// layer reports a failure they read 0.
SInt32 ResError();
SInt32 MemError();
void SetResError(SInt32 code);
void SetMemError(SInt32 code);

void GThrowIfResError();
void GThrowIfMemError();
// A null handle: GSystemException(-192, "Resource was NULL"), without asking
// the resource status; otherwise the resource status is checked.
void GThrowIfResNull(const void* handle);
// A null handle: GSysMemoryException; otherwise the memory status is checked.
void GThrowIfMemNull(const void* handle);

}  // namespace pdx::guikit
