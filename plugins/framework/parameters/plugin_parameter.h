// CPluginParameter: one automatable parameter of a built-in plug-in. Its
// state is a step 0..N; kinds override the step/value conversions. The
// parameter keeps a cached value, a changed mark, an editing state, a
// value text made from its format, four listener lists, and announces a
// step change to its owner and the host according to the change source.
//
// Threads: the step, the cached value (stored with the step it belongs
// to) and the changed mark are atomics, so the audio thread reads values
// while any other thread sets steps. Listener lists are changed only
// while no notification walks them (set-up time).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/plugin_core.h"
#include "parameters/parameter_listener.h"

namespace pdx::plugins {

// Parameter flag bits.
inline constexpr std::uint32_t kParamReportKind3 = 0x10;
inline constexpr std::uint32_t kParamNoSteps = 0x20;
inline constexpr std::uint32_t kParamFixed = 0x100;
inline constexpr std::uint32_t kParamBankMember = 0x200;
inline constexpr std::uint32_t kParamNoSettingsMark = 0x40000;
inline constexpr std::uint32_t kParamPlaceholderFlags = 0x40138;
// Format flag bits.
inline constexpr std::uint32_t kFormatPlusSign = 1;
inline constexpr std::uint32_t kFormatAutoDecimals = 2;
inline constexpr std::uint32_t kFormatCoarse = 4;

class CPluginParameter : public COwnedObject {
 public:
  // Full form.
  CPluginParameter(const char* longName, const char* shortName, const char* unitText,
                   std::int32_t maxStep, CPluginCore* owner, std::uint32_t formatFlags,
                   const char* format, std::int32_t precision);
  // Placeholder form.
  CPluginParameter(const char* longName, CPluginCore* owner);
  ~CPluginParameter() override;

  // ---- virtual operations, in slot order ----
  virtual void SetStep(std::int32_t step, std::int32_t source, CParameterListener* except);
  virtual bool IsValidStep(std::int32_t step);
  virtual std::int32_t SetStepByValue(float value, std::int32_t source, CParameterListener* except);
  virtual std::int32_t SetFromText(const char* text, std::int32_t source);
  virtual std::int32_t GetUnitText(char* buffer, std::int32_t size);
  virtual std::int32_t ValueForStep(std::int32_t step, float* value);
  virtual std::int32_t StepForValue(float value, std::int32_t* step);
  virtual std::int32_t StepForText(const char* text, std::int32_t* step);
  virtual std::int32_t GetValueText(char* buffer, std::int32_t size, std::int32_t step);
  virtual std::int32_t GetStepTag(std::int32_t) { return 0; }

  // ---- non-virtual operations ----
  float GetValue();
  std::int32_t Forward(char* buffer, std::int32_t size);
  void GetName(char* buffer, std::int32_t size) const;
  void SetValue(float value, CParameterListener* except = nullptr);
  void SetActive(std::int32_t flag);
  void SetEditing(bool editing, CParameterListener* except = nullptr);
  void Randomize(float amount, std::int32_t source);
  float RoundToPrecision(float value) const;
  void FormatValue(float value, char* buffer, std::int32_t size);
  static std::int32_t ParseValueText(const char* text, float* value);
  void AddListener(CParameterListener* listener, std::uint32_t mask);
  void RemoveListener(CParameterListener* listener);

