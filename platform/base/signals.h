// Process signals. Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// get a crash report handler: it raises the emergency stop flag, runs the
// registered emergency stop (which must be async-signal-safe), writes one
// line and lets the default action end the process. SIGINT and SIGTERM
// never run code in signal context: they are taken by a watcher thread and
// turned into a clean shutdown request.
#pragma once

#include <functional>

namespace pdx::base {

using EmergencyStopFn = void (*)();

// Installs the crash report handler (again: replaces the emergency stop).
void InstallCrashHandler(EmergencyStopFn emergency_stop = nullptr);
// Restores the default actions of the fatal signals.
void RemoveCrashHandler();
bool CrashHandlerInstalled();
// Set once a fatal signal arrived.
bool EmergencyStopRaised();

// Blocks SIGINT and SIGTERM in the calling thread (call it from main before
// any other thread starts, so every thread inherits the mask) and starts a
// watcher thread. The first signal calls `on_shutdown` on the watcher thread
// with the signal number; a second one ends the process at once.
void InstallShutdownHandler(std::function<void(int)> on_shutdown);
// Stops the watcher thread and restores the signal mask of the caller.
void RemoveShutdownHandler();
// True once SIGINT or SIGTERM arrived.
bool ShutdownRequested();

}  // namespace pdx::base
