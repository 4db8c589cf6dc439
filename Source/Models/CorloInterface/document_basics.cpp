// The concert document's engine basics: undo and redo, track limits, tempo
// and MIDI tempo, global tuning, audio channel counts and processor load.
#include "CorloInterface/concert_document.h"
#include "Models/model_services.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"
#include "hostapi/audio_device_calls.h"
#include "hostapi/document_song_data.h"
#include "hostapi/engine_startup.h"
#include "hostapi/transport_calls.h"
#include "hostapi/undo_calls.h"

namespace pdx::models {

void HvConcertDocument::undo(std::int32_t flag) {
  if (flag == 0) {
    undo_.RegisterUndo(this, [this] { undo(1); });
    PerformHostUndo(corloDocument());
  } else {
    undo_.RegisterUndo(this, [this] { undo(0); });
    PerformHostRedo(corloDocument());
  }
}

void HvConcertDocument::trackNotPossibleAlert(std::int32_t type, bool show) {
  if (!show) return;
  if (type == 'B') {
    CriticalAlert(Localized("Can't create Real Instrument Track"),
                  Localized("Maximum number of Real Instrument Tracks reached."));
  } else {
    CriticalAlert(Localized("Can't create Software Instrument Track"),
                  Localized("Maximum number of Software Instrument Tracks reached."));
  }
}

std::int32_t HvConcertDocument::countTracksOfType(std::int32_t /*type*/) { return 0; }

bool HvConcertDocument::createTrackPossible(std::int32_t type, bool show) {
  const std::int64_t limit = foundation::UserDefaults::Standard().IntegerForKey(
      type == 'B' ? "NumberOfAudioTracks" : "NumberOfInstrumentTracks");
  if (limit > 0 && countTracksOfType(type) >= limit) {
    trackNotPossibleAlert(type, show);
    return false;
  }
  return true;
}

void HvConcertDocument::reportChannelCreateLimitException(std::int32_t type) {
  trackNotPossibleAlert(type, true);
}

bool HvConcertDocument::followMIDITempo() { return GetFollowMIDITempo() != 0; }

void HvConcertDocument::setFollowMIDITempo(bool on) {
  SetFollowMIDITempo(corloDocument(), on ? 1 : 0);
}

float HvConcertDocument::tempo() {
  VRDOCUMENT* h = corloDocument();
  const std::int32_t t = followMIDITempo() ? GetMIDIClockTempo(h) : GetTempo(h);
  return static_cast<float>(t) / 10000.0f;
}

void HvConcertDocument::setTempo(float bpm) {
  if (bpm == tempo()) return;
  SetTempo(corloDocument(), static_cast<std::int32_t>(bpm * 10000.0f));
  foundation::NotificationCenter::Default().Post(kTempoNotification, this,
                                                 {{"Value", static_cast<double>(tempo())}});
}

std::int32_t HvConcertDocument::globalTuning() { return GetGlobalTuning(corloDocument()); }

void HvConcertDocument::setGlobalTuning(std::int32_t cents) {
  if (cents == globalTuning()) return;
  SetGlobalTuning(corloDocument(), static_cast<float>(cents));
  foundation::NotificationCenter::Default().Post(
      kTuningChangedNotification, this, {{"Value", static_cast<double>(globalTuning())}});
}

std::int32_t HvConcertDocument::numAudioInputs() {
  std::int16_t count = 0;
  GetNumAudioInputs(&count);
  return count;
}

std::int32_t HvConcertDocument::numAudioOutputs() {
  std::int16_t count = 0;
  GetNumAudioOutputs(&count);
  return count;
}

float HvConcertDocument::getCPULoad() {
  const std::int32_t n = GetProcessorCount();
  if (n <= 0) return 0.0f;
  float sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) sum += static_cast<float>(GetCoreLoadMeter(i));
  return sum / static_cast<float>(n);
}

}  // namespace pdx::models
