// The document's undo and redo through the host interface.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "hostapi/host_frame.h"

namespace pdx {

// Undoes the song's last step, lets the environment follow, asks for a
// redraw, reconfigures the audio engine for every driver and updates the
// tempo map.
void PerformHostUndo(VRDOCUMENT* handle);
// Redoes the song's last undone step, lets the environment follow and asks
// for a redraw.
void PerformHostRedo(VRDOCUMENT* handle);

// The engine's song undo, as the host calls reach it (installed by the
// engine core's undo steps; null does nothing). The redraw flag is kept
// here.
struct HostUndoHooks {
  void (*PerformUndo)(std::int32_t mode) = nullptr;
  void (*PerformRedo)(std::int32_t mode) = nullptr;
  // The environment's update after a change (installed by the environment).
  void (*UpdateEnvironment)(std::int32_t mode) = nullptr;
  // Reconfigures the audio engine for every driver (installed by the audio
  // engine, issue 14).
  void (*ReconfigureAllDrivers)() = nullptr;
  // Recomputes tempo-dependent positions (installed by the arrange edits).
  void (*UpdateTempoMap)() = nullptr;
};
HostUndoHooks& HostUndoServices();
// The engine's redraw request (16 bits); set by undo and redo.
std::int16_t HostRedrawFlag();

}  // namespace pdx
