#include "parameters/parameter_links.h"

#include <algorithm>
#include <cmath>

#include "core/view_framework.h"
#include "parameters/sync_time_parameter.h"

namespace pdx::plugins {

CParameterLink::CParameterLink(CPluginCore* plugin) : m_pPlugin(GThrowIfNull(plugin)) {}

CPluginParameter* CParameterLink::GetParameterChecked(std::int32_t index) {
  return GThrowIfNull(m_pPlugin->GetParameter(index));
}

// ---- frequency and note ----

float NoteToFrequency(float note, float fine, float tuning) {
  return 440.0f * std::pow(2.0f, (note - 69.0f) * 0.083333336f + (fine + tuning) * 0.00083333335f);
}

void FrequencyToNote(float f, float tuning, float* note, float* fine) {
  const float x = 12.0f * std::log2(f * 0.0022727272f) - tuning / 100.0f;
  float r = std::fmod(x, 1.0f);
  if (r < -0.5f)
    r += 1.0f;
  else if (r > 0.5f)
    r -= 1.0f;
  *fine = r * 100.0f;
  *note = x - r + 69.0f;
}

CFrequencyNoteLink::CFrequencyNoteLink(CPluginCore* plugin, std::int32_t frequency,
                                       std::int32_t note, std::int32_t fine)
    : CParameterLink(plugin),
      m_pFrequency(GetParameterChecked(frequency)),
      m_lFrequency(frequency),
      m_pNote(GetParameterChecked(note)),
      m_lNote(note) {
  if (fine != 0) {
    m_pFine = GetParameterChecked(fine);
    m_lFine = fine;
  }
  for (CPluginParameter* p : {m_pFrequency, m_pNote, m_pFine})
    if (p) {
      p->AddListener(this, kListenStep);
      p->AddFlags(0x180000);
    }
}

CFrequencyNoteLink::~CFrequencyNoteLink() {
  for (CPluginParameter* p : {m_pFrequency, m_pNote, m_pFine})
    if (p) p->RemoveListener(this);
}

float CFrequencyNoteLink::Tuning() const {
  CPluginHost* host = m_pPlugin->GetHost();
  return host ? static_cast<float>(host->GetGlobalTuning()) : 0.0f;
}

void CFrequencyNoteLink::StepChanged(std::int32_t index, std::int32_t, std::int32_t source) {
  if (source == 5) return;
  if (index == m_lFrequency) {
    float note = 0, fine = 0;
    FrequencyToNote(m_pFrequency->GetValue(), Tuning(), &note, &fine);
    m_pNote->SetStepByValue(note, source, this);
    if (m_pFine) m_pFine->SetStepByValue(fine, source, this);
  } else if (index == m_lNote || (m_pFine && index == m_lFine)) {
    const float note = m_pNote->GetValue();
    float fine = 0;
    if (m_pFine) {
      fine = m_pFine->GetValue();
    } else {
      float ignored = 0;
      FrequencyToNote(m_pFrequency->GetValue(), Tuning(), &ignored, &fine);
    }
    m_pFrequency->SetStepByValue(NoteToFrequency(note, fine, Tuning()), source, this);
  }
}

// ---- bank ----

CParameterBankLink::CParameterBankLink(CPluginCore* plugin, std::int32_t selector,
                                       std::int32_t front, std::int32_t first, std::int32_t stride)
    : CParameterLink(plugin),
      m_pSelector(GetParameterChecked(selector)),
      m_lSelector(selector),
      m_pFront(GetParameterChecked(front)),
      m_lFront(front),
      m_lFirst(first),
      m_lStride(stride) {
  m_pSelector->AddListener(this, kListenStep);
  m_pFront->AddListener(this, kListenStep | kListenEdit);
  const std::int32_t count = m_pSelector->GetMaxStep() + 1;
  m_Members.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) {
    CPluginParameter* member = GetParameterChecked(first + i * stride);
    member->AddListener(this, kListenStep | kListenValue);
    member->AddFlags(0x180000 | 0x200);
    m_Members.push_back(member);
  }
  m_pSelector->AddFlags(0x80000);
  m_pFront->AddFlags(0x180000 | 0x10);
}

CParameterBankLink::~CParameterBankLink() {
  m_pSelector->RemoveListener(this);
  m_pFront->RemoveListener(this);
  for (CPluginParameter* m : m_Members) m->RemoveListener(this);
}

