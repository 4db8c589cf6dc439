#include "pluginhost/cplugin.h"

#include <algorithm>
#include <cstring>

#include "core/text_buffers.h"

namespace pdx {

std::int32_t CPLUGIN::GetName(std::int32_t size, char* buffer) {
  plugins::CopyText(buffer, size, "");
  return 0;
}

std::int32_t CPLUGIN::GetLongName(std::int32_t size, char* buffer) {
  return GetName(size, buffer);
}

std::int32_t CPLUGIN::GetProperty(std::int32_t selector) {
  switch (selector) {
    case 513:
      return pluginID;
    case 514:
      return makerCode;
    case 515:
      return instrumentWord;
    case 556:
      return -1;
    case 557:
      return storedWord557;
    default:
      return 0;
  }
}

std::int32_t CPLUGIN::GetParameterName(std::int32_t i, std::int32_t size, char* buffer) {
  plugins::CopyText(buffer, size, i <= 0 ? "Bypass" : "");
  return 0;
}

std::int32_t CPLUGIN::GetParameterGroup(std::int32_t, std::int32_t size, char* buffer) {
  plugins::CopyText(buffer, size, "");
  return 0;
}

std::int16_t CPLUGIN::GetParameterValueText(std::int32_t i, std::int32_t size, char* buffer,
                                            std::int32_t step) {
  plugins::CopyText(buffer, size, i <= 0 ? (step != 0 ? "On" : "Off") : "");
  return 0;
}

std::int32_t CPLUGIN::ParameterStepFromText(std::int32_t, std::string_view, std::int32_t* step) {
  if (step) *step = 0;
  return -1;
}

std::uint32_t CPLUGIN::GetParameterFlags(std::int32_t) {
  return 0;
}

std::int16_t CPLUGIN::GetParameterUnitText(std::int32_t, std::int32_t size, char* buffer) {
  plugins::CopyText(buffer, size, "");
  return 0;
}

std::int32_t CPLUGIN::GetParameterStepCount(std::int32_t i) {
  return i <= 0 ? 1 : 0;
}
std::int32_t CPLUGIN::GetParameterDefaultStep(std::int32_t) {
  return -1;
}
std::int32_t CPLUGIN::GetParameterStep(std::int32_t i) {
  return i <= 0 ? bypassStep : 0;
}

std::int32_t CPLUGIN::SetParameterStep(std::int32_t i, std::int32_t step) {
  if (i <= 0) bypassStep = step != 0 ? 1 : 0;
  return 0;
}

void CPLUGIN::GetEditorSize(std::int32_t* width, std::int32_t* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}

void CPLUGIN::SetChangeCallback(EngineParameterCallback callback, void* context) {
  changeCallback = callback;
  changeContext = context;
}

void CPLUGIN::SelectConfiguration(std::int32_t, std::int32_t, std::int32_t index) {
  selectedConfiguration = index;
}

}  // namespace pdx
