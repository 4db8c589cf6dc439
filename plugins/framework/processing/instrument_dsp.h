// CInstrumentDsp: the base of the built-in instruments' signal processing.
// MIDI events wait in a time-ordered queue; each block is rendered in
// sub-blocks that end where the next event falls (rounded up to the
// control slice). It owns the voice engine and allocates voices in eight
// modes: one voice per note, polyphonic with stealing, re-strike, mono and
// mono legato, with sustain, pitch bend, stretch tuning and detune.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "base/midi_controller_state.h"
#include "core/slice_processor.h"
#include "processing/dsp_base.h"
#include "processing/timed_event_queue.h"

namespace pdx::plugins {

class CInstrumentDsp : public CDspBase, public CSliceProcessor {
 public:
  static constexpr std::int32_t kMaxVoices = 96;
  // Cells of the MIDI queue kept for releases (sustain up, all notes off)
  // beyond one cell for the note-off of every queued note-on, so a full
  // queue never swallows the end of a note.
  static constexpr std::int32_t kReleaseReserve = 16;

  CInstrumentDsp(std::int32_t inputs, std::int32_t outputs, CPluginCore* owner,
                 std::int32_t frameLimit, double sampleRate);
  ~CInstrumentDsp() override;

  void TouchMemory() override;
  std::int32_t RenderSlice(const ChannelBuffers& buffers) override { return RenderSliced(buffers); }
  std::int32_t SetTuning(const float* cents) override { return ApplyNoteTuning(cents); }

  virtual std::int32_t RenderSliced(const ChannelBuffers& buffers);
  virtual std::int32_t ApplyNoteTuning(const float* cents);
  virtual std::int32_t OnReset() { return 0; }
  virtual void PostProcess(const ChannelBuffers&) {}
  virtual void PreProcess(std::int32_t, std::int32_t) {}
  virtual std::int32_t HandleNextMidiEvent();
  virtual void NoteOutOfRange(std::int32_t, std::int32_t) {}
  virtual void NoteOffOutOfRange() {}

  void SetMode(std::int32_t mode) { m_lMode = mode; }
  std::int32_t Reset();
  void ResetProcessor() override { Reset(); }
  std::int32_t PostMidiEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                             std::uint8_t data3, std::int32_t time);
  std::int32_t GetActiveVoiceCount() const;
  std::int32_t GetPeakVoiceCount(bool reset);
  void SetParameterNormalized(std::int32_t index, float value);
  std::int32_t FindVoiceToSteal(bool preferReleased, const std::int32_t* exclusion,
                                std::int32_t note);

  // Settings the instrument sets up.
  void SetVoiceEngine(CMidiControllerState* engine) { m_pEngine.reset(engine); }
  CMidiControllerState* VoiceEngine() const { return m_pEngine.get(); }
  void SetVoiceCount(std::int32_t n) { m_lVoiceCount = std::clamp(n, -1, kMaxVoices); }
  void SetPolyphony(std::int32_t n) { m_lPolyphony = std::clamp(n, 1, kMaxVoices); }
  std::int32_t m_lFirstMappedNote = 21;
  std::int32_t m_lUnisonCount = 0;
  std::int32_t m_lSameNoteReuse = 0;
  std::int32_t m_lReleasedReuse = 0;
  float m_fBendUp = 2.0f;
  float m_fBendDown = 2.0f;
  float m_fTranspose = 0.0f;
  float m_fFineTune = 0.0f;
  float m_fDetuneAmount = 0.0f;
  float m_fStretchLow = 0.0f;
  float m_fStretchHigh = 0.0f;
  std::int32_t m_lStretchSplit = 69;
  std::int32_t m_lFadeSlices = 8;
  std::int32_t m_bEngineSustain = 0;
  std::int32_t m_bVelocityToControllers = 0;
  std::int32_t m_bReleaseFromNoteOn = 0;
  const float* m_pDetune;
  const float* m_pStretch;

