#include "core/file_spec.h"

#include <filesystem>

#include "toolbox/files.h"

namespace pdx::guikit {

bool GFileSpec::Exists() const {
  FSSpec found;
  return FSMakeFSSpec(spec_.vRefNum, spec_.parID, spec_.name, &found) == noErr;
}

bool GFileSpec::Delete() const {
  const OSErr err = FSpDelete(&spec_);
  return err == noErr || err == fnfErr;
}

void GFileSpec::AppendSuffix(const std::string& suffix) {
  std::string name = toolbox::SpecName(spec_) + suffix;
  if (name.size() > 63) name.resize(63);
  toolbox::SetPascalName(spec_.name, name);
}

std::uint64_t GFileSpec::Size() const {
  std::filesystem::path path;
  if (toolbox::SpecPath(spec_, &path) != noErr) return 0;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace pdx::guikit
