// The effect editors' control factory: the builders place faders, knobs,
// buttons and still images through it and it registers each control under
// its index, bound to its parameter. The plug-in GUI layer installs the
// real factory (FxControlFactories().Create); until then a recording
// factory keeps (index, parameter, frame, image) of every element, so the
// builders run headless.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/plugin_base.h"
#include "core/view_framework.h"

namespace pdx::plugins::units {

struct FxControlStyle {
  std::uint32_t textColour = 0xFF85D2F5;
  std::int32_t fontStyle = 4;
  std::int32_t tipsMode = 1;
  float fontSize = 11.0f;
};

class GFxControlFactory : public GDrawStyle {
 public:
  ~GFxControlFactory() override = default;
  // Stock vertical fader with a value display below.
  virtual void StockFader(std::int32_t faderIndex, std::int32_t displayIndex,
                          std::int32_t parameter, std::int32_t x, std::int32_t y) = 0;
  // Stock centre-anchored knob with a value display.
  virtual void StockCentreKnob(std::int32_t knobIndex, std::int32_t displayIndex,
                               std::int32_t parameter, std::int32_t x, std::int32_t y) = 0;
  virtual void Button(std::int32_t index, std::int32_t parameter, std::int32_t x, std::int32_t y,
                      const char* image, std::int32_t value, std::int32_t flag) = 0;
  virtual void Image(std::int32_t x, std::int32_t y, const char* image, std::int32_t frame) = 0;
  // Stock value field (54 x 14).
  virtual void ValueField(std::int32_t index, std::int32_t parameter, std::int32_t x,
                          std::int32_t y) = 0;
  // Stock knob with its value field below (74 x 73).
  virtual void StockKnob(std::int32_t knobIndex, std::int32_t displayIndex,
                         std::int32_t parameter, std::int32_t x, std::int32_t y) = 0;
  // A group of controls acting on one list parameter.
  virtual void ControlGroup(std::int32_t index, std::int32_t parameter,
                            std::initializer_list<std::int32_t> members) = 0;
  // Makes the frames of controls first..last taller downwards.
  virtual void GrowFrames(std::int32_t first, std::int32_t last, std::int32_t pixels) = 0;
  // A graph display; answers its view (null where none is made).
  virtual void* Graph(std::int32_t index, const char* image, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height) = 0;
  // Any further stock element (phase knob, double knob, slider, plain
  // knob, wide value field, view switch, cover image ...): its kind, its
  // control and value-field indices, parameters, position, image and value.
  virtual void* Element(const char* kind, std::int32_t index, std::int32_t display,
                        std::int32_t parameter, std::int32_t parameter2, std::int32_t x,
                        std::int32_t y, const char* image, std::int32_t value) = 0;
  virtual const class RecordingControlFactory* AsRecording() const { return nullptr; }
};

// One placed element as the recording factory keeps it.
struct RecordedControl {
  std::string kind;
  std::int32_t index = 0;
  std::int32_t parameter = 0;
  std::int32_t x = 0, y = 0;
  std::string image;
  std::int32_t frame = 0;
  bool operator==(const RecordedControl&) const = default;
};

class RecordingControlFactory : public GFxControlFactory {
 public:
  void StockFader(std::int32_t fader, std::int32_t display, std::int32_t parameter, std::int32_t x,
                  std::int32_t y) override;
  void StockCentreKnob(std::int32_t knob, std::int32_t display, std::int32_t parameter,
                       std::int32_t x, std::int32_t y) override;
  void Button(std::int32_t index, std::int32_t parameter, std::int32_t x, std::int32_t y,
              const char* image, std::int32_t value, std::int32_t flag) override;
  void Image(std::int32_t x, std::int32_t y, const char* image, std::int32_t frame) override;
  void ValueField(std::int32_t index, std::int32_t parameter, std::int32_t x,
                  std::int32_t y) override;
  void StockKnob(std::int32_t knob, std::int32_t display, std::int32_t parameter, std::int32_t x,
                 std::int32_t y) override;
  void ControlGroup(std::int32_t index, std::int32_t parameter,
                    std::initializer_list<std::int32_t> members) override;
  void GrowFrames(std::int32_t first, std::int32_t last, std::int32_t pixels) override;
  void* Graph(std::int32_t index, const char* image, std::int32_t x, std::int32_t y,
              std::int32_t width, std::int32_t height) override;
  void* Element(const char* kind, std::int32_t index, std::int32_t display,
                std::int32_t parameter, std::int32_t parameter2, std::int32_t x, std::int32_t y,
                const char* image, std::int32_t value) override;
  const RecordingControlFactory* AsRecording() const override { return this; }
  const std::vector<RecordedControl>& Elements() const { return elements_; }

 private:
  std::vector<RecordedControl> elements_;
};

struct FxControlFactoryHooks {
  // Installed by the plug-in GUI layer: a factory for a unit with the
  // background view as parent.
  std::function<std::unique_ptr<GFxControlFactory>(CPluginBase* unit, void* parent,
                                                   const FxControlStyle& style)>
      Create;
  // Hands a curve to a graph display made by Graph (slot, values, count).
  std::function<void(void* graph, std::int32_t slot, const std::int32_t* values,
                     std::int32_t count)>
      SetGraphCurve;
  // Shows or hides a view made by Element (installed by the plug-in GUI
  // control issues).
  std::function<void(void* view, bool shown)> ShowView;
  // Sees every recording factory once its builder is done (tests).
  std::function<void(const RecordingControlFactory&)> Recorded;
};

FxControlFactoryHooks& FxControlFactories();

// The factory for a builder: the installed one, else a recording factory.
std::unique_ptr<GFxControlFactory> MakeFxControlFactory(CPluginBase* unit, void* parent,
                                                        const FxControlStyle& style);
// Hands a finished factory back (reports a recording one).
void FinishFxControlFactory(std::unique_ptr<GFxControlFactory> factory);

}  // namespace pdx::plugins::units
