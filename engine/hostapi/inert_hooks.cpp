#include "hostapi/inert_hooks.h"

namespace pdx {

std::int32_t HostFileCommandHandler(std::int32_t) {
  return 0;
}

std::int32_t HostQuitCommandHandler(std::int32_t argument) {
  return argument;
}

std::int32_t HostChannelStripSettingCommand(std::int32_t) {
  return 0;
}

void EmptyHostNotify1(std::uintptr_t) {}
void EmptyHostNotify0() {}

std::int32_t ReturnZeroHook(std::uintptr_t) {
  return 0;
}

std::uintptr_t ReturnFirstArgumentHook(std::uintptr_t first, std::uintptr_t, std::uintptr_t) {
  return first;
}

void EmptyHostHook() {}
void EmptyHostHook2() {}

void ForEachWindow(void (*)(void*, void*), void*) {}

}  // namespace pdx
