// Host functions the engine calls that have no effect in this program: the
// handlers of the engine's file and channel-strip-setting key commands (the
// concert document does those jobs), and the empty notifications of the
// engine's views, menus and editors.
#pragma once

#include <array>
#include <cstdint>

namespace pdx {

// File commands: 0.
std::int32_t HostFileCommandHandler(std::int32_t argument);
// "Quit": the argument.
std::int32_t HostQuitCommandHandler(std::int32_t argument);
// Channel-strip-setting commands (arguments 0 to 5) and the engine's
// next / previous setting command: 0.
std::int32_t HostChannelStripSettingCommand(std::int32_t argument);

struct InertKeyCommand {
  const char* name;
  std::int32_t (*handler)(std::int32_t);
  std::int32_t argument;
};
// The key commands of the engine's command table that the host answers.
inline constexpr std::array<InertKeyCommand, 18> kHostKeyCommands = {{
    {"New#Gse", &HostFileCommandHandler, 0},
    {"Initialize Project", &HostFileCommandHandler, 0},
    {"Open...", &HostFileCommandHandler, 0},
    {"Close Project", &HostFileCommandHandler, 0},
    {"Save", &HostFileCommandHandler, 0},
    {"Save Project as...", &HostFileCommandHandler, 0},
    {"Save A Copy As...", &HostFileCommandHandler, 0},
    {"Revert to Saved...", &HostFileCommandHandler, 0},
    {"Import...", &HostFileCommandHandler, 0},
    {"Close Window", &HostFileCommandHandler, 0},
    {"Zoom Window", &HostFileCommandHandler, 0},
    {"Quit", &HostQuitCommandHandler, 0},
    {"Next Channel Strip Setting", &HostChannelStripSettingCommand, 0},
    {"Previous Channel Strip Setting", &HostChannelStripSettingCommand, 1},
    {"Copy Channel Strip Setting", &HostChannelStripSettingCommand, 2},
    {"Paste Channel Strip Setting", &HostChannelStripSettingCommand, 3},
    {"Save Channel Strip Setting as...", &HostChannelStripSettingCommand, 4},
    {"Save as Performance...", &HostChannelStripSettingCommand, 5},
}};

// Empty notifications (window closing, editor windows, messages).
void EmptyHostNotify1(std::uintptr_t word);
void EmptyHostNotify0();
// The plug-in window code's hook: 0.
std::int32_t ReturnZeroHook(std::uintptr_t word);
// Hooks of the engine's views and menus that answer their first argument.
std::uintptr_t ReturnFirstArgumentHook(std::uintptr_t first, std::uintptr_t second = 0,
                                       std::uintptr_t third = 0);
// Empty hooks of the engine core (the pending-object hook among them).
void EmptyHostHook();
void EmptyHostHook2();
// The engine's walk over host windows: calls nothing.
void ForEachWindow(void (*callback)(void* window, void* context), void* list);

}  // namespace pdx