  struct VoiceRecord {
    std::int32_t note = 0;
    std::int32_t age = 0;
    std::int32_t state = 0;
  };
  struct NoteRecord {
    std::int32_t voice = -1;
    std::int32_t held = 0;
    std::int32_t presses = 0;
    std::uint8_t velocity = 0;
  };
  const VoiceRecord& Voice(std::int32_t v) const { return m_Voices[static_cast<std::size_t>(v)]; }
  const NoteRecord& Note(std::int32_t n) const {
    return m_Notes[static_cast<std::size_t>(n & 127)];
  }
  bool Pending(std::int32_t v) const { return m_alPending[static_cast<std::size_t>(v)] != 0; }
  bool Sustain() const { return m_bSustain != 0; }
  std::int32_t Mode() const { return m_lMode; }
  std::int32_t VoiceCount() const { return m_lVoiceCount; }
  std::int32_t Polyphony() const { return m_lPolyphony; }
  std::int32_t DroppedEvents() const { return m_lDropped; }
  static std::int32_t InstanceCount();
  static const float* DefaultDetuneTable();
  static const float* DefaultStretchTable();

 protected:
  std::int32_t UsableVoices() const;
  // Mode 1's reuse thresholds: the voice to reuse, or -1.
  std::int32_t ReuseVoice(std::int32_t note, const std::int32_t* exclusion) const;
  // The unison partner of a voice, or -1.
  std::int32_t PartnerOf(std::int32_t voice) const;
  // Voices that play a mono note (more with unison).
  std::int32_t MonoVoices() const;
  bool EngineActive(std::int32_t v) const { return m_pEngine && m_pEngine->VoiceActive(v) != 0; }
  void NoteOn(std::int32_t note, std::int32_t velocity, std::int32_t dataByte, std::int32_t time,
              std::int32_t queued, bool deferred);
  void NoteOff(std::int32_t note, std::int32_t velocity, std::int32_t dataByte, std::int32_t time,
               bool forced);
  void RenderPart(float** inputs, float** outputs, std::int32_t position, std::int32_t frames);

 private:
  void StartOn(std::int32_t voice, std::int32_t note, float eventOffset, float offset,
               float velocity, std::int32_t startMode, std::int32_t detuneIndex);
  void ReleaseOne(std::int32_t voice, float r);
  std::int32_t Oldest(std::int32_t limit, bool skipPending, auto&& accept) const {
    std::int32_t best = -1;
    for (std::int32_t v = 0; v < std::min(limit, kMaxVoices); ++v) {
      if (skipPending && m_alPending[v]) continue;
      if (!accept(v)) continue;
      if (best < 0 || m_Voices[v].age > m_Voices[best].age) best = v;
    }
    return best;
  }
  bool Defer(std::int32_t byte0, std::int32_t note, std::int32_t velocity, std::int32_t dataByte,
             std::int32_t time);
  void AgeVoices(std::int32_t limit);
  bool AnySounding(std::int32_t limit) const;
  void ControlChange(std::int32_t controller, std::int32_t value);
  void ReduceVoices(std::int32_t value);

  CTimedEventQueue m_MidiQueue;
  std::int32_t m_lVoiceCount = -1;
  std::int32_t m_lPolyphony = 1;
  std::int32_t m_lMode = 1;
  std::int32_t m_lLastDeferral = 0;
  std::unique_ptr<CMidiControllerState> m_pEngine;
  std::int32_t m_bSustain = 0;
  std::int32_t m_lMappedVoices = 0;
  std::int32_t m_lPeakVoices = 0;
  std::array<VoiceRecord, kMaxVoices> m_Voices{};
  std::array<std::int32_t, kMaxVoices> m_alPending{};
  std::array<NoteRecord, 128> m_Notes{};
  CTimedEventQueue m_Deferred;
  std::int32_t m_lDropped = 0;
  std::array<std::int32_t, 128> m_alQueuedOns{};  // note-ons queued per note
  std::int32_t m_lQueuedOns = 0;
};

}  // namespace pdx::plugins
