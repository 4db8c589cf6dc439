// The vocoder family's control factory. The plug-in GUI layer installs the
// real one (VardelControlFactories().Create, installed by the plug-in GUI
// control issues); until then a recording factory keeps every placed
// element, so the builders run headless.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/plugin_base.h"

namespace pdx::plugins::units {

struct VardelElement {
  std::string kind;
  std::int32_t index = 0;
  std::int32_t parameter = 0;  // second parameter of a range slider in `value`
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::string image;
  std::int32_t value = 0;  // style, button value, key shape or arc value
  bool operator==(const VardelElement&) const = default;
};

class CVardelControlFactory {
 public:
  virtual ~CVardelControlFactory() = default;
  // Places one element; answers its view (null where none is made).
  virtual void* Place(const VardelElement& element) = 0;
  // Hands the positions of one layer to a band display.
  virtual void SetDisplayLayer(void* display, std::int32_t layer, const std::vector<float>& positions) = 0;
  // Binds a level bar display's bars to `count` parameters from `first`.
  virtual void BindBars(void* display, std::int32_t first, std::int32_t count) = 0;
};

class CRecordingVardelFactory : public CVardelControlFactory {
 public:
  void* Place(const VardelElement& element) override {
    elements_.push_back(element);
    return nullptr;
  }
  void SetDisplayLayer(void*, std::int32_t, const std::vector<float>&) override {}
  void BindBars(void*, std::int32_t first, std::int32_t count) override {
    elements_.push_back(VardelElement{"bind bars", 0, first, 0, 0, 0, 0, "", count});
  }
  const std::vector<VardelElement>& Elements() const { return elements_; }

 private:
  std::vector<VardelElement> elements_;
};

struct VardelControlFactoryHooks {
  std::function<std::unique_ptr<CVardelControlFactory>(CPluginBase* unit, void* parent)> Create;
  std::function<void(const CRecordingVardelFactory&)> Recorded;  // tests
};

VardelControlFactoryHooks& VardelControlFactories();

}  // namespace pdx::plugins::units
