// GFileSpec: the framework's file reference, a 70-byte file specification
// with a file type, a creator ('****' for both means any) and a word.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/compat/files.h"

namespace pdx::guikit {

class GFileSpec {
 public:
  GFileSpec() = default;
  GFileSpec(const FSSpec& spec, OSType type, OSType creator, std::uint32_t word)
      : spec_(spec), type_(type), creator_(creator), word_(word) {}

  const FSSpec& Spec() const { return spec_; }
  OSType Type() const { return type_; }
  OSType Creator() const { return creator_; }
  std::uint32_t Word() const { return word_; }

  // Whether the named file exists.
  bool Exists() const;
  // True when the file was deleted or did not exist.
  bool Delete() const;
  // Appends to the file name (cut at 63 characters).
  void AppendSuffix(const std::string& suffix);
  // The byte size of the named file; 0 when it cannot be read.
  std::uint64_t Size() const;

 private:
  FSSpec spec_{};
  OSType type_ = 0;
  OSType creator_ = 0;
  std::uint32_t word_ = 0;
};

}  // namespace pdx::guikit