  // Fields.
  const char* GetLongName() const { return m_pszLongName; }
  const char* GetShortName() const { return m_pszShortName; }
  const char* GetGroup() const { return m_pszGroup; }
  void SetGroup(const char* group) { m_pszGroup = group; }
  void SetNamePrefix(const char* prefix) { m_pszPrefix = prefix; }
  CPluginCore* GetOwner() const { return m_pOwner; }
  std::int32_t GetIndex() const { return m_lIndex; }
  void SetIndex(std::int32_t index) { m_lIndex = index; }
  std::int32_t GetMaxStep() const { return m_lMaxStep; }
  std::int32_t GetStepCount() const { return m_lMaxStep; }
  std::int32_t GetStep() const { return m_lStep.load(std::memory_order_acquire); }
  bool IsChanged() const { return m_bChanged.load(std::memory_order_acquire) != 0; }
  bool IsEditing() const { return m_bEditing != 0; }
  float GetReferenceValue() const { return m_fReference; }
  std::uint32_t GetFlags() const { return m_ulFlags; }
  void SetFlags(std::uint32_t flags) { m_ulFlags = flags; }
  void AddFlags(std::uint32_t bits) { m_ulFlags |= bits; }
  void ClearFlags(std::uint32_t bits) { m_ulFlags &= ~bits; }
  std::uint32_t GetFormatFlags() const { return m_ulFormatFlags; }
  const char* GetFormat() const { return m_Format.c_str(); }
  std::int32_t GetPrecision() const { return m_lPrecision; }
  std::int32_t GetPrecisionLimit() const { return m_lPrecisionLimit; }
  std::int32_t GetFormatDigits() const { return m_lFormatDigits; }
  std::int32_t GetFormatDecimals() const { return m_lFormatDecimals; }
  std::int32_t GetAutoDecimals() const { return m_lAutoDecimals; }
  void SetSpecial(float value, const char* text) {
    m_fSpecialValue = value;
    m_pszSpecialText = text;
  }
  float GetSpecialValue() const { return m_fSpecialValue; }
  const char* GetSpecialText() const { return m_pszSpecialText; }
  std::uint32_t GetRestoreMask() const { return m_ulRestoreMask; }
  void SetRestoreMask(std::uint32_t mask) { m_ulRestoreMask = mask; }
  bool GetRestoreNotify() const { return m_bRestoreNotify != 0; }
  void SetRestoreNotify(bool on) { m_bRestoreNotify = on ? 1 : 0; }
  bool GetCrossfade() const { return m_bCrossfade != 0; }
  void SetCrossfade(bool on) { m_bCrossfade = on ? 1 : 0; }
  void SetTextSource(CParameterTextSource* source) { m_pTextSource = source; }
  CParameterTextSource* GetTextSource() const { return m_pTextSource; }
  // The random generator of Randomize (one per process, seeded once).
  static void SeedRandom(std::uint32_t seed);

 protected:
  // Drops the cached value (kinds whose conversion changes call it).
  void InvalidateCache() { m_Cache.store(kNoCache, std::memory_order_release); }
  void SetMaxStep(std::int32_t n) { m_lMaxStep = n; }
  void MarkChanged();

  const char* m_pszLongName;
  const char* m_pszShortName;
  const char* m_pszGroup = nullptr;
  const char* m_pszPrefix = nullptr;
  CPluginCore* m_pOwner;
  std::int32_t m_lIndex = -1;
  std::int32_t m_lMaxStep;
  std::atomic<std::int32_t> m_lStep;
  std::int32_t m_bEditing = 0;
  std::atomic<std::int32_t> m_bChanged;
  float m_fReference = 0.0f;
  const char* m_pszUnit;
  std::string m_Format;
  std::int32_t m_lPrecision = 0;
  std::int32_t m_lPrecisionLimit = 0;
  std::int32_t m_lFormatDigits = 0;
  std::int32_t m_lFormatDecimals = 0;
  std::int32_t m_bUnitSuppressed = 0;
  std::uint32_t m_ulFlags;
  std::uint32_t m_ulFormatFlags = 0;
  std::int32_t m_lAutoDecimals = -1;
  float m_fSpecialValue = 0.0f;
  const char* m_pszSpecialText = nullptr;
  std::uint32_t m_ulRestoreMask;
  std::int32_t m_bRestoreNotify = 0;
  std::int32_t m_bCrossfade = 0;
  std::unique_ptr<std::vector<CParameterListener*>> m_Validators;
  std::unique_ptr<std::vector<CParameterListener*>> m_StepListeners;
  std::unique_ptr<std::vector<CParameterListener*>> m_EditListeners;
  std::unique_ptr<std::vector<CParameterListener*>> m_ValueListeners;
  CParameterTextSource* m_pTextSource = nullptr;

 private:
  // The cached value with the step it belongs to, in one word: the low 32
  // bits hold the step + 2 (0 = no cache, 1 = no step set yet), the high 32 bits the float.
  static constexpr std::uint64_t kNoCache = 0;
  std::atomic<std::uint64_t> m_Cache{kNoCache};
  void ComputeAutoDecimals();
};

}  // namespace pdx::plugins
