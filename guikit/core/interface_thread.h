// The framework runs on one interface thread and locks nothing. Debug
// builds check that the framework's registries are used from one thread
// only: the first thread that uses them is taken as the interface thread.
#pragma once

namespace pdx::guikit {

#ifndef NDEBUG
void GAssertInterfaceThread();
#else
inline void GAssertInterfaceThread() {}
#endif

}  // namespace pdx::guikit
