#include "processing/instrument_dsp.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/plugin_core.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins {

namespace {

std::atomic<std::int32_t> g_instances{0};

constexpr std::array<float, 16> kDetuneRow = {
    1.00028f, 0.99913f, 1.00115f, 0.99942f, 1.00086f, 0.99884f, 1.00057f, 0.99971f,
    1.00231f, 0.99798f, 1.00144f, 0.99826f, 1.00202f, 0.99855f, 1.00173f, 0.99769f};

constexpr std::array<float, 96> kDetune = [] {
  std::array<float, 96> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = kDetuneRow[i % 16];
  return t;
}();

constexpr std::array<float, 128> kStretch = [] {
  std::array<float, 128> t{};
  constexpr float low[] = {-20, -19, -18, -17, -16, -15, -14, -13, -12, -11, -10, -9, -8, -7, -6};
  for (int i = 0; i < 15; ++i) t[21 + i] = low[i];
  constexpr float mid[] = {-6, -5, -5, -4, -4, -4, -4, -4};
  for (int i = 0; i < 8; ++i) t[36 + i] = mid[i];
  for (int n = 44; n <= 53; ++n) t[n] = -3;
  t[54] = t[55] = -2.5f;
  for (int n = 56; n <= 62; ++n) t[n] = -2;
  t[63] = -1.5f;
  for (int n = 64; n <= 68; ++n) t[n] = -1;
  for (int n = 75; n <= 79; ++n) t[n] = 1;
  for (int n = 80; n <= 84; ++n) t[n] = 2;
  for (int n = 85; n <= 87; ++n) t[n] = 3;
  t[88] = t[89] = 4;
  t[90] = t[91] = 5;
  t[92] = t[93] = 6;
  t[94] = 7;
  t[95] = 8;
  constexpr float high[] = {9, 10, 11, 12, 13, 15, 17, 19, 21, 23, 25, 27, 30};
  for (int i = 0; i < 13; ++i) t[96 + i] = high[i];
  return t;
}();

constexpr std::int32_t kMaxChannels = 64;

bool IsRelease(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
  switch (status & 0xF0) {
    case 0x80:
      return true;
    case 0x90:
      return d2 == 0;
    case 0xB0:
      return (d1 == 64 && d2 == 0) || d1 == 120 || d1 == 123;
    default:
      return false;
  }
}

}  // namespace

const float* CInstrumentDsp::DefaultDetuneTable() {
  return kDetune.data();
}
const float* CInstrumentDsp::DefaultStretchTable() {
  return kStretch.data();
}
std::int32_t CInstrumentDsp::InstanceCount() {
  return g_instances.load();
}

CInstrumentDsp::CInstrumentDsp(std::int32_t inputs, std::int32_t outputs, CPluginCore* owner,
                               std::int32_t frameLimit, double sampleRate)
    : CDspBase(frameLimit),
      CSliceProcessor(inputs, outputs, owner, frameLimit, sampleRate),
      m_pDetune(kDetune.data()),
      m_pStretch(kStretch.data()) {
  ++g_instances;
}

CInstrumentDsp::~CInstrumentDsp() {
  std::int32_t n = g_instances.load();
  while (n > 0 && !g_instances.compare_exchange_weak(n, n - 1)) {
  }
}

void CInstrumentDsp::TouchMemory() {
  if (m_pEngine) m_pEngine->TouchMemory(0);
}

std::int32_t CInstrumentDsp::UsableVoices() const {
  if (m_lMode >= 3 && m_lMode <= 6) return 1;
  std::int32_t n = m_lPolyphony;
  if (m_lUnisonCount > 0 && m_lVoiceCount > 0) n = std::min(n, m_lVoiceCount / m_lUnisonCount);
  n = std::min(n, std::max(m_lVoiceCount, 1));
  return std::clamp(n, 1, kMaxVoices);
}

