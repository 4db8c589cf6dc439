// Links that keep several parameters of one plug-in consistent: frequency
// with note and fine tuning, a bank of members edited through one front
// parameter, two parameters kept in order, MIDI learn of a controller
// parameter, and a switch that turns tempo sync on and off for a group of
// time parameters. Each is a listener of the parameters it joins and is
// owned by the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins {

class CSyncTimeParameter;

class CParameterLink : public CParameterListener, public COwnedObject {
 public:
  explicit CParameterLink(CPluginCore* plugin);

 protected:
  CPluginParameter* GetParameterChecked(std::int32_t index);
  CPluginCore* m_pPlugin;
};

// Pitch conversions (A4 = note 69 = 440 Hz) with a tuning offset in cents.
float NoteToFrequency(float note, float fineCents, float tuningCents);
void FrequencyToNote(float frequency, float tuningCents, float* note, float* fineCents);

class CFrequencyNoteLink : public CParameterLink {
 public:
  CFrequencyNoteLink(CPluginCore* plugin, std::int32_t frequency, std::int32_t note,
                     std::int32_t fine);
  ~CFrequencyNoteLink() override;
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;

 private:
  float Tuning() const;
  CPluginParameter* m_pFrequency;
  std::int32_t m_lFrequency;
  CPluginParameter* m_pNote;
  std::int32_t m_lNote;
  CPluginParameter* m_pFine = nullptr;
  std::int32_t m_lFine = 0;
};

class CParameterBankLink : public CParameterLink {
 public:
  CParameterBankLink(CPluginCore* plugin, std::int32_t selector, std::int32_t front,
                     std::int32_t firstMember, std::int32_t stride);
  ~CParameterBankLink() override;
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;
  bool EditStateChanged(std::int32_t index, bool editing) override;
  void ValueChanged(std::int32_t index, float value) override;
  std::int32_t EditedMember() const { return m_lEdited; }

 private:
  std::int32_t MemberOf(std::int32_t index) const;  // -1 when not a member
  std::int32_t Selected() const;
  CPluginParameter* m_pSelector;
  std::int32_t m_lSelector;
  CPluginParameter* m_pFront;
  std::int32_t m_lFront;
  std::vector<CPluginParameter*> m_Members;
  std::int32_t m_lFirst;
  std::int32_t m_lStride;
  std::int32_t m_lEdited = -1;
};

class CParameterOrderLink : public CParameterLink {
 public:
  CParameterOrderLink(CPluginCore* plugin, std::int32_t lower, std::int32_t upper);
  ~CParameterOrderLink() override;
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;

 private:
  std::int32_t m_lLower;
  std::int32_t m_lUpper;
};

class CControllerMoveDetector {
 public:
  static constexpr std::int32_t kCapacity = 64;
  static constexpr std::uint8_t kThreshold = 20;
  bool Update(std::int32_t controller, std::int32_t value);
  void Clear() { m_lCount = 0; }
  std::int32_t Count() const { return m_lCount; }

 private:
  struct Entry {
    std::int32_t controller;
    std::uint32_t events;
    std::uint8_t lowest;
    std::uint8_t highest;
  };
  std::unique_ptr<Entry[]> m_Entries{new Entry[kCapacity]};
  std::int32_t m_lCount = 0;
};

class CMidiLearnLink : public CParameterLink {
 public:
  explicit CMidiLearnLink(CPluginCore* plugin);
  ~CMidiLearnLink() override;
  void AddLearnParameter(CPluginParameter* parameter);
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;
  std::int32_t HandleMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
  void Tick();
  bool Learning() const { return m_bLearning != 0; }

 private:
  struct Entry {
    CPluginParameter* parameter;
    std::int32_t learnStep;
    std::int32_t previousStep;
    std::int32_t learning;
  };
  std::vector<Entry> m_Entries;
  std::int32_t m_bLearning = 0;
  base::HostTime m_LastActivity;
  std::unique_ptr<CControllerMoveDetector> m_pDetector;
};

class CSyncSwitchLink : public CParameterLink {
 public:
  CSyncSwitchLink(CPluginCore* plugin, std::int32_t switchIndex);
  ~CSyncSwitchLink() override;
  void AddMember(CSyncTimeParameter* parameter);
  void StepChanged(std::int32_t index, std::int32_t step, std::int32_t source) override;

 private:
  CPluginParameter* m_pSwitch;
  std::int32_t m_lSwitch;
  std::vector<CSyncTimeParameter*> m_Members;
};

}  // namespace pdx::plugins
