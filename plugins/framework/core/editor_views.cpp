#include "core/editor_views.h"

#include <random>

namespace pdx::plugins {

bool GRequestPayload::Add(const std::string& text, std::int32_t value) {
  for (auto& entry : list)
    if (entry.first == text) {
      if (entry.second == value) return false;
      entry.second = value;
      return true;
    }
  list.emplace_back(text, value);
  return true;
}

EditorViewFactory& EditorViews() {
  static EditorViewFactory factory;
  return factory;
}

std::int32_t RandomInRange(std::int32_t a, std::int32_t b) {
  if (b - a < 2) return a;
  thread_local std::minstd_rand generator(0x2545F491u);
  return std::uniform_int_distribution<std::int32_t>(a, b - 1)(generator);
}

}  // namespace pdx::plugins