std::int32_t CInstrumentDsp::Reset() {
  for (NoteRecord& n : m_Notes) n = NoteRecord{};
  for (VoiceRecord& v : m_Voices) v = VoiceRecord{};
  m_MidiQueue.Clear();
  m_Deferred.Clear();
  m_alQueuedOns.fill(0);
  m_lQueuedOns = 0;
  if (m_pEngine) {
    m_pEngine->ResetVoices();
    m_pEngine->ClearParameterSelection();
  }
  m_lMappedVoices = 0;
  m_alPending.fill(0);
  m_bSustain = 0;
  m_lLastDeferral = -1;
  if (CPluginCore* owner = Owner()) {
    owner->SetGainScale(1.0f);
    owner->SetGainStageOn(true);
  }
  OnReset();
  return 0;
}

std::int32_t CInstrumentDsp::PostMidiEvent(std::uint8_t status, std::uint8_t data1,
                                           std::uint8_t data2, std::uint8_t data3,
                                           std::int32_t time) {
  // A note-on is taken only while a cell stays free for the note-off of
  // every queued note-on and for the other releases: a dropped note-off
  // would hang its note.
  const bool release = IsRelease(status, data1, data2);
  const bool noteOn = (status & 0xF0) == 0x90 && data2 != 0;
  const std::int32_t needed = release ? 1 : 1 + m_lQueuedOns + kReleaseReserve + (noteOn ? 1 : 0);
  if (m_MidiQueue.Free() < needed || m_MidiQueue.Insert(status, data1, data2, data3, time) != 0) {
    ++m_lDropped;
    return 2;
  }
  std::int32_t& queued = m_alQueuedOns[data1 & 127];
  if (noteOn) {
    ++queued;
    ++m_lQueuedOns;
  } else if (release && (status & 0xF0) != 0xB0 && queued > 0) {
    --queued;
    --m_lQueuedOns;
  }
  return time == 0 ? HandleNextMidiEvent() : 0;
}

std::int32_t CInstrumentDsp::GetActiveVoiceCount() const {
  return m_pEngine ? m_pEngine->ActiveVoices() : 0;
}

std::int32_t CInstrumentDsp::GetPeakVoiceCount(bool reset) {
  const std::int32_t peak = m_lPeakVoices;
  if (reset) m_lPeakVoices = -1;
  return peak;
}

void CInstrumentDsp::SetParameterNormalized(std::int32_t index, float value) {
  CPluginCore* owner = Owner();
  if (!owner) return;
  CPluginParameter* p = owner->GetParameter(index);
  if (!p || (p->GetFlags() & kParamFixed)) return;
  const float v = std::clamp(value, 0.0f, 1.0f) * static_cast<float>(p->GetStepCount());
  owner->SetStateBits(kStateOwnChange);
  p->SetStep(static_cast<std::int32_t>(v + 0.5f), 3, nullptr);
  owner->ClearStateBits(kStateOwnChange);
}

// ---- rendering ----

void CInstrumentDsp::RenderPart(float** inputs, float** outputs, std::int32_t position,
                                std::int32_t frames) {
  m_lBlockFrames = frames;
  m_lBlockPosition = position;
  m_lFramesProcessed += frames;
  m_lProcessCalls += 1;
  if (!m_pEngine) return;
  m_pEngine->Render(inputs, outputs);
  const std::int32_t v = m_pEngine->ActiveVoices();
  if (m_lPeakVoices == -1 || m_lPeakVoices < v) m_lPeakVoices = v;
}