std::int32_t CParameterBankLink::Selected() const {
  return std::max(m_pSelector->GetStep(), 0);
}

std::int32_t CParameterBankLink::MemberOf(std::int32_t index) const {
  if (m_lStride == 0) return index == m_lFirst ? 0 : -1;
  const std::int32_t offset = index - m_lFirst;
  if (offset < 0 || offset % m_lStride != 0) return -1;
  const std::int32_t k = offset / m_lStride;
  return k < static_cast<std::int32_t>(m_Members.size()) ? k : -1;
}

void CParameterBankLink::StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) {
  const std::int32_t sel = Selected();
  if (index == m_lSelector) {
    if (source == 5) return;
    if (m_lEdited >= 0 && m_lEdited != sel) {
      m_Members[static_cast<std::size_t>(m_lEdited)]->SetEditing(false, this);
      m_lEdited = -1;
    }
    if (sel < static_cast<std::int32_t>(m_Members.size()))
      m_pFront->SetStep(std::max(m_Members[static_cast<std::size_t>(sel)]->GetStep(), 0), 1, this);
  } else if (index == m_lFront) {
    if (source == 5) return;
    if (sel < static_cast<std::int32_t>(m_Members.size()))
      m_Members[static_cast<std::size_t>(sel)]->SetStep(step, source, this);
  } else if (const std::int32_t k = MemberOf(index); k >= 0 && k == sel) {
    m_pFront->SetStep(std::max(m_Members[static_cast<std::size_t>(k)]->GetStep(), 0), 1, this);
  }
}

bool CParameterBankLink::EditStateChanged(std::int32_t index, bool editing) {
  if (index != m_lFront) return true;
  const std::int32_t sel = Selected();
  m_lEdited = editing ? sel : -1;
  if (sel < static_cast<std::int32_t>(m_Members.size()))
    m_Members[static_cast<std::size_t>(sel)]->SetEditing(editing, this);
  return false;
}

void CParameterBankLink::ValueChanged(std::int32_t index, float value) {
  if (const std::int32_t k = MemberOf(index); k >= 0 && k == Selected())
    m_pFront->SetValue(value, this);
}

// ---- order ----

CParameterOrderLink::CParameterOrderLink(CPluginCore* plugin, std::int32_t lower,
                                         std::int32_t upper)
    : CParameterLink(plugin), m_lLower(lower), m_lUpper(upper) {
  for (std::int32_t i : {lower, upper}) {
    CPluginParameter* p = GetParameterChecked(i);
    p->AddListener(this, kListenStep);
    p->AddFlags(0x180000);
  }
}

CParameterOrderLink::~CParameterOrderLink() {
  for (std::int32_t i : {m_lLower, m_lUpper})
    if (CPluginParameter* p = m_pPlugin->GetParameter(i)) p->RemoveListener(this);
}

void CParameterOrderLink::StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) {
  if (source > 4) return;
  CPluginParameter* lower = m_pPlugin->GetParameter(m_lLower);
  CPluginParameter* upper = m_pPlugin->GetParameter(m_lUpper);
  if (!lower || !upper) return;
  if (index == m_lLower && step > std::max(upper->GetStep(), 0))
    upper->SetStep(step, source, this);
  else if (index == m_lUpper && std::max(lower->GetStep(), 0) > step)
    lower->SetStep(step, source, this);
}

// ---- MIDI learn ----

bool CControllerMoveDetector::Update(std::int32_t controller, std::int32_t value) {
  const auto v = static_cast<std::uint8_t>(std::clamp(value, 0, 127));
  for (std::int32_t i = 0; i < m_lCount; ++i) {
    Entry& e = m_Entries[static_cast<std::size_t>(i)];
    if (e.controller != controller) continue;
    e.lowest = std::min(e.lowest, v);
    e.highest = std::max(e.highest, v);
    ++e.events;
    return static_cast<std::uint8_t>(e.highest - e.lowest) > kThreshold;
  }
  if (m_lCount < kCapacity)
    m_Entries[static_cast<std::size_t>(m_lCount++)] = Entry{controller, 1, v, v};
  return false;
}

