// The parameter helpers the effect units share: two-entry list parameters
// (Off/On, Free/Sync, two named choices), the macro parameter that drives
// other parameters, the curve parameter whose text comes from the unit's
// processing object, the processing-cost notice, and the links that keep
// compatibility and derived parameters in step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parameters/list_parameters.h"
#include "parameters/parameter_kinds.h"
#include "parameters/parameter_links.h"

namespace pdx::plugins::units {

class COnOffParameter : public CListParameter {
 public:
  COnOffParameter(const char* name, const char* shortName, CPluginCore* owner, std::int32_t options,
                  float offValue = 0.0f, float onValue = 1.0f);
};

class CFreeSyncParameter : public CListParameter {
 public:
  CFreeSyncParameter(const char* name, const char* shortName, CPluginCore* owner,
                     std::int32_t options, float freeValue = 0.0f, float syncValue = 1.0f);
};

class CTwoChoiceParameter : public CListParameter {
 public:
  CTwoChoiceParameter(const char* name, const char* shortName, CPluginCore* owner,
                      const char* first, const char* second, std::int32_t options);
  CTwoChoiceParameter(const char* name, const char* shortName, CPluginCore* owner,
                      const char* first, const char* second, std::int32_t options, float firstValue,
                      float secondValue);
};

struct MacroTarget {
  std::int32_t index = 0;               // 0 ends the list
  const std::int32_t* table = nullptr;  // 128 step values, or null
  std::int32_t stepA = 0;
  std::int32_t stepB = 0;
};

class CMacroParameter : public CLinearParameter {
 public:
  CMacroParameter(const char* name, const char* shortName, const char* unit, float minimum,
                  float maximum, std::int32_t maxStep, CPluginCore* owner,
                  std::uint32_t formatFlags, std::int32_t precision,
                  const std::vector<MacroTarget>& targets);
  void SetStep(std::int32_t step, std::int32_t source, CParameterListener* except) override;

 private:
  std::vector<MacroTarget> m_Targets;  // at most ten
};

// Text of a value from the unit's processing object: (value, text, unit).
using DspTextProvider = std::function<void(float value, std::string& text, std::string& unit)>;

class CDspTextCurveParameter : public CCurveParameter {
 public:
  using CCurveParameter::CCurveParameter;
  void SetTextProvider(DspTextProvider provider) { m_Provider = std::move(provider); }
  std::int32_t GetValueText(char* buffer, std::int32_t size, std::int32_t step) override;

 private:
  DspTextProvider m_Provider;
};

// Tells the host's change callback the unit's processing cost (reason 1
// after initialisation, 8 after a cost-changing parameter, 16 after a
// settings restore).
void NotifyProcessingCost(CPluginCore& unit, std::int32_t reason);

// True when framework flag 2 is set and flag 4 clear.
bool IsFullEdition();

// Copies the source's value to the target, and back unless one-way
// (changes with a mode above 4 are not carried back).
class CParameterCoupler : public CParameterLink {
 public:
  CParameterCoupler(CPluginCore* unit, std::int32_t source, std::int32_t target, bool oneWay);
  ~CParameterCoupler() override;
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;

 private:
  std::int32_t m_lSource, m_lTarget;
  bool m_bOneWay;
};

// The old four-entry phase list against the left and right phase switches.
class CGainPhaseLink : public CParameterLink {
 public:
  CGainPhaseLink(CPluginCore* unit, std::int32_t oldPhase, std::int32_t left, std::int32_t right);
  ~CGainPhaseLink() override;
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;

 private:
  CPluginParameter* m_pOld;
  CPluginParameter* m_pLeft;
  CPluginParameter* m_pRight;  // null with mono input
};

// The old three-entry options list sets swap and mono, one way.
class CGainOptionsLink : public CParameterLink {
 public:
  CGainOptionsLink(CPluginCore* unit, std::int32_t oldOptions, std::int32_t swap,
                   std::int32_t mono);
  ~CGainOptionsLink() override;
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;

 private:
  CPluginParameter* m_pOld;
  CPluginParameter* m_pSwap;
  CPluginParameter* m_pMono;
};

class CParameterSumLink : public CParameterLink {
 public:
  CParameterSumLink(CPluginCore* unit, std::int32_t target, std::int32_t a, std::int32_t b);
  ~CParameterSumLink() override;
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;

 private:
  CPluginParameter *m_pTarget, *m_pA, *m_pB;
};

class CParameterCurveLink : public CParameterLink {
 public:
  CParameterCurveLink(CPluginCore* unit, std::int32_t source, std::int32_t target);
  ~CParameterCurveLink() override;
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;

 private:
  CPluginParameter *m_pSource, *m_pTarget;
};

}  // namespace pdx::plugins::units