std::int32_t CInstrumentDsp::RenderSliced(const ChannelBuffers& buffers) {
  const std::int32_t T = buffers.sampleTime;
  const std::int32_t F = buffers.frames;
  if (F > m_lFrameLimit || F < 0) return 0;
  const std::int32_t ins = std::min(InputCount(), kMaxChannels);
  const std::int32_t outs = std::min(OutputCount(), kMaxChannels);
  std::array<float*, kMaxChannels> in{};
  std::array<float*, kMaxChannels> out{};
  for (std::int32_t c = 0; c < ins && buffers.inputs; ++c)
    in[c] = buffers.inputs[c] ? buffers.inputs[c] : buffers.inputs[0];
  for (std::int32_t c = 0; c < outs && buffers.outputs; ++c) {
    out[c] = buffers.outputs[c];
    if (out[c]) std::fill(out[c], out[c] + F, 0.0f);
  }
  float** workIn = buffers.inputs ? in.data() : nullptr;
  float** workOut = out.data();

  PreProcess(F, T);
  const std::int32_t S = std::max(m_lSliceFrames, 1);
  std::int32_t pos = 0;
  for (;;) {
    const std::int32_t t1 = m_MidiQueue.NextTime();
    const std::int32_t t2 = m_Deferred.NextTime();
    const std::int32_t t = std::min(t1, t2);
    std::int32_t e;
    if (t == CTimedEventQueue::kEmptyTime) {
      e = F + 1;
    } else {
      const std::int64_t d = static_cast<std::int64_t>(t) - T;
      std::int64_t r = S * (d / S);
      if (r < d) r += S;
      e = static_cast<std::int32_t>(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX));
    }
    if (e >= F) break;
    if (e < pos) {
      e = pos;
    } else if (const std::int32_t length = e - pos; length > 0) {
      RenderPart(workIn, workOut, T + pos, length);
      for (std::int32_t c = 0; c < outs; ++c)
        if (out[c]) out[c] += length;
      for (std::int32_t c = 0; c < ins && workIn; ++c)
        if (in[c]) in[c] += length;
    }
    pos = e;
    if (t1 <= t2) {
      HandleNextMidiEvent();
    } else {
      TimedEvent ev;
      m_Deferred.Take(&ev, true);
      NoteOn(ev.bytes[1] & 127, ev.bytes[2], ev.bytes[3], ev.time, ev.bytes[0], true);
    }
  }
  if (F - pos > 0) RenderPart(workIn, workOut, T + pos, F - pos);
  m_lBlockPosition = T;
  m_lBlockFrames = F;
  m_lFramesProcessed += F;
  m_lProcessCalls += 1;
  PostProcess(ChannelBuffers{T, F, buffers.outputs, buffers.outputs});
  return 0;
}

// ---- MIDI ----

std::int32_t CInstrumentDsp::HandleNextMidiEvent() {
  TimedEvent ev;
  if (m_MidiQueue.Take(&ev, true) != 0) return 1;
  const std::int32_t status = ev.bytes[0] & 0xF0;
  const std::int32_t d1 = ev.bytes[1] & 127;
  const std::int32_t d2 = ev.bytes[2] & 127;
  const std::int32_t d3 = ev.bytes[3];
  if (status == 0x90 && d2 != 0 && m_alQueuedOns[d1] > 0) {
    --m_alQueuedOns[d1];
    --m_lQueuedOns;
  }
  switch (status) {
    case 0x80:
      NoteOff(d1, d2, d3, ev.time, false);
      break;
    case 0x90:
      if (d2 == 0) {
        NoteOff(d1, 64, d3, ev.time, false);
      } else {
        if (m_bVelocityToControllers && m_pEngine) m_pEngine->SetController(129, d2);
        NoteOn(d1, d2, d3, ev.time, -1, false);
      }
      break;
    case 0xA0:
      if (m_pEngine)
        for (std::int32_t v = 0; v < std::min(m_lVoiceCount, kMaxVoices); ++v)
          if (m_Voices[v].note == d1 && m_Voices[v].state != 0)
            m_pEngine->SetPolyPressure(v, static_cast<float>(d2) / 127.0f);
      break;
    case 0xB0:
      ControlChange(d1, d2);
      break;
    case 0xD0:
      if (m_pEngine) m_pEngine->SetController(128, d1);
      break;
    case 0xE0: {
      const float b = d2 >= 125 ? 8191.0f : static_cast<float>(d2 * 128 + d1) - 8192.0f;
      if (m_pEngine) {
        m_pEngine->SetController(130, static_cast<std::int32_t>(b));
        m_pEngine->SetPitchBend(b < 0 ? b * m_fBendDown / 8192.0f : b * m_fBendUp / 8191.0f);
      }
      break;
    }
    case 0x00:
      if (d1 == 126) ReduceVoices(d2);
      break;
    default:
      break;
  }
  return 0;
}

