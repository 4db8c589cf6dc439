// The performance layer's stop for what must never happen in a correct
// installation (a missing required resource list, a missing outlet): one
// line in the system log, the same text as the process's crash-report
// message, then the process ends. Never used for user input.
#pragma once

#include <string>
#include <string_view>

namespace pdx {

[[noreturn]] void InternalConsistencyStop(std::string_view text);

// The crash-report message (empty until a stop or a caller set one): what
// a crash report of the process says about why it ended.
void SetCrashReportMessage(std::string_view text);
std::string CrashReportMessage();

}  // namespace pdx
