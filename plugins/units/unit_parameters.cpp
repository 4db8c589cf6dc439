#include "units/unit_parameters.h"

#include <algorithm>
#include <cmath>

#include "core/text_buffers.h"
#include "core/view_framework.h"

namespace pdx::plugins::units {

namespace {
std::vector<ListEntry> TwoEntries(const char* a, const char* b, float va, float vb) {
  return {ListEntry{a, nullptr, a ? va : -1.0f, 0, 1}, ListEntry{b, nullptr, b ? vb : -1.0f, 0, 1}};
}
}  // namespace

COnOffParameter::COnOffParameter(const char* name, const char* shortName, CPluginCore* owner,
                                 std::int32_t, float offValue, float onValue)
    : CListParameter(name, shortName, "", owner, TwoEntries("Off", "On", offValue, onValue)) {}

CFreeSyncParameter::CFreeSyncParameter(const char* name, const char* shortName, CPluginCore* owner,
                                       std::int32_t, float freeValue, float syncValue)
    : CListParameter(name, shortName, "", owner, TwoEntries("Free", "Sync", freeValue, syncValue)) {
}

CTwoChoiceParameter::CTwoChoiceParameter(const char* name, const char* shortName,
                                         CPluginCore* owner, const char* first, const char* second,
                                         std::int32_t options)
    : CTwoChoiceParameter(name, shortName, owner, first, second, options, 0.0f, 1.0f) {}

CTwoChoiceParameter::CTwoChoiceParameter(const char* name, const char* shortName,
                                         CPluginCore* owner, const char* first, const char* second,
                                         std::int32_t, float firstValue, float secondValue)
    : CListParameter(name, shortName, "", owner,
                     TwoEntries(first, second, firstValue, secondValue)) {}

// ---- macro ----

CMacroParameter::CMacroParameter(const char* name, const char* shortName, const char* unit,
                                 float minimum, float maximum, std::int32_t maxStep,
                                 CPluginCore* owner, std::uint32_t formatFlags,
                                 std::int32_t precision, const std::vector<MacroTarget>& targets)
    : CLinearParameter(name, shortName, unit, minimum, maximum, maxStep, owner, formatFlags, "%.0f",
                       precision),
      m_Targets(targets.begin(), targets.begin() + std::min<std::size_t>(targets.size(), 10)) {}

void CMacroParameter::SetStep(std::int32_t step, std::int32_t source, CParameterListener* except) {
  const std::int32_t n = std::max(m_lMaxStep, 1);
  const std::int32_t s = std::clamp(step, 0, m_lMaxStep);
  const double x = static_cast<double>(s) / n;
  const std::int32_t k = static_cast<std::int32_t>(x * 127.0 + 0.5);
  for (const MacroTarget& t : m_Targets) {
    if (t.index == 0) break;
    CPluginParameter* target = m_pOwner->GetParameter(t.index);
    if (!target) continue;
    std::int32_t next;
    const std::int32_t targetSteps = target->GetMaxStep();
    if (t.table && targetSteps > 127) {
      const std::int32_t entry =
          t.table[std::clamp(static_cast<std::int32_t>(x * m_lMaxStep + 0.5), 0, 127)];
      next = static_cast<std::int32_t>((static_cast<std::int64_t>(entry) << 24) /
                                       (0x7F000000LL / targetSteps));
    } else if (t.table) {
      next = t.table[std::clamp(k, 0, 127)];
    } else {
      next = static_cast<std::int32_t>(x * t.stepB + (1.0 - x) * t.stepA + 0.5);
    }
    target->SetStep(next, 3, except);
  }
  CLinearParameter::SetStep(step, source, except);
}

std::int32_t CDspTextCurveParameter::GetValueText(char* buffer, std::int32_t size,
                                                  std::int32_t step) {
  if (!m_Provider || !buffer || size < 1) return CCurveParameter::GetValueText(buffer, size, step);
  float value = 0.0f;
  ValueForStep(step, &value);
  std::string text, unit;
  m_Provider(value, text, unit);
  if (size > 3 && text.size() > static_cast<std::size_t>(size - 3))
    text.resize(static_cast<std::size_t>(size - 3));
  CopyText(buffer, size, (text + unit).c_str());
  return 1;
}

void NotifyProcessingCost(CPluginCore& unit, std::int32_t reason) {
  unit.NotifyChangeCallback(reason);
}

bool IsFullEdition() {
  return CPluginCore::TestPluginFrameworkFlag(2) != 0 &&
         CPluginCore::TestPluginFrameworkFlag(4) == 0;
}

// ---- links ----

CParameterCoupler::CParameterCoupler(CPluginCore* unit, std::int32_t source, std::int32_t target,
                                     bool oneWay)
    : CParameterLink(unit), m_lSource(source), m_lTarget(target), m_bOneWay(oneWay) {
  CPluginParameter* s = GetParameterChecked(source);
  CPluginParameter* t = GetParameterChecked(target);
  s->AddListener(this, kListenStep);
  s->AddFlags(0x80000);
  t->AddFlags(0x100000);
  if (!oneWay) {
    t->AddListener(this, kListenStep);
    t->AddFlags(0x80000);
    s->AddFlags(0x100000);
  }
}

CParameterCoupler::~CParameterCoupler() {
  for (std::int32_t i : {m_lSource, m_lTarget})
    if (CPluginParameter* p = m_pPlugin->GetParameter(i)) p->RemoveListener(this);
}

void CParameterCoupler::StepChanged(std::int32_t index, std::int32_t, std::int32_t source) {
  CPluginParameter* s = m_pPlugin->GetParameter(m_lSource);
  CPluginParameter* t = m_pPlugin->GetParameter(m_lTarget);
  if (!s || !t) return;
  if (index == m_lSource)
    t->SetStepByValue(s->GetValue(), source, this);
  else if (index == m_lTarget && source <= 4 && !m_bOneWay)
    s->SetStepByValue(t->GetValue(), source, this);
}

CGainPhaseLink::CGainPhaseLink(CPluginCore* unit, std::int32_t oldPhase, std::int32_t left,
                               std::int32_t right)
    : CParameterLink(unit),
      m_pOld(GetParameterChecked(oldPhase)),
      m_pLeft(GetParameterChecked(left)),
      m_pRight(right ? GetParameterChecked(right) : nullptr) {
  m_pOld->AddFlags(0x180000 | 0x218);
  for (CPluginParameter* p : {m_pOld, m_pLeft, m_pRight})
    if (p) {
      p->AddListener(this, kListenStep);
      p->AddFlags(0x180000);
    }
}

CGainPhaseLink::~CGainPhaseLink() {
  for (CPluginParameter* p : {m_pOld, m_pLeft, m_pRight})
    if (p) p->RemoveListener(this);
}

void CGainPhaseLink::StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) {
  if (index == m_pOld->GetIndex()) {
    m_pLeft->SetStep(step == 1 || step == 2 ? 1 : 0, source, this);
    if (m_pRight) m_pRight->SetStep(step == 1 || step == 3 ? 1 : 0, source, this);
    return;
  }
  if (source > 4) return;
  const std::int32_t o = std::max(m_pOld->GetStep(), 0);
  std::int32_t next = o;
  if (index == m_pLeft->GetIndex()) {
    if (step != 0)
      next = o == 0 ? 2 : o == 3 ? 1 : o;
    else
      next = o == 2 ? 0 : o == 1 ? 3 : o;
  } else if (m_pRight && index == m_pRight->GetIndex()) {
    if (step != 0)
      next = o == 0 ? 3 : o == 2 ? 1 : o;
    else
      next = o == 3 ? 0 : o == 1 ? 2 : o;
  }
  if (next != o) m_pOld->SetStep(next, 0, this);
}

