// CSyncTimeParameter: a time or rate parameter that runs free (a power
// curve in milliseconds or hertz) or locked to the song tempo as note
// values ("1/8d", "1/4t", "2 bars"); switching converts the current value
// at the host's tempo and time signature.
#pragma once

#include <cstdint>

#include "parameters/list_parameters.h"

namespace pdx::plugins {

struct NoteValueEntry {
  float value;  // in bars of four quarter notes
  char text[16];
};

class CSyncTimeParameter : public CCurveParameter {
 public:
  static constexpr std::int32_t kBuiltInCount = 33;
  static const NoteValueEntry* BuiltInTable();

  CSyncTimeParameter(const char* longName, const char* shortName, const char* unitText,
                     std::int32_t maxStep, CPluginCore* owner, std::uint32_t formatFlags,
                     const char* format, std::int32_t precision, float minimum, float maximum,
                     float exponent, float linearShare, const NoteValueEntry* table,
                     std::int32_t count, bool reverse, bool synced, float barValue);

  std::int32_t GetUnitText(char* buffer, std::int32_t size) override;
  std::int32_t ValueForStep(std::int32_t step, float* value) override;
  std::int32_t StepForValue(float value, std::int32_t* step) override;
  std::int32_t StepForText(const char* text, std::int32_t* step) override;
  std::int32_t GetValueText(char* buffer, std::int32_t size, std::int32_t step) override;
  virtual std::int32_t SetSynced(bool synced, bool convert);
  virtual float GetBarValue() { return m_fBarValue; }
  virtual std::int32_t GetSyncRange(float value);

  bool IsSynced() const { return m_bSynced != 0; }
  std::int32_t EntryOfStep(std::int32_t step) const;

 private:
  std::int32_t m_bSynced;
  std::int32_t m_lNumNoteValues;
  float m_fBarValue;
  std::int32_t m_lFirstEntry;
  std::int32_t m_lEntryDirection;
  const NoteValueEntry* m_pNoteValues;
};

}  // namespace pdx::plugins
