// CPluginBase: the plug-in core with an editor. It builds the editor's
// view tree from images and controls (through the GUI framework's
// factory), binds controls to parameters both ways, hosts the tree in a
// host view, shows a progress indicator while loading, answers editor
// messages and requests, and runs the random test controllers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/editor_views.h"
#include "core/plugin_core.h"

namespace pdx::plugins {

class CPluginBase : public CPluginCore, public GBroadcaster, public GListener {
 public:
  CPluginBase(const char* name, const char* shortName, const char* longName, std::int32_t subID);
  ~CPluginBase() override;

  void SetEditorLayout(std::int32_t width, std::int32_t height, std::int32_t controls);
  GControl* GetControl(std::int32_t i) const;
  // The unit's BuildEditor fills the control table through this.
  void SetControl(std::int32_t i, GControl* control);
  void* AddImageView(const char* imageName, std::int32_t option, std::int32_t zero,
                     std::int32_t idBase);
  std::int32_t IsEditorVisible();
  void ShowProgress(std::int32_t x, std::int32_t y);
  void StartProgress();
  void StopProgress();
  bool UpdateBoundControls();
  void RunTestControllers();

  // ---- core operations ----
  std::int32_t HasEditor() override { return HasEditorFlag(); }
  EditorSize GetEditorSize() override;
  std::int32_t CreateEditorView(void* parent, std::int32_t idBase) override;
  std::int32_t DestroyEditorView() override;
  void EditorOpened(void*) override;
  void EditorClosed(void*) override;
  std::int32_t RenderEditorImage(const char* name, std::int32_t a, std::int32_t b) override;
  std::int32_t ShowAlert(const char* title, const char* message, std::int32_t kind) override;

  // ---- added operations ----
  virtual std::int32_t BuildEditorView();
  virtual void InvalidateEditor(const GRectF& area);
  using GListener::ListenToMessage;
  void ListenToMessage(GMessage& message) override;
  virtual void OnEditorClosed() {}
  virtual void OnEditorOpened() {}
  virtual std::int32_t RenderImage(const char*, std::int32_t, std::int32_t) { return 0; }
  virtual void UnmappedControlMessage(std::int32_t code, std::int32_t source, std::int32_t value) {
    ControlMessage(source, code, value);
  }
  virtual void ControlMessage(std::int32_t, std::int32_t, std::int32_t) {}
  virtual void BuildEditor() = 0;
  virtual void EditorViewCreated() {}
  virtual void EditorViewWillClose() {}
  virtual void ControlMessageHandled(std::int32_t, std::int32_t) {}
  virtual void EditorIdle();
  virtual void UpdateEditorDisplays() {}
  virtual void* HandleTextForTag(GControl* control, std::int32_t tag) {
    return GetTextForTag(control, tag);
  }
  virtual void* GetTextForTag(GControl*, std::int32_t) { return nullptr; }
  virtual void ResetControlParameter(std::int32_t parameter, std::int32_t source,
                                     std::int32_t value);
  virtual void ResetParameterToDefault(std::int32_t i);
  virtual std::int32_t IsListRequest(std::int32_t) { return 0; }
  virtual std::int32_t GetRequestValue(std::int32_t) { return 0; }
  virtual std::vector<std::string> GetRequestEntries(std::int32_t) { return {}; }
  virtual std::int32_t GetRequestEntryValue(std::int32_t, const std::string&) { return 0; }
  virtual std::int32_t UnitHook1() { return 0; }
  virtual std::int32_t UnitHook2() { return 0; }
  virtual std::int32_t UnitHook3() { return 0; }
  virtual void UnitHook4() {}
  virtual std::int32_t IsObjectRequest(std::int32_t) { return 0; }
  virtual void* GetRequestObject(std::int32_t) { return nullptr; }
  virtual std::int32_t GetRequestInt1(std::int32_t, GRequestPayload*) { return 0; }
  virtual std::int32_t GetRequestInt2(std::int32_t, GRequestPayload*) { return 0; }
  virtual std::int32_t GetRequestInt3(std::int32_t, GRequestPayload*) { return 0; }
  virtual std::int32_t GetRequestFlag(std::int32_t, GRequestPayload*) { return 0; }
  virtual void RequestAction1(std::int32_t) {}
  virtual void RequestAction2(std::int32_t) {}
  virtual std::int32_t GetControllerKindCount() { return 2; }
  virtual const char* GetControllerKindName(std::int32_t kind);
  virtual void RunCustomController(std::int32_t) {}

  GBaseView* RootView() const { return m_pRootView; }
  GHostView* HostView() const { return m_pCocoaView; }
  const GMessage& LastMessage() const { return m_LastMessage; }
  const std::map<std::int32_t, std::vector<GControl*>>& ParameterControls() const {
    return m_ParameterControls;
  }
  bool EditorOpen() const { return m_bEditorOpen != 0; }
  void SetTestMode(std::int32_t on, std::span<const std::int32_t> kinds);
  void SetPlace(std::int32_t x, std::int32_t y) {
    m_lPlaceX = x;
    m_lPlaceY = y;
  }

 protected:
  std::int32_t m_lViewX = 0, m_lViewY = 0;
  std::int32_t m_lEditorWidth = 0, m_lEditorHeight = 0;
  std::int32_t m_lBuildResult = 0;
  std::int32_t m_lPlaceX = 0, m_lPlaceY = 0;
  std::int32_t m_lNumControls = 0;
  std::int32_t m_lViewIdBase = 0;
  std::int32_t m_alTestControllers[10] = {};
  std::int32_t m_bTestMode = 0;
  std::int32_t m_bEditorShown = 0;
  std::int32_t m_bEditorOpen = 0;
  std::map<std::int32_t, std::vector<GControl*>> m_ParameterControls;
  std::unique_ptr<GControl*[]> m_apControls;
  GBaseView* m_pRootView = nullptr;
  GHostView* m_pCocoaView = nullptr;
  void* m_pProgressIndicator = nullptr;
  GMessage m_LastMessage{0};

 private:
  std::int32_t ParameterOfSlot(GControl* control, std::int32_t slot);
  void BindControls();
  void ReleaseRootView();
  void AnswerListRequest(const GMessage& message);
  void AnswerObjectRequest(const GMessage& message);
};

}  // namespace pdx::plugins