CMidiLearnLink::CMidiLearnLink(CPluginCore* plugin)
    : CParameterLink(plugin),
      m_LastActivity(base::ProcessClock().Now()),
      m_pDetector(GThrowIfNull(new CControllerMoveDetector)) {}

CMidiLearnLink::~CMidiLearnLink() {
  for (const Entry& e : m_Entries) e.parameter->RemoveListener(this);
}

void CMidiLearnLink::AddLearnParameter(CPluginParameter* parameter) {
  if (!parameter) return;
  std::int32_t step = 0;
  if (!parameter->StepForValue(131.0f, &step)) return;
  m_Entries.push_back(Entry{parameter, step, -1, 0});
  parameter->AddListener(this, kListenStep);
  parameter->AddFlags(0x100000);
}

void CMidiLearnLink::StepChanged(std::int32_t index, std::int32_t step, std::int32_t) {
  CPluginParameter* p = m_pPlugin->GetParameter(index);
  bool found = false;
  bool any = false;
  for (Entry& e : m_Entries) {
    if (e.parameter == p) {
      found = true;
      e.learning = step == e.learnStep;
      if (!e.learning) e.previousStep = step;
    }
    any = any || e.learning;
  }
  if (!found) return;
  if (!m_bLearning && any) m_pDetector->Clear();
  m_bLearning = any;
  m_LastActivity = base::ProcessClock().Now();
}

std::int32_t CMidiLearnLink::HandleMidi(std::uint8_t status, std::uint8_t data1,
                                        std::uint8_t data2) {
  if (!m_bLearning) return 0;
  std::int32_t controller = 0, value = 0;
  switch (status & 0xF0) {
    case 0xB0:
      if (data1 & 0x80) return 0;
      controller = data1;
      value = data2;
      break;
    case 0xA0:
      controller = 128;
      value = data2;
      break;
    case 0xD0:
      controller = 128;
      value = data1;
      break;
    case 0xE0:
      controller = 130;
      value = data2;
      break;
    default:
      return 0;
  }
  m_LastActivity = base::ProcessClock().Now();
  if (!m_pDetector->Update(controller, value)) return 1;
  // Setting a step ends the entry's learning (through StepChanged), so
  // walk a copy of the learning entries.
  std::vector<CPluginParameter*> learning;
  for (const Entry& e : m_Entries)
    if (e.learning) learning.push_back(e.parameter);
  for (CPluginParameter* p : learning) {
    std::int32_t step = 0;
    if (p->StepForValue(static_cast<float>(controller), &step)) p->SetStep(step, 3, nullptr);
  }
  return 1;
}

void CMidiLearnLink::Tick() {
  if (!m_bLearning) return;
  const base::HostTime now = base::ProcessClock().Now();
  const std::int64_t micros = static_cast<std::int64_t>(now - m_LastActivity) / 1000;
  if (static_cast<float>(micros) * 1e-6f <= 20.0f) return;
  std::vector<Entry> learning;
  for (const Entry& e : m_Entries)
    if (e.learning) learning.push_back(e);
  for (const Entry& e : learning) {
    if (e.previousStep >= 0)
      e.parameter->SetStep(e.previousStep, 3, nullptr);
    else if (e.parameter->GetMaxStep() == 0)
      e.parameter->SetStep(0, 0, nullptr);
    else
      e.parameter->SetStepByValue(e.parameter->GetReferenceValue(), 3, nullptr);
  }
}

// ---- sync switch ----

CSyncSwitchLink::CSyncSwitchLink(CPluginCore* plugin, std::int32_t switchIndex)
    : CParameterLink(plugin), m_pSwitch(GetParameterChecked(switchIndex)), m_lSwitch(switchIndex) {
  m_pSwitch->AddListener(this, kListenStep);
  m_pSwitch->AddFlags(0x80000);
}

CSyncSwitchLink::~CSyncSwitchLink() {
  m_pSwitch->RemoveListener(this);
}

void CSyncSwitchLink::AddMember(CSyncTimeParameter* parameter) {
  if (!parameter) return;
  m_Members.push_back(parameter);
  parameter->AddFlags(0x100000);
}

void CSyncSwitchLink::StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) {
  if (index != m_lSwitch) return;
  for (CSyncTimeParameter* m : m_Members) m->SetSynced(step != 0, source > 2);
}

}  // namespace pdx::plugins
