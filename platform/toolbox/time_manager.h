// The Time Manager core: task records installed on timer threads of the
// sequencer role, primed to absolute deadlines on the process clock.
//
// Priming is lock-free and real-time safe; it may be called from any thread,
// the task's own procedure included. Installing and removing take a lock and
// start or join a thread: never from a real-time path other than the task's
// own procedure (which may remove its own task).
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "toolbox/compat/timer.h"

namespace pdx::toolbox {

// At most this many tasks are installed at a time.
inline constexpr int kMaxTimerTasks = 32;

OSErr InstallTask(TMTask* task, bool extended);
// count > 0: milliseconds; count < 0: microseconds (negated); 0: at once.
OSErr PrimeTask(TMTask* task, long count);
// Stops the task; a procedure running on another thread is waited for.
// Leaves the unexpired time in tmCount.
OSErr RemoveTask(TMTask* task);

// The primed-and-not-fired state, read safely from any thread.
bool TaskActive(const TMTask& task);
int InstalledTaskCount();

// A Time Manager count as host time.
base::HostTime CountToHostTime(long count);
// The unexpired time as RmvTime reports it: negative microseconds, or
// positive milliseconds beyond 2^31 - 1 microseconds.
long RemainingCount(base::HostTime remaining);

// Sleeps `ticks` sixtieths of a second on the process clock and returns the
// tick count at the end.
std::uint32_t WaitTicks(std::uint32_t ticks);

}  // namespace pdx::toolbox
