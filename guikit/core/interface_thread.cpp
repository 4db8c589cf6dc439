#include "core/interface_thread.h"

#ifndef NDEBUG
#include <cassert>
#include <thread>

namespace pdx::guikit {

void GAssertInterfaceThread() {
  static const std::thread::id interface_thread = std::this_thread::get_id();
  assert(std::this_thread::get_id() == interface_thread &&
         "the view framework is used from its interface thread only");
}

}  // namespace pdx::guikit
#endif
