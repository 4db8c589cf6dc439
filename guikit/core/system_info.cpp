#include "core/system_info.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "base/compat/gestalt.h"
#include "toolbox/files.h"

namespace pdx::guikit {
namespace {

constexpr std::uint32_t Code(const char (&s)[5]) {
  return FourCC(s);
}

struct Answer {
  OSErr err;
  std::int32_t value;
};

// One Gestalt call per selector for the life of the process.
std::map<std::uint32_t, Answer>& Cache() {
  static std::map<std::uint32_t, Answer> cache;
  return cache;
}

Answer Ask(std::uint32_t selector) {
  auto& cache = Cache();
  auto it = cache.find(selector);
  if (it != cache.end()) return it->second;
  Answer a{};
  a.err = Gestalt(selector, &a.value);
  cache[selector] = a;
  return a;
}

bool Present(const char (&s)[5]) {
  return Ask(Code(s)).err == noErr;
}
std::int32_t Masked(const char (&s)[5], std::int32_t mask) {
  const Answer a = Ask(Code(s));
  return a.err == noErr ? (a.value & mask) : 0;
}
bool Bit(const char (&s)[5], int bit) {
  const Answer a = Ask(Code(s));
  return a.err == noErr && ((a.value >> bit) & 1) != 0;
}

std::optional<std::filesystem::path> ApplicationPath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

}  // namespace

GProcessSerialNumber GSystem::GetCurrentPSN() {
  static const GProcessSerialNumber psn{0, static_cast<std::uint32_t>(::getpid())};
  return psn;
}

GFileSpec GSystem::GetApplicationSpec() {
  static const GFileSpec spec = [] {
    FSSpec s{};
    if (auto path = ApplicationPath()) toolbox::PathToSpec(*path, &s);
    return GFileSpec(s, Code("APPL"), 0, 0);
  }();
  return spec;
}

std::uint32_t GSystem::GetProcessMode() {
  return 0;
}

std::int16_t GSystem::GetApplicationResFile() {
  // The program has no resource file of its own; the reference is 0.
  return 0;
}

GFileSpec GSystem::GetFileNextToApplication(const char* name) {
  FSSpec s{};
  const auto app = ApplicationPath();
  if (!app) {
    // Without the application's folder: the name alone.
    if (name != nullptr) toolbox::SetPascalName(s.name, name);
    return GFileSpec(s, 0, 0, 0);
  }
  const auto folder = app->parent_path();
  if (name == nullptr || *name == 0) {
    toolbox::PathToSpec(folder, &s);
  } else {
    toolbox::PathToSpec(folder / name, &s);
  }
  return GFileSpec(s, 0, 0, 0);
}

bool GSystem::HasClassicDrawing() {
  const Answer a = Ask(Code("qd  "));
  return a.err == noErr && a.value != 0;
}
bool GSystem::HasColorDrawing() {
  const Answer a = Ask(Code("qd  "));
  return a.err == noErr && a.value > 0x100;
}
std::int32_t GSystem::GetClassicDrawingVersion() {
  return Masked("qd  ", 0xFFF);
}
std::int32_t GSystem::GetSystemVersion() {
  return Masked("sysv", 0xFFF);
}
bool GSystem::IsSystem8OrLater() {
  return GetSystemVersion() > 0x7FF;
}
bool GSystem::IsSystem7OrLater() {
  return GetSystemVersion() > 0x6FF;
}
std::int32_t GSystem::GetScriptManagerVersion() {
  return Masked("scri", 0xFFF);
}
std::int32_t GSystem::GetTextEditingVersion() {
  return Masked("te  ", 0xFFF);
}
std::int32_t GSystem::GetDisplayManagerVersion() {
  return Masked("dplv", 0xFFF00);
}
bool GSystem::HasDisplayManager() {
  return Bit("dply", 0);
}
bool GSystem::HasDragManager() {
  return Bit("drag", 0);
}
bool GSystem::HasDragImageSupport() {
  return Bit("drag", 3);
}
bool GSystem::Has16BitSoundIO() {
  return Bit("snd ", 7);
}
bool GSystem::HasTempMemory() {
  return Bit("os  ", 4) && Bit("os  ", 5) && Bit("os  ", 6);
}
bool GSystem::HasThreadManager() {
  return Bit("thds", 0);
}
bool GSystem::HasModernMenuLayout() {
  return Bit("menu", 1);
}
bool GSystem::HasGrayishTextOr() {
  return Bit("qdrw", 3);
}
bool GSystem::HasWindowManager() {
  return Bit("wind", 0);
}
bool GSystem::HasClassicTcp() {
  return Present("mtcp");
}
bool GSystem::HasTransportLayer() {
  return Present("otan");
}
std::int32_t GSystem::GetTransportLayerVersion() {
  if (!HasTransportLayer()) return 0;
  const Answer a = Ask(Code("otvr"));
  if (a.err != noErr) return 0;
  const auto v = static_cast<std::uint32_t>(a.value);
  return static_cast<std::int32_t>((v >> 24) * 256 + ((v >> 16) & 0xFF));
}
bool GSystem::HasSharedLibraryManager() {
  return Present("aslm");
}
bool GSystem::HasCodeFragmentManager() {
  return Present("cfrg");
}
bool GSystem::HasGraphicsExtension() {
  return Present("grfx");
}
bool GSystem::HasPowerManager() {
  return Present("pmgr");
}
bool GSystem::HasFontManager() {
  return Present("font");
}
bool GSystem::HasAppearance() {
  return Present("appr");
}
std::int32_t GSystem::GetAppearanceVersion() {
  if (!HasAppearance()) return 0;
  const Answer a = Ask(Code("apvr"));
  return a.err == noErr ? a.value : 0x0100;
}
std::uint32_t GSystem::GetSoundManagerVersion() {
  return SndSoundManagerVersion() >> 16;
}
bool GSystem::IsSoundManager3OrLater() {
  return GetSoundManagerVersion() > 0x2FF;
}
std::uint32_t GSystem::GetTextEncodingConverterVersion() {
  std::uint16_t version = 0;
  return TECGetInfoVersion(&version) == noErr ? version : 0;
}

void GSystem::ResetForTesting() {
  Cache().clear();
}

}  // namespace pdx::guikit
