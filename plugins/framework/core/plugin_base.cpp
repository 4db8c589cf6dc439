#include "core/plugin_base.h"

#include <algorithm>

#include "base/system_log.h"
#include "core/view_framework.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins {

namespace {

void IdleThunk(void* context) {
  if (context) static_cast<CPluginBase*>(context)->RunTestControllers();
}

void* TextThunk(void* context, GControl* control, std::int32_t tag) {
  return context ? static_cast<CPluginBase*>(context)->HandleTextForTag(control, tag) : nullptr;
}

// A format that shows no label: one whose text already holds its unit.
// A request carries its payload as the message's borrowed data block; the
// requesting control owns it and reads the answers back from it.
GRequestPayload* RequestPayload(const GMessage& message) {
  return static_cast<GRequestPayload*>(const_cast<void*>(message.GetData()));
}

bool FormatHidesLabel(const CPluginParameter& p) {
  return std::string(p.GetFormat()).find("%%") != std::string::npos;
}

}  // namespace

CPluginBase::CPluginBase(const char* name, const char* shortName, const char* longName,
                         std::int32_t subID)
    : CPluginCore(name, shortName, longName, subID) {}

CPluginBase::~CPluginBase() {
  m_ParameterControls.clear();
  DetachListeners(false);
  if (m_pCocoaView) {
    m_pCocoaView->RemoveFromSuperview();
    m_pCocoaView->ReleaseBaseView();
    m_pCocoaView->Release();
    m_pCocoaView = nullptr;
  }
  ReleaseRootView();
  m_apControls.reset();
}

void CPluginBase::ReleaseRootView() {
  if (m_pRootView) m_pRootView->Release();
  m_pRootView = nullptr;
}

void CPluginBase::SetEditorLayout(std::int32_t width, std::int32_t height, std::int32_t controls) {
  m_lEditorWidth = width;
  m_lEditorHeight = height;
  m_lNumControls = std::max(controls, 0);
}

GControl* CPluginBase::GetControl(std::int32_t i) const {
  if (!m_apControls || i < 0 || i >= m_lNumControls) return nullptr;
  return m_apControls[static_cast<std::size_t>(i)];
}

void CPluginBase::SetControl(std::int32_t i, GControl* control) {
  if (m_apControls && i >= 0 && i < m_lNumControls)
    m_apControls[static_cast<std::size_t>(i)] = control;
}

CPluginCore::EditorSize CPluginBase::GetEditorSize() {
  if (m_lEditorWidth && m_lEditorHeight && m_lNumControls) return {m_lEditorWidth, m_lEditorHeight};
  return {};
}

std::int32_t CPluginBase::BuildEditorView() {
  if (!m_lEditorWidth || !m_lEditorHeight || !m_lNumControls) return 0;
  m_lBuildResult = 0;
  std::fill(std::begin(m_alTestControllers), std::end(m_alTestControllers), 0);
  m_bTestMode = 0;
  ReleaseRootView();
  if (!m_apControls)
    m_apControls.reset(GThrowIfNull(new GControl*[static_cast<std::size_t>(m_lNumControls)]));
  std::fill(m_apControls.get(), m_apControls.get() + m_lNumControls, nullptr);
  m_ParameterControls.clear();
  GViewDesc desc;
  desc.m_Frame = GRectF::FromOriginSize(m_lViewX, m_lViewY, m_lEditorWidth, m_lEditorHeight);
  auto& create = EditorViews().CreateRootView;
  m_pRootView = GThrowIfNull(create ? create(desc) : nullptr);
  m_pRootView->DisableDrawing(0);
  BuildEditor();
  if (void* view = m_pRootView->FindSubviewById(m_lViewIdBase + 4))
    if (auto& make = EditorViews().MakeSourceControl) make(this, view);
  m_pRootView->Update(1, 0, 1);
  BindControls();
  m_lBuildResult = 0;
  return 1;
}

std::int32_t CPluginBase::ParameterOfSlot(GControl* control, std::int32_t slot) {
  std::int32_t p = control->SlotParameter(slot);
  if (!(p > 0 && p < GetParameterCount() && GetParameter(p))) p = control->SlotParameterAlt(slot);
  return (p > 0 && p < GetParameterCount() && GetParameter(p)) ? p : 0;
}

void CPluginBase::BindControls() {
  for (std::int32_t c = 7; c < m_lNumControls; ++c) {
    GControl* control = GetControl(c);
    if (!control) continue;
    for (std::int32_t s = 0; s < control->SlotCount(); ++s) {
      const std::int32_t p = control->SlotParameter(s);
      if (p > 0 && p < GetParameterCount() && GetParameter(p))
        m_ParameterControls[p].push_back(control);
    }
  }
}

