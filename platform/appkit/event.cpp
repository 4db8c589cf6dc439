#include "appkit/event.h"

#include <atomic>

#include "base/clock.h"

namespace pdx::appkit {

bool Event::IsContextMenuTrigger() const {
  return f_.type == EventType::kRightMouseDown ||
         (f_.type == EventType::kLeftMouseDown && (f_.modifier_flags & kControlKeyMask));
}

double EventTimeNow() {
  return base::HostTimeToSeconds(base::HostTimeNow());
}

int NextEventNumber() {
  static std::atomic<int> counter{0};
  return ++counter;
}

}  // namespace pdx::appkit
