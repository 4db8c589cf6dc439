// The quiet-aware alert: while the engine's quiet count is above 0 it shows
// nothing and answers with the default button. The block allocator raises
// the count around its memory insert so that the insert's own alert stays
// silent and the allocator reports the failure once.
#pragma once

#include <cstdint>
#include <string_view>

namespace pdx {

std::int16_t AlertUnlessQuiet(std::int16_t default_button, std::string_view specification);

// Raises the quiet count for a scope.
class QuietAlertScope {
 public:
  QuietAlertScope();
  ~QuietAlertScope();
  QuietAlertScope(const QuietAlertScope&) = delete;
  QuietAlertScope& operator=(const QuietAlertScope&) = delete;
};

}  // namespace pdx
