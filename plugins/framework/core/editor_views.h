// What a plug-in's editor needs of the plug-in GUI framework beyond the
// view framework's core: a control's value slots and request payload, the
// root view and the host view, and the factory that makes them. GControl,
// GBaseView and GHostView here are seams standing in for the widgets'
// controls and the GUI platform layer's root and host views (which build
// on guikit/core's GBaseView); the plug-in GUI issues replace them with
// those classes and install the real factory (EditorViews()). Until then no
// view tree can be built headless except through a factory a test installs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/view_framework.h"

namespace pdx::plugins {

class CPluginBase;

// The payload of a request message (types 1 to 8).
struct GRequestPayload {
  std::int32_t type = 0;
  std::int32_t integer = 0;
  std::int32_t resultFlag = 0;
  std::vector<std::pair<std::string, std::int32_t>> list;
  void* object = nullptr;
  // Adds (text, value); answers whether the list changed.
  bool Add(const std::string& text, std::int32_t value);
};

// A control's value slots.
class GControl {
 public:
  virtual ~GControl() = default;
  virtual std::int32_t SlotCount() = 0;
  virtual std::int32_t SlotParameter(std::int32_t slot) = 0;         // first query
  virtual std::int32_t SlotParameterAlt(std::int32_t) { return 0; }  // second query
  virtual std::string GetValueText(std::int32_t slot) = 0;
  virtual float GetRange(std::int32_t slot) = 0;
  virtual void SetValue(std::int32_t slot, float value, bool notify, bool redraw) = 0;
  virtual void SetValueTexts(std::int32_t slot, const std::string& text,
                             const std::string& unit) = 0;
  virtual bool HasMenu() { return false; }
  virtual bool MenuFilled(std::int32_t) { return true; }
  virtual void ClearMenu(std::int32_t) {}
  virtual void AddMenuItem(std::int32_t, const std::string&) {}
  virtual std::int32_t WindowState() { return 2; }
  virtual std::int32_t ActivityState() { return 2; }
  virtual bool FrameEmpty() { return false; }
  virtual void Redraw() {}
  // Puts the control into its active (2) or inactive (0) view state.
  virtual void SetViewActivity(std::int32_t) {}
};

// The root of an editor's view tree.
class GBaseView {
 public:
  using IdleCallback = void (*)(void* context);
  using TextForTagCallback = void* (*)(void* context, GControl* control, std::int32_t tag);
  virtual ~GBaseView() = default;
  virtual void DisableDrawing(std::int32_t) {}
  virtual void EnableDrawing(std::int32_t) {}
  virtual void Update(std::int32_t, std::int32_t, std::int32_t) {}
  virtual void SetActivityState(std::int32_t state, std::int32_t) { activity = state; }
  virtual std::int32_t ActivityState() { return activity; }
  virtual std::int32_t ResultWord() { return 0; }
  virtual void DetachFromHost(std::int32_t) {}
  virtual void Invalidate(const GRectF&, std::int32_t) {}
  virtual void ProcessPendingRedraws() {}
  virtual std::int32_t WindowState() { return 0; }
  virtual GRectF Frame() { return {}; }
  virtual void* FindSubviewById(std::int32_t) { return nullptr; }
  virtual void Release() { delete this; }
  void SetCallbacks(IdleCallback idle, TextForTagCallback text, void* context) {
    idleCallback = idle;
    textCallback = text;
    callbackContext = context;
  }
  // Called by the platform layer periodically.
  void RunIdle() {
    if (idleCallback) idleCallback(callbackContext);
  }
  IdleCallback idleCallback = nullptr;
  TextForTagCallback textCallback = nullptr;
  void* callbackContext = nullptr;
  std::int32_t activity = 2;
};

// The host-window view that shows a root view.
class GHostView {
 public:
  virtual ~GHostView() = default;
  virtual void RemoveFromSuperview() {}
  virtual void ReleaseBaseView() {}
  virtual void Release() { delete this; }
  virtual void AddSubview(void*) {}
};

// Installed by the plug-in GUI platform layer (and by tests).
struct EditorViewFactory {
  std::function<GBaseView*(const GViewDesc& desc)> CreateRootView;  // null
  std::function<GHostView*(void* parent, const GRectF& frame, GBaseView* root)>
      CreateHostView;  // null
  // An image's size; false when the image is missing.
  std::function<bool(const char* name, std::int32_t* width, std::int32_t* height)> ImageSize;
  std::function<void*(GBaseView* root, const char* name, std::int32_t option,
                      const GViewDesc& desc)>
      CreateImageView;  // null
  // The small-text builder's source control in a view (3, 0, view, 1, 0, 0).
  std::function<void(CPluginBase* plugin, void* parentView)> MakeSourceControl;  // nothing
  // The spinning progress indicator of a host view.
  std::function<void*(GHostView* host, std::int32_t x, std::int32_t y)> CreateProgressIndicator;
  std::function<void(void* indicator, bool running)> RunProgressIndicator;  // nothing
  // The critical alert panel (title, message, button); answers the button.
  std::function<std::int32_t(const std::string&, const std::string&, const std::string&)>
      AlertPanel;
};

EditorViewFactory& EditorViews();

// A uniformly drawn whole number from a to b-1; a itself when b - a < 2.
std::int32_t RandomInRange(std::int32_t a, std::int32_t b);

}  // namespace pdx::plugins
