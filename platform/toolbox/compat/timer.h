// The Time Manager and the tick delay, under the call names the engine uses.
// A task record is installed (InsTime, or InsXTime for drift-free
// re-priming), primed with a delay (PrimeTime: positive milliseconds,
// negative microseconds, 0 at once) and removed (RmvTime). Each installed
// task has a timer thread of its own; its procedure runs there.
#pragma once

#include <cstdint>

#include "base/compat/types.h"

namespace pdx {

struct QElem {
  QElem* qLink;
  std::int16_t qType;
};
using QElemPtr = QElem*;

struct TMTask;
using TMTaskPtr = TMTask*;
using TimerProcPtr = void (*)(TMTaskPtr tmTaskPtr);
using TimerUPP = TimerProcPtr;

// The task record. In memory only; the fields are pointer-sized words.
//  qType      bit 15 (kTMTaskActive) is set while the task is primed and has
//             not fired; read it with toolbox::TaskActive from other threads.
//  tmAddr     the procedure, called with the record on the timer thread.
//  tmCount    after RmvTime: the time the task still had to wait, in negative
//             microseconds (positive milliseconds when that does not fit in
//             32 bits); 0 when it was not primed.
//  tmWakeUp   extended tasks: the deadline of the last priming (host time);
//             a following PrimeTime counts from it. Clear it to count from now.
//  tmReserved the Time Manager's own word; 0 while not installed.
struct TMTask {
  QElemPtr qLink;
  std::int16_t qType;
  TimerUPP tmAddr;
  long tmCount;
  long tmWakeUp;
  long tmReserved;
};

constexpr std::int16_t kTMTaskActive = static_cast<std::int16_t>(0x8000);
// A task that is not installed, installed twice, or too many tasks.
constexpr OSErr qErr = -1;

inline TimerUPP NewTimerUPP(TimerProcPtr proc) {
  return proc;
}
inline void DisposeTimerUPP(TimerUPP) {}
inline void InvokeTimerUPP(TMTaskPtr task, TimerUPP proc) {
  if (proc) proc(task);
}

OSErr InsTime(TMTaskPtr task);
OSErr InsXTime(TMTaskPtr task);
OSErr PrimeTime(TMTaskPtr task, long count);
OSErr RmvTime(TMTaskPtr task);

// Waits `numTicks` sixtieths of a second on the process clock; the tick count
// at the end goes to `finalTicks` when given.
void Delay(std::uint32_t numTicks, std::uint32_t* finalTicks);

}  // namespace pdx