void CInstrumentDsp::ControlChange(std::int32_t controller, std::int32_t value) {
  if (controller == 64 && !m_bEngineSustain) {
    if (value != 0) {
      m_bSustain = 1;
      return;
    }
    m_bSustain = 0;
    for (std::int32_t n = 0; n < 128; ++n) {
      NoteRecord& rec = m_Notes[n];
      if (rec.presses <= 0) {
        if (rec.voice == -1)
          rec.held = 0;
        else if (rec.held)
          NoteOff(n, 64, 0, 0, true);
      } else if (m_lMode == 1) {
        auto sounding = [&] {
          std::int32_t count = 0;
          for (std::int32_t v = 0; v < std::min(m_lPolyphony, kMaxVoices); ++v)
            if (m_Voices[v].note == n && m_Voices[v].state != 0) ++count;
          return count;
        };
        if (sounding() > 1) {
          const std::int32_t held = rec.held;
          while (sounding() > 1) NoteOff(n, 64, 0, 0, false);
          rec.held = held;
          rec.presses = 1;
        }
      }
    }
    return;
  }
  if (controller == 123) {
    m_bSustain = 0;
    const bool mapped = m_lMode == 0;
    const std::int32_t from = mapped ? m_lFirstMappedNote : 0;
    const std::int32_t to = mapped ? m_lFirstMappedNote + m_lVoiceCount - 1 : 127;
    for (std::int32_t n = std::max(from, 0); n <= std::min(to, 127); ++n)
      NoteOff(n, 64, 0, 0, true);
    m_MidiQueue.Clear();
    m_Deferred.Clear();
    m_alQueuedOns.fill(0);
    m_lQueuedOns = 0;
    for (NoteRecord& rec : m_Notes) rec = NoteRecord{0, 0, 0, 0};
    return;
  }
  if (m_pEngine) m_pEngine->SetController(controller, value);
}

void CInstrumentDsp::ReduceVoices(std::int32_t value) {
  if (!m_pEngine) return;
  const std::int32_t active = m_pEngine->ActiveVoices();
  std::int32_t n = value < 64 ? std::min(value, active) : active - (value - 64);
  std::array<std::int32_t, kMaxVoices> taken{};
  const std::int32_t voices = std::clamp(m_lVoiceCount, 0, kMaxVoices);
  for (; n > 0; --n) {
    const std::int32_t v = FindVoiceToSteal(true, taken.data(), -1);
    if (v < 0) break;
    taken[v] = 1;
    std::int32_t partner = -1;
    if (m_lUnisonCount > 0 && (m_lMode == 1 || m_lMode == 2 || m_lMode == 7)) {
      partner = voices - 1 - v;
      if (partner >= 0 && partner < kMaxVoices)
        taken[partner] = 1;
      else
        partner = -1;
    }
    if (m_pEngine->FadeVoice(v, m_lFadeSlices) == 0) {
      m_pEngine->ReleaseVoice(v, 0.5f);
      if (partner >= 0) m_pEngine->ReleaseVoice(partner, 0.5f);
    } else if (partner >= 0) {
      m_pEngine->FadeVoice(partner, m_lFadeSlices);
    }
  }
}

// ---- voice choice ----

std::int32_t CInstrumentDsp::ReuseVoice(std::int32_t note, const std::int32_t* exclusion) const {
  const std::int32_t u = UsableVoices();
  auto candidate = [&](std::int32_t v) {
    return !m_alPending[v] && EngineActive(v) && !(exclusion && exclusion[v]);
  };
  std::int32_t same = 0, released = 0;
  for (std::int32_t v = 0; v < u; ++v) {
    if (!candidate(v)) continue;
    if (m_Voices[v].note == note) ++same;
    if (m_Voices[v].state == 0) ++released;
  }
  if (m_lSameNoteReuse > 0 && same >= m_lSameNoteReuse)
    return Oldest(u, true,
                  [&](std::int32_t v) { return candidate(v) && m_Voices[v].note == note; });
  if (m_lReleasedReuse > 0 && released >= m_lReleasedReuse)
    return Oldest(u, true, [&](std::int32_t v) { return candidate(v) && m_Voices[v].state == 0; });
  return -1;
}

