// The XDG base directories and the application's folders inside them.
// Environment variables holding relative paths are ignored, as the XDG
// rules ask.
#pragma once

#include <filesystem>
#include <vector>

namespace pdx::foundation {

// The application's folder name inside each base directory.
inline constexpr char kAppFolderName[] = "Pendralux";

// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path XdgConfigHome();
// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path XdgDataHome();
// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path XdgCacheHome();
// $XDG_CONFIG_DIRS, else /etc/xdg; most important first.
std::vector<std::filesystem::path> XdgConfigDirs();
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share; most important first.
std::vector<std::filesystem::path> XdgDataDirs();

// The application's folders (not created here).
std::filesystem::path AppConfigFolder();  // ~/.config/Pendralux
std::filesystem::path AppDataFolder();    // ~/.local/share/Pendralux
std::filesystem::path AppCacheFolder();   // ~/.cache/Pendralux

// $HOME, else the password database's home, else the temporary folder.
std::filesystem::path HomeFolder();

}  // namespace pdx::foundation