void CPluginBase::InvalidateEditor(const GRectF& area) {
  if (m_pRootView) m_pRootView->Invalidate(area, 1);
}

std::int32_t CPluginBase::CreateEditorView(void* parent, std::int32_t idBase) {
  m_lViewIdBase = idBase;
  const bool built = m_pRootView == nullptr;
  if (!m_pRootView) BuildEditorView();
  if (!m_pRootView) return m_lBuildResult;
  GThrowIfNull(parent);
  const EditorSize size = GetEditorSize();
  if (size.width && size.height) {
    auto& create = EditorViews().CreateHostView;
    m_pCocoaView = GThrowIfNull(
        create ? create(parent, GRectF::FromOriginSize(0, 0, size.width, size.height), m_pRootView)
               : nullptr);
  }
  EditorViewCreated();
  for (int i = 0; i < 5; ++i) UpdateBoundControls();
  m_pRootView->EnableDrawing(0);
  m_pRootView->SetCallbacks(&IdleThunk, &TextThunk, this);
  if (built) {
    const std::int32_t state = m_pRootView->ActivityState();
    if (!m_bEditorOpen && state != 2)
      EditorClosed(nullptr);
    else if (m_bEditorOpen && state == 2)
      EditorOpened(nullptr);
  }
  return 1;
}

std::int32_t CPluginBase::DestroyEditorView() {
  EditorViewWillClose();
  std::int32_t result = 0;
  if (m_pRootView) {
    result = m_pRootView->ResultWord();
    m_pRootView->DisableDrawing(0);
    if (m_pCocoaView) m_pRootView->DetachFromHost(0);
    m_bEditorShown = 0;
  }
  if (m_pCocoaView) {
    m_pCocoaView->RemoveFromSuperview();
    m_pCocoaView->ReleaseBaseView();
    m_pCocoaView->Release();
  } else {
    m_ParameterControls.clear();
    DetachListeners(false);
    ReleaseRootView();
    m_apControls.reset();
  }
  m_pCocoaView = nullptr;
  return result;
}

void CPluginBase::EditorOpened(void*) {
  try {
    if (m_pRootView) m_pRootView->SetActivityState(0, 1);
    OnEditorOpened();
    m_bEditorOpen = 1;
  } catch (...) {
  }
}

void CPluginBase::EditorClosed(void*) {
  try {
    if (m_pRootView) m_pRootView->SetActivityState(2, 1);
    OnEditorClosed();
    m_bEditorOpen = 0;
  } catch (...) {
  }
}

std::int32_t CPluginBase::RenderEditorImage(const char* name, std::int32_t a, std::int32_t b) {
  try {
    if (m_pRootView) return RenderImage(name, a, b);
    if (!BuildEditorView()) {
      DestroyEditorView();
      return 0;
    }
    EditorViewCreated();
    m_pRootView->EnableDrawing(0);
    const std::int32_t r = RenderImage(name, a, b);
    m_pRootView->DisableDrawing(0);
    DestroyEditorView();
    return r;
  } catch (...) {
    return 0;
  }
}

std::int32_t CPluginBase::ShowAlert(const char* title, const char* message, std::int32_t kind) {
  if (kind == 2)
    if (auto& panel = EditorViews().AlertPanel)
      return panel(title ? title : "", message ? message : "", "OK");
  return CPluginCore::ShowAlert(title, message, kind);
}

void* CPluginBase::AddImageView(const char* imageName, std::int32_t option, std::int32_t,
                                std::int32_t idBase) {
  GThrowIf(m_pRootView == nullptr ? 1 : 0);
  m_lViewIdBase = idBase;
  std::int32_t w = 0, h = 0;
  auto& size = EditorViews().ImageSize;
  if (!size || !size(imageName, &w, &h)) throw GSysMemoryException();
  GViewDesc desc;
  desc.m_ID = idBase + 4;
  desc.m_Frame = GRectF::FromOriginSize(m_lPlaceX, m_lPlaceY, w, h);
  auto& create = EditorViews().CreateImageView;
  return create ? create(m_pRootView, imageName, option, desc) : nullptr;
}

std::int32_t CPluginBase::IsEditorVisible() {
  if (!m_pCocoaView || !m_pRootView) return 0;
  const GRectF f = m_pRootView->Frame();
  return m_pRootView->WindowState() == 2 && f.Width() != 0 && f.Height() != 0 ? 1 : 0;
}