std::int32_t CInstrumentDsp::PartnerOf(std::int32_t voice) const {
  const std::int32_t p = std::clamp(m_lVoiceCount, 0, kMaxVoices) - 1 - voice;
  return (m_lUnisonCount > 0 && p >= 0 && p < kMaxVoices && p != voice) ? p : -1;
}

std::int32_t CInstrumentDsp::MonoVoices() const {
  const std::int32_t voices = std::clamp(m_lVoiceCount, 0, kMaxVoices);
  return m_lUnisonCount > 0 ? std::min(std::max(m_lPolyphony, 2), std::max(voices, 1)) : 1;
}

std::int32_t CInstrumentDsp::FindVoiceToSteal(bool preferReleased, const std::int32_t* exclusion,
                                              std::int32_t note) {
  auto excluded = [&](std::int32_t v) { return exclusion && exclusion[v]; };
  auto noPresses = [&](std::int32_t key) {
    return key < 0 || key > 127 || m_Notes[key].presses <= 0;
  };
  if (m_lMode == 0) {
    auto base = [&](std::int32_t v) { return EngineActive(v) && !excluded(v); };
    const std::int32_t count = std::clamp(m_lVoiceCount, 0, kMaxVoices);
    std::int32_t v = -1;
    if (preferReleased)
      v = Oldest(count, false, [&](std::int32_t w) {
        return base(w) && m_Voices[w].state == 0 && noPresses(m_lFirstMappedNote + w);
      });
    if (v < 0 && m_bSustain)
      v = Oldest(count, false, [&](std::int32_t w) {
        return base(w) && m_Voices[w].state != 0 && noPresses(m_lFirstMappedNote + w);
      });
    if (v < 0)
      v = Oldest(count, false, [&](std::int32_t w) { return base(w) && m_Voices[w].state != 0; });
    return v;
  }
  if (m_lMode == 1 || m_lMode == 2 || m_lMode == 7) {
    const std::int32_t u = UsableVoices();
    auto base = [&](std::int32_t v) { return EngineActive(v) && !excluded(v); };
    if (m_lMode == 1 && note >= 0)
      if (const std::int32_t v = ReuseVoice(note, exclusion); v >= 0) return v;
    std::int32_t v = -1;
    if (preferReleased)
      v = Oldest(u, true, [&](std::int32_t w) { return base(w) && m_Voices[w].state == 0; });
    if (v < 0 && m_bSustain)
      v = Oldest(u, true, [&](std::int32_t w) { return base(w) && noPresses(m_Voices[w].note); });
    if (v < 0) v = Oldest(u, true, base);
    if (v < 0) v = Oldest(u, false, [&](std::int32_t w) { return !excluded(w); });
    return v;
  }
  if (m_lMode >= 3 && m_lMode <= 6 && m_lUnisonCount > 0 && m_lPolyphony > 2) {
    std::int32_t seen = 0;
    for (std::int32_t v = 0; v < std::min(m_lPolyphony, kMaxVoices); ++v)
      if (EngineActive(v) && !excluded(v) && ++seen == 2) {
        std::int32_t active = 0;
        for (std::int32_t w = 0; w < std::min(m_lPolyphony, kMaxVoices); ++w)
          active += EngineActive(w);
        return active > 2 ? v : -1;
      }
  }
  return -1;
}

// ---- note-on ----

void CInstrumentDsp::StartOn(std::int32_t voice, std::int32_t note, float eventOffset, float offset,
                             float velocity, std::int32_t startMode, std::int32_t detuneIndex) {
  if (voice < 0 || voice >= kMaxVoices) return;
  const float detune = m_pDetune[std::clamp(detuneIndex, 0, kMaxVoices - 1)];
  const float pitch =
      static_cast<float>(note) * ((detune - 1.0f) * m_fDetuneAmount + 1.0f) + offset;
  if (m_pEngine) m_pEngine->StartVoice(voice, eventOffset, pitch, velocity, startMode);
  m_Voices[voice] = VoiceRecord{note, 1, 1};
}

