// Objects that follow a parameter: validators, step, edit and value
// listeners (one interface, registered under mask bits 1, 2, 4, 8), and
// the optional text source that takes over a parameter's text conversion.
#pragma once

#include <cstdint>

namespace pdx::plugins {

class CParameterListener {
 public:
  virtual ~CParameterListener() = default;
  // Validator: answers the step to use instead, or a negative step to refuse.
  virtual std::int32_t CheckStep(std::int32_t /*index*/, std::int32_t step,
                                 std::int32_t /*source*/) {
    return step;
  }
  virtual void StepChanged(std::int32_t /*index*/, std::int32_t /*step*/, std::int32_t /*source*/) {
  }
  // Answers whether the listener agrees to the edit state change.
  virtual bool EditStateChanged(std::int32_t /*index*/, bool /*editing*/) { return true; }
  virtual void ValueChanged(std::int32_t /*index*/, float /*value*/) {}
};

inline constexpr std::uint32_t kListenValidate = 1;
inline constexpr std::uint32_t kListenStep = 2;
inline constexpr std::uint32_t kListenEdit = 4;
inline constexpr std::uint32_t kListenValue = 8;

class CParameterTextSource {
 public:
  virtual ~CParameterTextSource() = default;
  virtual bool StepForText(const char* text, std::int32_t* step) = 0;
  virtual bool GetValueText(char* buffer, std::int32_t size, std::int32_t step) = 0;
};

}  // namespace pdx::plugins
