#include "text/font_numbers.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <system_error>

#include "base/system_log.h"
#include "foundation/xdg_paths.h"

namespace pdx::text {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Fixed numbers: the system and application fonts, then the stand-ins of
// the classic families by their old numbers.
constexpr struct {
  short number;
  const char* family;
} kFixed[] = {
    {0, kSystemFontFamily},  {1, "Liberation Sans"},   {3, "DejaVu Sans Condensed"},
    {4, "DejaVu Sans Mono"}, {20, "Liberation Serif"}, {21, "Liberation Sans Narrow"},
    {22, "Liberation Mono"},
};

constexpr short kFirstDerived = 1024;
constexpr int kDerivedRange = 32767 - kFirstDerived;

std::uint32_t Fnv1a(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

std::vector<std::string> InstalledFamilies() {
  std::set<std::string> out;
  if (!FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, os);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        out.insert(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  return {out.begin(), out.end()};
}

FontNumbers::FontNumbers(std::vector<std::string> families, std::filesystem::path catalogue)
    : families_(std::move(families)), catalogue_(std::move(catalogue)) {
  for (const auto& f : kFixed) {
    numbers_[Lower(f.family)] = f.number;
    names_[f.number] = f.family;
  }
  Load();
}

FontNumbers& FontNumbers::Shared() {
  static FontNumbers shared(InstalledFamilies(), foundation::AppDataFolder() / "FontNumbers");
  return shared;
}

// The catalogue: one "number<TAB>family" line a family. Lines that do not
// parse, or that clash with a fixed or earlier number, are skipped.
void FontNumbers::Load() {
  if (catalogue_.empty()) return;
  std::ifstream in(catalogue_);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 >= line.size()) continue;
    int number = 0;
    try {
      number = std::stoi(line.substr(0, tab));
    } catch (...) {
      continue;
    }
    if (number < kFirstDerived || number > 32767) continue;
    const std::string family = line.substr(tab + 1);
    const short n = static_cast<short>(number);
    if (names_.count(n) || numbers_.count(Lower(family))) continue;
    numbers_[Lower(family)] = n;
    names_[n] = family;
  }
}

void FontNumbers::Save() const {
  if (catalogue_.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(catalogue_.parent_path(), ec);
  const auto tmp = catalogue_.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& [number, family] : names_)
      if (number >= kFirstDerived) out << number << '\t' << family << '\n';
    if (!out) {
      base::SystemLogF("Fonts: cannot write the font number catalogue {}", tmp);
      return;
    }
  }
  std::filesystem::rename(tmp, catalogue_, ec);
  if (ec) base::SystemLogF("Fonts: cannot replace {}: {}", catalogue_.string(), ec.message());
}

short FontNumbers::Assign(const std::string& family) {
  int candidate = static_cast<int>(Fnv1a(Lower(family)) % kDerivedRange);
  for (int i = 0; i < kDerivedRange; ++i) {
    const auto n = static_cast<short>(kFirstDerived + (candidate + i) % kDerivedRange);
    if (!names_.count(n)) {
      numbers_[Lower(family)] = n;
      names_[n] = family;
      Save();
      return n;
    }
  }
  return 0;
}

std::optional<short> FontNumbers::Number(const std::string& family) {
  const std::string key = Lower(family);
  auto installed = std::find_if(families_.begin(), families_.end(),
                                [&](const std::string& f) { return Lower(f) == key; });
  if (installed == families_.end()) return std::nullopt;
  if (auto it = numbers_.find(key); it != numbers_.end()) return it->second;
  return Assign(*installed);
}

std::string FontNumbers::Name(short number) const {
  auto it = names_.find(number);
  return it == names_.end() ? std::string() : it->second;
}

std::int16_t FontNumberOfFamily(const std::string& family) {
  return FontNumbers::Shared().Number(family).value_or(0);
}

std::string SystemFontFamily() { return kSystemFontFamily; }

std::string InterfaceFontFamily() { return kSystemFontFamily; }

}  // namespace pdx::text
