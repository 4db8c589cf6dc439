#include "parameters/sync_time_parameter.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <string>

#include "core/text_buffers.h"

namespace pdx::plugins {

namespace {

constexpr NoteValueEntry kNoteValues[CSyncTimeParameter::kBuiltInCount] = {
    {1.0f / 96, "1/64t"}, {0.015625f, "1/64"},  {1.0f / 48, "1/32t"}, {0.0234375f, "1/64d"},
    {0.03125f, "1/32"},   {1.0f / 24, "1/16t"}, {0.046875f, "1/32d"}, {0.0625f, "1/16"},
    {1.0f / 12, "1/8t"},  {0.09375f, "1/16d"},  {0.125f, "1/8"},      {1.0f / 6, "1/4t"},
    {0.1875f, "1/8d"},    {0.25f, "1/4"},       {1.0f / 3, "1/2t"},   {0.375f, "1/4d"},
    {0.5f, "1/2"},        {0.75f, "1/2d"},      {1.0f, "1 bar"},      {1.5f, "1.5 bars"},
    {2.0f, "2 bars"},     {3.0f, "3 bars"},     {4.0f, "4 bars"},     {5.0f, "5 bars"},
    {6.0f, "6 bars"},     {8.0f, "8 bars"},     {10.0f, "10 bars"},   {12.0f, "12 bars"},
    {16.0f, "16 bars"},   {20.0f, "20 bars"},   {24.0f, "24 bars"},   {28.0f, "28 bars"},
    {32.0f, "32 bars"},
};

std::string EntryText(const NoteValueEntry& e) {
  return std::string(e.text, strnlen(e.text, 16));
}

}  // namespace

const NoteValueEntry* CSyncTimeParameter::BuiltInTable() {
  return kNoteValues;
}

CSyncTimeParameter::CSyncTimeParameter(const char* longName, const char* shortName,
                                       const char* unitText, std::int32_t maxStep,
                                       CPluginCore* owner, std::uint32_t formatFlags,
                                       const char* format, std::int32_t precision, float minimum,
                                       float maximum, float exponent, float linearShare,
                                       const NoteValueEntry* table, std::int32_t count,
                                       bool reverse, bool synced, float barValue)
    : CCurveParameter(longName, shortName, unitText, maxStep, owner, formatFlags, format, precision,
                      minimum, maximum, exponent, linearShare),
      m_bSynced(synced ? 1 : 0) {
  if (table == nullptr || count <= 0) {
    m_pNoteValues = kNoteValues;
    m_lNumNoteValues = (count <= 0 || count > kBuiltInCount) ? kBuiltInCount : count;
    m_fBarValue = 1.0f;
  } else {
    m_pNoteValues = table;
    m_lNumNoteValues = count;
    m_fBarValue = barValue;
  }
  m_lFirstEntry = reverse ? m_lNumNoteValues - 1 : 0;
  m_lEntryDirection = reverse ? -1 : 1;
}

std::int32_t CSyncTimeParameter::EntryOfStep(std::int32_t step) const {
  const std::int32_t n = std::max(m_lMaxStep, 1);
  const float c = static_cast<float>(m_lNumNoteValues);
  std::int32_t k =
      static_cast<std::int32_t>(static_cast<float>(step) * c / static_cast<float>(n) + 0.5f);
  k = std::clamp(k, 0, m_lNumNoteValues - 1);
  return m_lFirstEntry + k * m_lEntryDirection;
}

std::int32_t CSyncTimeParameter::GetUnitText(char* buffer, std::int32_t size) {
  if (!m_bSynced) return CPluginParameter::GetUnitText(buffer, size);
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = '\0';
  return 1;
}

std::int32_t CSyncTimeParameter::ValueForStep(std::int32_t step, float* value) {
  if (!m_bSynced) return CCurveParameter::ValueForStep(step, value);
  *value = m_pNoteValues[EntryOfStep(step)].value;
  return 1;
}

std::int32_t CSyncTimeParameter::StepForValue(float value, std::int32_t* step) {
  if (!m_bSynced) return CCurveParameter::StepForValue(value, step);
  const std::int32_t c = m_lNumNoteValues;
  const float n = static_cast<float>(m_lMaxStep);
  auto stepOf = [&](std::int32_t i) {
    return static_cast<std::int32_t>(static_cast<float>(i) / static_cast<float>(c) * n + 0.5f);
  };
  if (m_lEntryDirection > 0) {
    float lower = 0.0f;
    for (std::int32_t i = 0; i <= c - 2; ++i) {
      const float upper =
          (m_pNoteValues[m_lFirstEntry + i].value + m_pNoteValues[m_lFirstEntry + i + 1].value) *
          0.5f;
      if (lower <= value && value < upper) {
        *step = stepOf(i);
        return 1;
      }
      lower = upper;
    }
  } else {
    float upper = 1000.0f;
    for (std::int32_t i = 0; i <= c - 2; ++i) {
      const float lower =
          (m_pNoteValues[m_lFirstEntry - i].value + m_pNoteValues[m_lFirstEntry - i - 1].value) *
          0.5f;
      if (lower <= value && value < upper) {
        *step = stepOf(i);
        return 1;
      }
      upper = lower;
    }
  }
  *step = m_lMaxStep - 1;
  return 1;
}

std::int32_t CSyncTimeParameter::StepForText(const char* text, std::int32_t* step) {
  if (!m_bSynced) return CPluginParameter::StepForText(text, step);
  *step = 0;
  if (text == nullptr) return 0;
  char buffer[64];
  for (std::int32_t s = 0; s <= m_lMaxStep; ++s) {
    GetValueText(buffer, sizeof buffer, s);
    if (strcasecmp(buffer, text) == 0) {
      *step = s;
      return 1;
    }
  }
  std::string wanted(text);
  for (char& ch : wanted) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (std::int32_t s = 0; s <= m_lMaxStep; ++s) {
    GetValueText(buffer, sizeof buffer, s);
    std::string have(buffer);
    for (char& ch : have) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (have.find(wanted) != std::string::npos) {
      *step = s;
      return 1;
    }
  }
  return 0;
}

std::int32_t CSyncTimeParameter::GetValueText(char* buffer, std::int32_t size, std::int32_t step) {
  if (!m_bSynced) {
    if (GetTextSource()) return CPluginParameter::GetValueText(buffer, size, step);
    float value = 0.0f;
    const std::int32_t ok = ValueForStep(step, &value);
    FormatValue(value, buffer, size);
    return ok;
  }
  if (step < 0 || step > m_lMaxStep) {
    CopyText(buffer, size, "");
    return 0;
  }
  CopyText(buffer, size, EntryText(m_pNoteValues[EntryOfStep(step)]).c_str());
  return 1;
}

std::int32_t CSyncTimeParameter::GetSyncRange(float value) {
  if (!m_bSynced) return 0;
  return value >= GetBarValue() ? 1 : 2;
}

std::int32_t CSyncTimeParameter::SetSynced(bool synced, bool convert) {
  const float v = GetValue();
  const float r = GetReferenceValue();
  const std::int32_t old = m_bSynced;
  m_bSynced = synced ? 1 : 0;
  InvalidateCache();
  if (convert && old != m_bSynced) {
    std::int32_t record[11] = {};
    if (CPluginHost* host = m_pOwner->GetHost())
      host->GetTransportInfo(m_pOwner->GetRenderTime(), 0, record);
    // A host that gives no tempo or signature counts as 120 bpm in 4/4.
    if (record[0] <= 0 || record[1] <= 0 || record[2] <= 0) {
      record[0] = 120000;
      record[1] = 4;
      record[2] = 4;
    }
    const float q = static_cast<float>(record[0]) * 0.001f * 0.25f;
    const float w = 60000.0f / q;
    const float b =
        static_cast<float>(record[1]) * 1000.0f * 60.0f / (q * static_cast<float>(record[2]));
    const float s = GetBarValue();
    char unit[10];
    CopyText(unit, sizeof unit, m_pszUnit);
    const bool millis = std::strcmp(unit, "ms") == 0;
    auto toSynced = [&](float ms) { return ms < b ? ms / w : s * ms / b; };
    auto toFree = [&](float bars) { return bars < s ? bars * w : b * bars / s; };
    auto convertValue = [&](float x) {
      if (millis) return m_bSynced ? toSynced(x) : toFree(x);
      if (m_bSynced) return x != 0.0f ? toSynced(1000.0f / x) : 0.0f;
      const float y = toFree(x);
      return y != 0.0f ? 1000.0f / y : 0.0f;
    };
    SetStepByValue(convertValue(v), 4, nullptr);
    SetValue(convertValue(r));
  }
  SetActive(1);
  return old;
}

}  // namespace pdx::plugins