void CPluginBase::ShowProgress(std::int32_t x, std::int32_t y) {
  if (m_pProgressIndicator || !m_pCocoaView) return;
  if (auto& create = EditorViews().CreateProgressIndicator)
    m_pProgressIndicator = create(m_pCocoaView, x, y);
}

void CPluginBase::StartProgress() {
  BeginLoading();
  if (m_pProgressIndicator)
    if (auto& run = EditorViews().RunProgressIndicator) run(m_pProgressIndicator, true);
}

void CPluginBase::StopProgress() {
  EndLoading();
  if (m_pProgressIndicator)
    if (auto& run = EditorViews().RunProgressIndicator) run(m_pProgressIndicator, false);
}

bool CPluginBase::UpdateBoundControls() {
  bool shown = false;
  char text[256];
  char unit[32];
  for (auto& [p, controls] : m_ParameterControls) {
    CPluginParameter* param = GetParameter(p);
    if (!param || !param->IsChanged()) continue;
    shown = true;
    const bool hideLabel = FormatHidesLabel(*param);
    for (GControl* control : controls) {
      for (std::int32_t s = 0; s < control->SlotCount(); ++s) {
        if (control->SlotParameter(s) != p) continue;
        param->GetUnitText(unit, sizeof unit);
        const std::string label = hideLabel ? std::string() : std::string(unit);
        if (control->HasMenu() && !control->MenuFilled(s)) {
          control->ClearMenu(s);
          for (std::int32_t step = 0; step <= param->GetStepCount(); ++step) {
            param->GetValueText(text, sizeof text, step);
            if (text[0] == '\0') break;
            control->AddMenuItem(
                s, label.empty() ? std::string(text) : std::string(text) + " " + label);
          }
        }
        control->SetValue(s, param->GetValue(), false, true);
        param->Forward(text, sizeof text);
        param->GetUnitText(unit, sizeof unit);
        control->SetValueTexts(s, text, hideLabel ? std::string() : std::string(unit));
      }
    }
  }
  TakeParametersChanged();
  for (auto& [p, controls] : m_ParameterControls) {
    CPluginParameter* param = GetParameter(p);
    if (!param || !param->IsChanged()) continue;
    param->SetActive(0);
    ControlMessageHandled(p, 0);
  }
  return shown;
}

void CPluginBase::EditorIdle() {
  if (!IsEditorVisible() || !IsInitialized()) return;
  if (ParametersChangedMark()) UpdateBoundControls();
  UpdateEditorDisplays();
  if (m_pRootView) m_pRootView->ProcessPendingRedraws();
}

void CPluginBase::ResetControlParameter(std::int32_t parameter, std::int32_t, std::int32_t) {
  if (parameter >= 1 && parameter < GetParameterCount()) ResetParameterToDefault(parameter);
}

void CPluginBase::ResetParameterToDefault(std::int32_t i) {
  CPluginParameter* p = GetParameter(i);
  if (!p) return;
  if (p->GetStepCount() != 0)
    p->SetStepByValue(p->GetReferenceValue(), 3, nullptr);
  else
    p->SetStep(0, 3, nullptr);
}

const char* CPluginBase::GetControllerKindName(std::int32_t kind) {
  switch (kind) {
    case 2:
      return "Test GUI Controller";
    case 3:
      return "Test DSP Controller";
    default:
      return "Test unknown";
  }
}

void CPluginBase::SetTestMode(std::int32_t on, std::span<const std::int32_t> kinds) {
  m_bTestMode = on;
  std::fill(std::begin(m_alTestControllers), std::end(m_alTestControllers), 0);
  for (std::size_t k = 0; k < kinds.size() && k < 10; ++k) m_alTestControllers[k] = kinds[k];
}

void CPluginBase::AnswerListRequest(const GMessage& message) {
  GRequestPayload* payload = RequestPayload(message);
  if (!payload) return;
  const std::int32_t value = GetRequestValue(message.code);
  if (payload->integer != value) payload->integer = value;
  bool changed = false;
  for (const std::string& entry : GetRequestEntries(message.code))
    changed = payload->Add(entry, GetRequestEntryValue(message.code, entry)) || changed;
  if (changed) payload->resultFlag = 1;
}

