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
