#include "units/fx_control_factory.h"

namespace pdx::plugins::units {

void RecordingControlFactory::StockFader(std::int32_t fader, std::int32_t display,
                                         std::int32_t parameter, std::int32_t x, std::int32_t y) {
  elements_.push_back({"fader", fader, parameter, x, y, "", 0});
  elements_.push_back({"display", display, parameter, x, y, "", 0});
}

void RecordingControlFactory::StockCentreKnob(std::int32_t knob, std::int32_t display,
                                              std::int32_t parameter, std::int32_t x,
                                              std::int32_t y) {
  elements_.push_back({"knob", knob, parameter, x, y, "", 0});
  elements_.push_back({"display", display, parameter, x, y, "", 0});
}

void RecordingControlFactory::Button(std::int32_t index, std::int32_t parameter, std::int32_t x,
                                     std::int32_t y, const char* image, std::int32_t value,
                                     std::int32_t) {
  elements_.push_back({"button", index, parameter, x, y, image ? image : "", value});
}

void RecordingControlFactory::ValueField(std::int32_t index, std::int32_t parameter,
                                         std::int32_t x, std::int32_t y) {
  elements_.push_back({"value", index, parameter, x, y, "", 0});
}

void RecordingControlFactory::StockKnob(std::int32_t knob, std::int32_t display,
                                        std::int32_t parameter, std::int32_t x, std::int32_t y) {
  elements_.push_back({"knob", knob, parameter, x, y, "", 0});
  elements_.push_back({"display", display, parameter, x, y, "", 0});
}

void RecordingControlFactory::ControlGroup(std::int32_t index, std::int32_t parameter,
                                           std::initializer_list<std::int32_t> members) {
  std::int32_t k = 0;
  for (std::int32_t m : members) elements_.push_back({"group", index, parameter, m, k++, "", 0});
}

void RecordingControlFactory::GrowFrames(std::int32_t first, std::int32_t last,
                                         std::int32_t pixels) {
  elements_.push_back({"grow", first, last, pixels, 0, "", 0});
}

void* RecordingControlFactory::Graph(std::int32_t index, const char* image, std::int32_t x,
                                     std::int32_t y, std::int32_t, std::int32_t) {
  elements_.push_back({"graph", index, 0, x, y, image ? image : "", 0});
  return nullptr;
}

void* RecordingControlFactory::Element(const char* kind, std::int32_t index, std::int32_t display,
                                       std::int32_t parameter, std::int32_t parameter2,
                                       std::int32_t x, std::int32_t y, const char* image,
                                       std::int32_t value) {
  elements_.push_back({kind ? kind : "", index, parameter, x, y, image ? image : "", value});
  if (display) elements_.push_back({"display", display, parameter, x, y, "", 0});
  if (parameter2) elements_.push_back({"second parameter", index, parameter2, x, y, "", 0});
  return nullptr;
}

void RecordingControlFactory::Image(std::int32_t x, std::int32_t y, const char* image,
                                    std::int32_t frame) {
  elements_.push_back({"image", 0, 0, x, y, image ? image : "", frame});
}

FxControlFactoryHooks& FxControlFactories() {
  static FxControlFactoryHooks hooks;
  return hooks;
}

std::unique_ptr<GFxControlFactory> MakeFxControlFactory(CPluginBase* unit, void* parent,
                                                        const FxControlStyle& style) {
  if (auto& create = FxControlFactories().Create)
    if (auto factory = create(unit, parent, style)) return factory;
  return std::make_unique<RecordingControlFactory>();
}

void FinishFxControlFactory(std::unique_ptr<GFxControlFactory> factory) {
  if (const RecordingControlFactory* recording = factory ? factory->AsRecording() : nullptr)
    if (auto& seen = FxControlFactories().Recorded) seen(*recording);
}

}  // namespace pdx::plugins::units