CGainOptionsLink::CGainOptionsLink(CPluginCore* unit, std::int32_t oldOptions, std::int32_t swap,
                                   std::int32_t mono)
    : CParameterLink(unit),
      m_pOld(GetParameterChecked(oldOptions)),
      m_pSwap(GetParameterChecked(swap)),
      m_pMono(GetParameterChecked(mono)) {
  m_pOld->AddListener(this, kListenStep);
  m_pOld->AddFlags(0x80000 | 0x218);
  m_pSwap->AddFlags(0x100000);
  m_pMono->AddFlags(0x100000);
}

CGainOptionsLink::~CGainOptionsLink() {
  m_pOld->RemoveListener(this);
}

void CGainOptionsLink::StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) {
  if (index != m_pOld->GetIndex()) return;
  m_pSwap->SetStep(step == 1 ? 1 : 0, source, this);
  m_pMono->SetStep(step == 2 ? 1 : 0, source, this);
}

CParameterSumLink::CParameterSumLink(CPluginCore* unit, std::int32_t target, std::int32_t a,
                                     std::int32_t b)
    : CParameterLink(unit),
      m_pTarget(GetParameterChecked(target)),
      m_pA(GetParameterChecked(a)),
      m_pB(GetParameterChecked(b)) {
  for (CPluginParameter* p : {m_pA, m_pB}) {
    p->AddListener(this, kListenStep);
    p->AddFlags(0x80010);
  }
  m_pTarget->AddFlags(0x100000);
}

CParameterSumLink::~CParameterSumLink() {
  m_pA->RemoveListener(this);
  m_pB->RemoveListener(this);
}

void CParameterSumLink::StepChanged(std::int32_t index, std::int32_t, std::int32_t source) {
  if (index == m_pA->GetIndex() || index == m_pB->GetIndex())
    m_pTarget->SetStepByValue(m_pA->GetValue() + m_pB->GetValue(), source, nullptr);
}

CParameterCurveLink::CParameterCurveLink(CPluginCore* unit, std::int32_t source,
                                         std::int32_t target)
    : CParameterLink(unit),
      m_pSource(GetParameterChecked(source)),
      m_pTarget(GetParameterChecked(target)) {
  m_pSource->AddListener(this, kListenStep);
  m_pSource->AddFlags(0x80010);
  m_pTarget->AddFlags(0x100000);
}

CParameterCurveLink::~CParameterCurveLink() {
  m_pSource->RemoveListener(this);
}

void CParameterCurveLink::StepChanged(std::int32_t index, std::int32_t, std::int32_t source) {
  if (index != m_pSource->GetIndex()) return;
  const float v = m_pSource->GetValue();
  const float sign = v >= 0.0f ? 1.0f : -1.0f;
  m_pTarget->SetStepByValue(sign * std::pow(2.0f * v, 4.0f) * 0.00001f, source, nullptr);
}

}  // namespace pdx::plugins::units
