#include "base/engine_hooks.h"

#include "base/alerts.h"
#include "base/engine_state.h"
#include "base/engine_timer_task.h"

namespace pdx {

void WakeSequencerTask() {
  const auto& hook = Engine().Hooks.WakeSequencerTask;
  if (hook) {
    hook();
    return;
  }
  // Primes the engine's timer task once (nothing before sequencer start-up).
  PrimeEngineTimerTask();
}

void SendSequencerCommand(std::int32_t code) {
  const auto& hook = Engine().Hooks.SendSequencerCommand;
  if (hook) hook(code);
}

void ReleaseSongPerformance(CSong* song) {
  const auto& hook = Engine().Hooks.ReleaseSongPerformance;
  if (hook) hook(song);
}

void StopTransport(std::int32_t mode, std::int32_t flag) {
  const auto& hook = Engine().Hooks.StopTransport;
  if (hook) hook(mode, flag);
}

std::int32_t WaitForSequencerDefault() {
  const auto& hook = Engine().Hooks.WaitForSequencerDefault;
  return hook ? hook() : 0;
}

std::int32_t PostWindowCmd(std::int32_t code) {
  const auto& hook = Engine().Hooks.PostWindowCmd;
  return hook ? hook(code) : 0;
}

void PostWindowUMessage(std::int32_t code, std::int32_t value) {
  const auto& hook = Engine().Hooks.PostWindowUMessage;
  if (hook) hook(code, value);
}

void SetCurrentTrack(std::int16_t track, std::int32_t folder, std::int32_t flag) {
  const auto& hook = Engine().Hooks.SetCurrentTrack;
  if (hook) hook(track, folder, flag);
}

void DispatchEventToObject(CEv* events, std::uint8_t* object) {
  const auto& hook = Engine().Hooks.DispatchEventToObject;
  if (hook) hook(events, object);
}

void NewSongTransportDefaults() {
  const auto& hook = Engine().Hooks.NewSongTransportDefaults;
  if (hook) hook();
}

std::int32_t GetChannelStripMute(std::int32_t object) {
  const auto& hook = Engine().Hooks.GetChannelStripMute;
  return hook ? hook(object) : -1;
}

std::int32_t GetChannelStripSwitch2(std::int32_t object) {
  const auto& hook = Engine().Hooks.GetChannelStripSwitch2;
  return hook ? hook(object) : -1;
}

std::int32_t SetChannelStripMute(std::int32_t object, bool on) {
  const auto& hook = Engine().Hooks.SetChannelStripMute;
  return hook ? hook(object, on) : -1;
}

std::int32_t SetChannelStripSwitch2(std::int32_t object, bool on) {
  const auto& hook = Engine().Hooks.SetChannelStripSwitch2;
  return hook ? hook(object, on) : -1;
}

std::int32_t GetFreezeState(std::int32_t object) {
  const auto& hook = Engine().Hooks.GetFreezeState;
  return hook ? hook(object) : 0;
}

const std::uint8_t* GetAudioObjectConfigRecordOf(const std::uint8_t* object) {
  const auto& hook = Engine().Hooks.GetAudioObjectConfigRecordOf;
  return hook ? hook(object) : nullptr;
}

std::uint8_t* FindEnvObjectOfKind(std::int32_t kind) {
  const auto& hook = Engine().Hooks.FindEnvObjectOfKind;
  return hook ? hook(kind) : nullptr;
}

void ReleasePluginObjectsForSong() {
  const auto& hook = Engine().Hooks.ReleasePluginObjectsForSong;
  if (hook) hook();
}

void EnsureEventDefinitions() {
  const auto& hook = Engine().Hooks.EnsureEventDefinitions;
  if (hook) hook();
}

void ReleaseSongAudioBinState() {
  const auto& hook = Engine().Hooks.ReleaseSongAudioBinState;
  if (hook) hook();
}

void ReleaseSongScoreState() {
  const auto& hook = Engine().Hooks.ReleaseSongScoreState;
  if (hook) hook();
}

void PreviewEventInCurrentWindow(CEv* event, std::int32_t flag) {
  const auto& hook = Engine().Hooks.PreviewEventInCurrentWindow;
  if (hook) hook(event, flag);
}

void ScoreLoadFixup(std::int32_t flag) {
  const auto& hook = Engine().Hooks.ScoreLoadFixup;
  if (hook) hook(flag);
}

void EnsureScoreStyles() {
  const auto& hook = Engine().Hooks.EnsureScoreStyles;
  if (hook) hook();
}

CEv* InsertRegionLaunch(std::int32_t folder, std::int64_t position, std::int32_t seq,
                        std::int32_t track, std::int32_t flags) {
  const auto& hook = Engine().Hooks.InsertRegionLaunch;
  return hook ? hook(folder, position, seq, track, flags) : nullptr;
}

void ShiftTrackLaunches(std::int32_t folder, std::int32_t from, std::int32_t to,
                        std::int32_t flag) {
  const auto& hook = Engine().Hooks.ShiftTrackLaunches;
  if (hook) hook(folder, from, to, flag);
}

std::int32_t ProcessSelectedLaunches(std::int32_t folder, std::int32_t flag) {
  const auto& hook = Engine().Hooks.ProcessSelectedLaunches;
  return hook ? hook(folder, flag) : 0;
}

void UpdateSeqFromLaunches(std::int32_t ref, std::int32_t flag) {
  const auto& hook = Engine().Hooks.UpdateSeqFromLaunches;
  if (hook) hook(ref, flag);
}

void RemoveTrackLaunches(std::int32_t track, std::int32_t folder) {
  const auto& hook = Engine().Hooks.RemoveTrackLaunches;
  if (hook) hook(track, folder);
}

void UpdateLaunchEventsFromTracks(std::int32_t ref) {
  const auto& hook = Engine().Hooks.UpdateLaunchEventsFromTracks;
  if (hook) hook(ref);
}

void UpdateLoopedRegions(std::int32_t ref, std::int32_t flag) {
  const auto& hook = Engine().Hooks.UpdateLoopedRegions;
  if (hook) hook(ref, flag);
}

void FixCopiedSequenceRefs(CSong* source, const CSeq* source_block, CSeq* copy) {
  const auto& hook = Engine().Hooks.FixCopiedSequenceRefs;
  if (hook) hook(source, source_block, copy);
}

std::int32_t DeleteTrack(std::int32_t folder, std::int32_t track, std::int32_t notify) {
  const auto& hook = Engine().Hooks.DeleteTrack;
  return hook ? hook(folder, track, notify) : -1;
}

std::int64_t LaunchStartOffset(CEv* launch) {
  const auto& hook = Engine().Hooks.LaunchStartOffset;
  return hook ? hook(launch) : 0;
}

std::int32_t GetOrMakeTrackNameObject(std::int32_t track, std::int32_t folder) {
  const auto& hook = Engine().Hooks.GetOrMakeTrackNameObject;
  return hook ? hook(track, folder) : 0;
}

void SetTextRecordText(std::int32_t text_ref, const char* text) {
  const auto& hook = Engine().Hooks.SetTextRecordText;
  if (hook) hook(text_ref, text);
}

std::int32_t GetEngineModifiers() {
  const auto& hook = Engine().Hooks.GetEngineModifiers;
  return hook ? hook() : 0;
}

std::int32_t ModalEventPump(std::int32_t mode) {
  const auto& hook = Engine().Hooks.ModalEventPump;
  return hook ? hook(mode) : 1;
}

void CheckInputIdle() {
  const auto& hook = Engine().Hooks.CheckInputIdle;
  if (hook) hook();
}

std::int32_t MergeRecordedEvents(std::int64_t position) {
  const auto& hook = Engine().Hooks.MergeRecordedEvents;
  return hook ? hook(position) : 0;
}

void RepairLaunch(CEv* launch) {
  const auto& hook = Engine().Hooks.RepairLaunch;
  if (hook) hook(launch);
}

std::int32_t AlertTrackLocked(std::int32_t code, CTrackEntry* entry, std::int32_t flag) {
  if (const auto& hook = Engine().Hooks.AlertTrackLocked) return hook(code, entry, flag);
  DoAlert(1, "[1][Current track is frozen.][Cancel]");
  return 2;
}

std::string LocalizedCString(const char* key) {
  if (const auto& hook = Engine().Hooks.LocalizedCString) return hook(key);
  return key != nullptr ? LocalizedAlertString(key) : std::string();
}

// --- sequencer start-up and shutdown services ---

namespace {
template <typename Hook, typename... Args>
void CallIfSet(const Hook& hook, Args... args) {
  if (hook) hook(args...);
}
}  // namespace

void SetStatusTextLocalized(const char* key) {
  CallIfSet(Engine().Hooks.SetStatusTextLocalized, key);
}
void ClearStatusText() {
  CallIfSet(Engine().Hooks.ClearStatusText);
}
void InitUndoTitles() {
  CallIfSet(Engine().Hooks.InitUndoTitles);
}
void ScanSamplerInstruments() {
  CallIfSet(Engine().Hooks.ScanSamplerInstruments);
}
void CheckMidiDrivers() {
  CallIfSet(Engine().Hooks.CheckMidiDrivers);
}
void CalibrateToAudio(std::int32_t a, std::int32_t b) {
  CallIfSet(Engine().Hooks.CalibrateToAudio, a, b);
}
void SequencerThreadMain() {
  CallIfSet(Engine().Hooks.SequencerThreadMain);
}
void ReleasePendingMidiBlock() {
  CallIfSet(Engine().Hooks.ReleasePendingMidiBlock);
}
void CloseAudioFileResources() {
  CallIfSet(Engine().Hooks.CloseAudioFileResources);
}
void StopAudioEngine() {
  CallIfSet(Engine().Hooks.StopAudioEngine);
}
void CloseMidiDriver() {
  CallIfSet(Engine().Hooks.CloseMidiDriver);
}
std::int32_t MidiDriverMode() {
  const auto& hook = Engine().Hooks.MidiDriverMode;
  return hook ? hook() : 0;
}
void StopRecordingEngine() {
  CallIfSet(Engine().Hooks.StopRecordingEngine);
}
void ReleaseMidiTimers() {
  CallIfSet(Engine().Hooks.ReleaseMidiTimers);
}
void AudioRecordCommand(std::int32_t value) {
  CallIfSet(Engine().Hooks.AudioRecordCommand, value);
}
void RefreshArrangeToLocators() {
  CallIfSet(Engine().Hooks.RefreshArrangeToLocators);
}
void ShowSignatureDialog(CEv* event, std::int32_t table, bool select) {
  CallIfSet(Engine().Hooks.ShowSignatureDialog, event, table, select);
}

}  // namespace pdx