bool CInstrumentDsp::Defer(std::int32_t byte0, std::int32_t note, std::int32_t velocity,
                           std::int32_t dataByte, std::int32_t time) {
  const std::int64_t due =
      static_cast<std::int64_t>(time) + static_cast<std::int64_t>(m_lSliceFrames) * m_lFadeSlices;
  return m_Deferred.Insert(static_cast<std::uint8_t>(byte0), static_cast<std::uint8_t>(note),
                           static_cast<std::uint8_t>(velocity), static_cast<std::uint8_t>(dataByte),
                           static_cast<std::int32_t>(std::min<std::int64_t>(due, INT32_MAX - 1))) ==
         0;
}

void CInstrumentDsp::AgeVoices(std::int32_t limit) {
  for (std::int32_t v = 0; v < std::min(limit, kMaxVoices); ++v)
    if (m_Voices[v].age > 0) ++m_Voices[v].age;
}

bool CInstrumentDsp::AnySounding(std::int32_t limit) const {
  for (std::int32_t v = 0; v < std::min(limit, kMaxVoices); ++v)
    if (m_Voices[v].state != 0) return true;
  return false;
}

void CInstrumentDsp::NoteOn(std::int32_t note, std::int32_t velocity, std::int32_t dataByte,
                            std::int32_t time, std::int32_t queued, bool deferred) {
  note &= 127;
  NoteRecord& rec = m_Notes[note];
  const float eventOffset = static_cast<float>(static_cast<std::int8_t>(dataByte)) * 0.01f;
  float stretch = 0.0f;
  if (m_pStretch)
    stretch = (note < m_lStretchSplit ? m_fStretchLow : m_fStretchHigh) * m_pStretch[note] * 0.01f;
  const float offset = m_fTranspose + m_fFineTune + stretch;
  const float vel = static_cast<float>(velocity) / 127.0f;
  const bool mono = m_lMode >= 3 && m_lMode <= 6;
  const bool poly = m_lMode == 1 || m_lMode == 2 || m_lMode == 7;

  if (deferred && rec.presses <= 0) {
    if (poly && queued >= 0 && queued < kMaxVoices) m_alPending[queued] = 0;
    return;
  }
  bool anyHeld = false;
  for (const NoteRecord& n : m_Notes) anyHeld = anyHeld || n.held != 0;
  std::int32_t startMode = (m_lMode == 4 || m_lMode == 6) ? (anyHeld ? 2 : 1) : 0;
  const std::int32_t usable = UsableVoices();
  const std::int32_t limit = m_lMode == 0 ? std::clamp(m_lVoiceCount, 0, kMaxVoices) : usable;
  const bool wasSounding = AnySounding(limit);
  if (!deferred) {
    rec.velocity = static_cast<std::uint8_t>(velocity);
    rec.held = 1;
    rec.presses += 1;
  }
  const std::int32_t voices = std::clamp(m_lVoiceCount, 0, kMaxVoices);

  if (m_lMode == 0) {
    if (note < m_lFirstMappedNote || note >= m_lFirstMappedNote + voices) {
      NoteOutOfRange(note, velocity);
      return;
    }
    const std::int32_t v = note - m_lFirstMappedNote;
    const bool sounding = m_Voices[v].state != 0;
    if (!sounding) {
      if (m_lMappedVoices < m_lPolyphony) {
        ++m_lMappedVoices;
      } else {
        std::int32_t w = -1;
        auto noPresses = [&](std::int32_t x) {
          return m_Notes[(m_lFirstMappedNote + x) & 127].presses <= 0;
        };
        if (m_bSustain)
          w = Oldest(voices, false,
                     [&](std::int32_t x) { return m_Voices[x].state != 0 && noPresses(x); });
        if (w < 0)
          w = Oldest(voices, false, [&](std::int32_t x) { return m_Voices[x].state != 0; });
        if (w >= 0) {
          if (m_pEngine) m_pEngine->ReleaseVoice(w, 0.0f);
          m_Voices[w].state = 0;
        }
      }
    }
    if (m_pEngine) m_pEngine->StartVoice(v, eventOffset, offset, vel, sounding ? 3 : 0);
    m_Voices[v] = VoiceRecord{note, 1, 1};
    rec.voice = v;
    AgeVoices(voices);
  } else if (poly) {
    auto start = [&](std::int32_t v, std::int32_t mode) {
      StartOn(v, note, eventOffset, offset, vel, mode, v);
      rec.voice = v;
      if (const std::int32_t p = PartnerOf(v); p >= 0)
        StartOn(p, note, eventOffset, offset, vel, mode, 95 - v);
    };
    if (deferred) {
      const std::int32_t v = std::clamp(queued, 0, kMaxVoices - 1);
      m_alPending[v] = 0;
      start(v, 0);
    } else {
      std::int32_t chosen = -1;
      bool immediate = false;
      if (m_lMode == 2 || m_lMode == 7) {
        for (std::int32_t v = 0; v < usable && chosen < 0; ++v)
          if (!m_alPending[v] && m_Voices[v].age > 0 && m_Voices[v].note == note) chosen = v;
        if (chosen >= 0 && m_lMode == 2) {
          immediate = true;
          startMode = 1;
        }
      }
      if (chosen < 0 && m_lMode == 1) chosen = ReuseVoice(note, nullptr);
      if (chosen < 0) {
        for (std::int32_t v = 0; v < usable && chosen < 0; ++v)
          if (!m_alPending[v] && !EngineActive(v)) {
            chosen = v;
            immediate = true;
          }
      }
      if (chosen < 0)
        chosen = Oldest(usable, true, [&](std::int32_t v) { return m_Voices[v].state == 0; });
      if (chosen < 0 && m_bSustain)
        chosen = Oldest(usable, true, [&](std::int32_t v) {
          const std::int32_t key = m_Voices[v].note & 127;
          return m_Notes[key].presses <= 0 || key == note;
        });
      if (chosen < 0) chosen = Oldest(usable, true, [](std::int32_t) { return true; });
      if (chosen < 0) chosen = Oldest(usable, false, [](std::int32_t) { return true; });
      if (chosen >= 0) {
        bool wait = false;
        if (!immediate && m_pEngine) {
          wait = m_pEngine->FadeVoice(chosen, m_lFadeSlices) > 0;
          if (const std::int32_t p = PartnerOf(chosen); p >= 0)
            m_pEngine->FadeVoice(p, m_lFadeSlices);
        }
        if (wait && Defer(chosen, note, velocity, dataByte, time))
          m_alPending[chosen] = 1;
        else
          start(chosen, startMode);
      }
    }
    AgeVoices(usable);
  } else if (mono) {
    std::int32_t legato = deferred ? queued : ((m_lMode == 4 || m_lMode == 6) ? startMode : 0);
    bool restrike = false;
    if ((m_lMode == 5 || m_lMode == 6) && m_Voices[0].note == note && EngineActive(0)) {
      restrike = true;
      if (legato == 0) legato = 1;
    }
    const bool needsFade = EngineActive(0) && !deferred && legato != 2 && !restrike;
    const std::int32_t count = MonoVoices();
    bool wait = false;
    if (needsFade && m_pEngine && m_pEngine->FadeVoice(0, m_lFadeSlices) > 0) {
      wait = true;
      for (std::int32_t v = 1; v < count; ++v) m_pEngine->FadeVoice(v, m_lFadeSlices);
      if (time == m_lLastDeferral) m_Deferred.Clear();
      m_lLastDeferral = time;
      if (!Defer(legato, note, velocity, dataByte, time)) wait = false;
    }
    if (!wait)
      for (std::int32_t v = 0; v < count; ++v)
        StartOn(v, note, eventOffset, offset, vel, legato, v);
    for (std::int32_t n = 0; n < 128; ++n) {
      m_Notes[n].voice = -1;
      if (n != note && m_Notes[n].presses > 0) m_Notes[n].held += 1;
    }
    rec.voice = 1;
  } else {
    return;
  }
  if (m_pEngine) {
    if (!wasSounding) m_pEngine->FirstNoteStarted(vel);
    m_pEngine->NoteStarted(vel);
  }
}