void CPluginBase::AnswerObjectRequest(const GMessage& message) {
  GRequestPayload* payload = RequestPayload(message);
  if (!payload) return;
  switch (payload->type) {
    case 2:
      payload->object = GetRequestObject(message.code);
      break;
    case 3:
      payload->integer = GetRequestInt1(message.code, payload);
      break;
    case 4:
      payload->integer = GetRequestInt2(message.code, payload);
      break;
    case 5:
      payload->integer = GetRequestInt3(message.code, payload);
      break;
    case 6:
      payload->resultFlag = GetRequestFlag(message.code, payload);
      break;
    case 7:
      RequestAction1(message.code);
      break;
    case 8:
      RequestAction2(message.code);
      break;
    default:
      break;
  }
}

void CPluginBase::ListenToMessage(GMessage& message) {
  m_LastMessage = message;
  const std::int32_t code = message.code;
  if (IsListRequest(code)) {
    AnswerListRequest(message);
    return;
  }
  if (IsObjectRequest(code)) {
    AnswerObjectRequest(message);
    return;
  }
  // A control's messages carry its view identifier as their source word.
  const auto sourceWord = static_cast<std::int32_t>(message.source);
  auto parameterOf = [&](std::int32_t controlNumber, std::int32_t slot) -> std::int32_t {
    if (controlNumber < 7 || controlNumber >= m_lNumControls) return 0;
    GControl* control = GetControl(controlNumber);
    return control ? ParameterOfSlot(control, slot) : 0;
  };
  if (code == -17) {
    if (const std::int32_t p = parameterOf(sourceWord, message.value))
      ResetControlParameter(p, sourceWord, message.value);
    return;
  }
  if (code == -12 || code == -14 || code == -13 || code == -15) {
    if (const std::int32_t p = parameterOf(sourceWord, message.value))
      GetParameter(p)->SetEditing(code == -12 || code == -14, nullptr);
    return;
  }
  if (code < 0) return;
  if (code >= 7 && code < m_lNumControls) {
    GControl* control = GetControl(code);
    const std::int32_t p = control ? ParameterOfSlot(control, sourceWord) : 0;
    if (CPluginParameter* param = p ? GetParameter(p) : nullptr) {
      const bool force = (message.options & 1) != 0;
      const bool fixed = (param->GetFlags() & kParamFixed) != 0;
      std::int32_t source = 3;
      if (param->GetFlags() & 0x200000) source = force ? 4 : 0;
      bool differs = false;
      if (message.value2 == 1) {
        const std::string wanted = control->GetValueText(sourceWord);
        char current[256];
        param->Forward(current, sizeof current);
        differs = wanted != current;
        if ((differs || force) && !fixed) param->SetFromText(wanted.c_str(), source);
      } else if (message.value2 == 0) {
        differs = message.value != std::max(param->GetStep(), 0);
        if ((differs || force) && !fixed) param->SetStep(message.value, source, nullptr);
      }
      if ((message.value2 == 0 || message.value2 == 1) && (differs || force)) {
        if (fixed) param->SetActive(1);  // its controls return to its value
        UpdateBoundControls();
      }
    }
    ControlMessageHandled(0, code);
    return;
  }
  ControlMessageHandled(0, code);
  if (code == 4711) return;
  UnmappedControlMessage(code, sourceWord, message.value);
}

void CPluginBase::RunTestControllers() {
  EditorIdle();
  if (!m_bTestMode) return;
  for (std::int32_t kind : m_alTestControllers) {
    if (kind == 0) continue;
    if (kind == 2) {
      const std::int32_t c1 = RandomInRange(7, m_lNumControls);
      const std::int32_t c2 = RandomInRange(c1, m_lNumControls);
      for (std::int32_t c = c1; c < c2; ++c) {
        GControl* control = GetControl(c);
        if (!control || control->WindowState() != 2 || control->ActivityState() != 2) continue;
        for (std::int32_t s = 0; s < control->SlotCount(); ++s) {
          const float range = control->GetRange(s);
          if (range == 0.0f) continue;
          control->SetValue(s,
                            static_cast<float>(RandomInRange(0, static_cast<std::int32_t>(range))),
                            true, false);
        }
        if (!control->FrameEmpty()) control->Redraw();
      }
    } else if (kind == 3) {
      const std::int32_t p1 = RandomInRange(1, GetParameterCount());
      const std::int32_t p2 = RandomInRange(p1, GetParameterCount());
      for (std::int32_t p = p1; p < p2; ++p) {
        CPluginParameter* param = GetParameter(p);
        if (!param || (param->GetFlags() & (0x10 | kParamFixed))) continue;
        SetParameterStep(p, (std::max(param->GetStep(), 0) + 1) % (param->GetStepCount() + 1), 3);
      }
    } else {
      RunCustomController(kind);
    }
  }
}

}  // namespace pdx::plugins
