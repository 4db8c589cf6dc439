// Font family numbers: the 16-bit numbers older code keeps for a font
// family. The system font is 0 and the application font 1; the stand-in
// families of the platform's classic typefaces have fixed numbers; every
// other installed family gets a number derived from its name, kept in a
// catalogue in the user's data folder so that it stays the same across
// runs even when families are added later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pdx::text {

// The family that stands in for the system font (number 0).
inline constexpr const char* kSystemFontFamily = "DejaVu Sans";

class FontNumbers {
 public:
  // `families`: the installed families; `catalogue`: the file numbers are
  // kept in (empty: none kept).
  FontNumbers(std::vector<std::string> families, std::filesystem::path catalogue);

  // The process-wide table over fontconfig's families and the catalogue in
  // the application's data folder.
  static FontNumbers& Shared();

  // The family's number, or nullopt when no such family is installed.
  // Names compare without regard to case.
  std::optional<short> Number(const std::string& family);
  // The family of a number, empty when none.
  std::string Name(short number) const;

 private:
  void Load();
  void Save() const;
  short Assign(const std::string& family);

  std::vector<std::string> families_;
  std::filesystem::path catalogue_;
  std::map<std::string, short> numbers_;  // lower-case name -> number
  std::map<short, std::string> names_;
};

// The families fontconfig knows, sorted, without duplicates.
std::vector<std::string> InstalledFamilies();

// The font service the view framework's platform fonts name their fonts
// in, over the shared table (the framework start installs these three):
// the number of a family, 0 when none is installed; the system font's
// family; the interface font used when a description names none.
std::int16_t FontNumberOfFamily(const std::string& family);
std::string SystemFontFamily();
std::string InterfaceFontFamily();

}  // namespace pdx::text