// ---- note-off ----

void CInstrumentDsp::ReleaseOne(std::int32_t voice, float r) {
  if (voice < 0 || voice >= kMaxVoices) return;
  if (m_pEngine) m_pEngine->ReleaseVoice(voice, r);
  m_Voices[voice].state = 0;
}

void CInstrumentDsp::NoteOff(std::int32_t note, std::int32_t velocity, std::int32_t dataByte,
                             std::int32_t time, bool forced) {
  note &= 127;
  NoteRecord& rec = m_Notes[note];
  if (m_bReleaseFromNoteOn) velocity = rec.velocity;
  const float r = (static_cast<float>(velocity) - 64.0f) / 127.0f * 2.0f;
  if (m_lMode == 0) {
    rec.presses = forced ? 0 : rec.presses - 1;
    if (rec.presses > 0) return;
    if (rec.presses < 0) {
      rec.presses = 0;
      return;
    }
  } else {
    rec.presses = 0;
  }
  if (m_bSustain) return;
  rec.held = 0;
  const std::int32_t voices = std::clamp(m_lVoiceCount, 0, kMaxVoices);
  const std::int32_t usable = UsableVoices();
  auto releaseWithPartner = [&](std::int32_t v) {
    ReleaseOne(v, r);
    if (const std::int32_t p = PartnerOf(v); p >= 0) ReleaseOne(p, r);
  };
  switch (m_lMode) {
    case 0: {
      if (note < m_lFirstMappedNote || note >= m_lFirstMappedNote + voices) {
        NoteOffOutOfRange();
        return;
      }
      const std::int32_t v = note - m_lFirstMappedNote;
      if (m_Voices[v].state != 0) {
        ReleaseOne(v, r);
        --m_lMappedVoices;
      }
      break;
    }
    case 1: {
      auto plays = [&](std::int32_t v) {
        return m_Voices[v].note == note && m_Voices[v].state != 0;
      };
      if (!forced) {
        const std::int32_t v = Oldest(usable, false, plays);
        if (v >= 0) releaseWithPartner(v);
        rec.voice = -1;
        for (std::int32_t w = 0; w < usable; ++w)
          if (plays(w)) {
            rec.voice = w;
            break;
          }
      } else {
        for (std::int32_t v = 0; v < usable; ++v)
          if (plays(v)) releaseWithPartner(v);
      }
      break;
    }
    case 2:
    case 7:
      for (std::int32_t v = 0; v < usable; ++v)
        if (m_Voices[v].age > 0 && m_Voices[v].note == note) {
          if (m_Voices[v].state != 0) releaseWithPartner(v);
          break;
        }
      break;
    case 3:
    case 4:
    case 5:
    case 6: {
      if (rec.voice != 1) break;
      std::int32_t next = -1;
      for (std::int32_t n = 0; n < 128; ++n)
        if (m_Notes[n].presses > 0 && m_Notes[n].held > 0 &&
            (next < 0 || m_Notes[n].held < m_Notes[next].held))
          next = n;
      const std::int32_t count = MonoVoices();
      if (m_lMode == 3 || m_lMode == 5 || next < 0)
        for (std::int32_t v = 0; v < count; ++v) ReleaseOne(v, r);
      if (next >= 0) NoteOn(next, m_Notes[next].velocity, dataByte, time, -1, false);
      break;
    }
    default:
      break;
  }
  if (!m_pEngine) return;
  if (!AnySounding(m_lMode == 0 ? voices : usable))
    m_pEngine->AllVoicesReleased();
  else
    m_pEngine->NoteReleased(r);
}

std::int32_t CInstrumentDsp::ApplyNoteTuning(const float* cents) {
  if (!cents || !m_pEngine) return 0;
  const std::int32_t limit = m_lMode == 0 ? m_lVoiceCount : m_lPolyphony;
  std::int32_t changed = 0;
  for (std::int32_t v = 0; v < std::min(limit, kMaxVoices); ++v) {
    const std::int32_t note = m_Voices[v].note;
    if (!EngineActive(v) || note < 0 || note > 127) continue;
    if (m_pEngine->SetVoiceTuning(v, cents[note] * 0.01f, 0)) changed = 1;
  }
  return changed;
}

}  // namespace pdx::plugins
