#include "core/exceptions.h"

namespace pdx::guikit {
namespace {

SInt32 g_res_error = 0;
SInt32 g_mem_error = 0;

bool IsResourceError(SInt32 code) {
  switch (code) {
    case -192:
    case -193:
    case -194:
    case -196:
    case -198:
    case -199:
      return true;
    default:
      return false;
  }
}

bool IsFileError(SInt32 code) {
  // -37 (bad name) and -50 (parameter error) sit between file errors but
  // are not file errors themselves.
  return (code >= -36 && code <= -33) || (code >= -49 && code <= -38) ||
         (code >= -57 && code <= -51) || code == -61 || code == -120 || code == -121 ||
         code == -124;
}

}  // namespace

void GThrowIf(SInt32 condition) {
  if (condition != 0) throw GSystemException(0, "conditional error");
}

void GThrowOSErr(SInt32 code) {
  if (code == -108) throw GSysMemoryException();
  if (IsResourceError(code)) throw GSystemException(code, "Resource error");
  if (IsFileError(code)) throw GSystemException(code, "File error");
  throw GSystemException(code, "Error");
}

SInt32 ResError() {
  return g_res_error;
}
SInt32 MemError() {
  return g_mem_error;
}
void SetResError(SInt32 code) {
  g_res_error = code;
}
void SetMemError(SInt32 code) {
  g_mem_error = code;
}

void GThrowIfResError() {
  GThrowIfOSErr(ResError());
}
void GThrowIfMemError() {
  GThrowIfOSErr(MemError());
}

void GThrowIfResNull(const void* handle) {
  if (handle == nullptr) throw GSystemException(-192, "Resource was NULL");
  GThrowIfResError();
}

void GThrowIfMemNull(const void* handle) {
  if (handle == nullptr) throw GSysMemoryException();
  GThrowIfMemError();
}

}  // namespace pdx::guikit
