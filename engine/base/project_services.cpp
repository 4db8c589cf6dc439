#include "base/project_services.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "base/alerts.h"
#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_state.h"

namespace pdx {

namespace {

ProjectServiceHooks& Hooks() {
  return Engine().Hooks.Project;
}

// Calls the hook when one is installed.
template <typename Hook, typename... Args>
void Call(const Hook& hook, Args&&... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

constexpr std::uint32_t kDetachWaitMilliseconds = 3000;

}  // namespace

void EngineWaitTicks(std::uint32_t ticks) {
  if (const auto& hook = Hooks().WaitTicks) {
    hook(ticks);
    return;
  }
  base::WaitPoint wait_point;
  base::Clock& clock = base::ProcessClock();
  const base::HostTime deadline =
      clock.Now() + static_cast<base::HostTime>(ticks) * 1'000'000'000ull / 60;
  while (clock.Now() < deadline) clock.SleepUntil(wait_point, deadline);
}

void PerformancePreSave(CSong* song) {
  Call(Hooks().PerformancePreSave, song);
}
std::int32_t MarkAllSongBlocks() {
  const auto& hook = Hooks().MarkAllSongBlocks;
  return hook ? hook() : 0;
}
void AudioRecordPreSave() {
  Call(Hooks().AudioRecordPreSave);
}
void ApplyCoreAudioConfig() {
  Call(Hooks().ApplyCoreAudioConfig);
}
void AudioBinPreSave() {
  Call(Hooks().AudioBinPreSave);
}
void BeginProgressScope() {
  Call(Hooks().BeginProgressScope);
}
void EndProgressScope() {
  Call(Hooks().EndProgressScope);
}
void ConvertOldProject(CSong* area, std::int32_t flag) {
  Call(Hooks().ConvertOldProject, area, flag);
}
void UpgradeTakeFolders(std::int32_t root) {
  Call(Hooks().UpgradeTakeFolders, root);
}
void PostLoadCleanup(CSong* area) {
  Call(Hooks().PostLoadCleanup, area);
}
void FixEnvObjectDisplay(CSong* song, std::int32_t flag) {
  Call(Hooks().FixEnvObjectDisplay, song, flag);
}
void RefreshRootLaunches(std::int32_t root) {
  Call(Hooks().RefreshRootLaunches, root);
}
void ScoreLoadRefresh() {
  Call(Hooks().ScoreLoadRefresh);
}
void ScoreLoadFinish() {
  Call(Hooks().ScoreLoadFinish);
}
std::int32_t CheckStereoRegions(std::int32_t flags) {
  const auto& hook = Hooks().CheckStereoRegions;
  return hook ? hook(flags) : 0;
}
void ConvertLoadedAudioConfigurations() {
  Call(Hooks().SwapSongAudioConfigurations);
}
std::int32_t ReadLoadedAudioConfigurations() {
  const auto& hook = Hooks().ReadAllAudioConfigurations;
  return hook ? hook() : 0;
}
void CollectTrackObjects() {
  Call(Hooks().CollectTrackObjects);
}
void ResolvePendingTrackRef() {
  Call(Hooks().ResolvePendingTrackRef);
}
void MakeUndoStep(std::int32_t type, std::int32_t flag) {
  Call(Hooks().MakeUndoStep, type, flag);
}
void ReleaseTopPerformance(CSong* song) {
  Call(Hooks().ReleaseTopPerformance, song);
}
void FlushSongOutputA(std::int32_t count) {
  Call(Hooks().FlushSongOutputA, count);
}
void FlushSongOutputB(std::int32_t count) {
  Call(Hooks().FlushSongOutputB, count);
}
void TopSongAudioRelease(CSong* song) {
  Call(Hooks().TopSongAudioRelease, song);
}
void TopSongAudioAttach(CSong* song) {
  Call(Hooks().TopSongAudioAttach, song);
}
void FreePlayCursors(std::int32_t flag) {
  Call(Hooks().FreePlayCursors, flag);
}
void SetSongTimerState(CSong* song, std::int32_t state) {
  Call(Hooks().SetSongTimerState, song, state);
}

void DetachSequencerSong() {
  if (const auto& hook = Hooks().DetachSequencerSong) {
    hook();
    return;
  }
  EngineState& e = Engine();
  e.SongEditNesting.fetch_add(1);
  const base::HostTime start = base::HostTimeNow();
  const base::HostTime limit = base::MillisecondsToHostTime(kDetachWaitMilliseconds);
  while (e.SequencerBusy.load() != -1 && base::HostTimeNow() - start < limit) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  e.PlayingSong.store(nullptr);
  e.SongEditNesting.fetch_sub(1);
}

void UnlockSharedHandle() {
  Call(Hooks().UnlockSharedHandle);
}
void GetDocSetting() {
  Call(Hooks().GetDocSetting);
}
void ResetPortState(std::int32_t flag) {
  Call(Hooks().ResetPortState, flag);
}
void SyncSongTracks() {
  Call(Hooks().SyncSongTracks);
}
void SetSampleRateIndex(std::int32_t index) {
  Call(Hooks().SetSampleRateIndex, index);
}
void SetSongTempo(std::int32_t tempo, CSong* song) {
  Call(Hooks().SetSongTempo, tempo, song);
}
void RecordSetupReset() {
  Call(Hooks().RecordSetupReset);
}
void RecordModeSet(std::int32_t mode) {
  Call(Hooks().RecordModeSet, mode);
}
void AttachPerformance(CSong* song) {
  Call(Hooks().AttachPerformance, song);
}
void RefreshInstrumentNames(std::int32_t flag) {
  Call(Hooks().RefreshInstrumentNames, flag);
}
void UpdateUndoRedoTitles() {
  Call(Hooks().UpdateUndoRedoTitles);
}
void SyncInstrumentSelection(std::int32_t root) {
  Call(Hooks().SyncInstrumentSelection, root);
}
void MidiQueueGetEvent(std::int32_t reader) {
  Call(Hooks().MidiQueueGetEvent, reader);
}
void ReadSyncSettings() {
  Call(Hooks().ReadSyncSettings);
}
void LoadOption2Action(std::int32_t flag) {
  Call(Hooks().LoadOption2Action, flag);
}
void LoadOption4Action(std::int32_t flag) {
  Call(Hooks().LoadOption4Action, flag);
}
void StartTransportAt(std::int32_t high, std::uint32_t low) {
  Call(Hooks().StartTransportAt, high, low);
}
void StartPostLoadDelay() {
  Call(Hooks().StartPostLoadDelay);
}
void SyncTempoListCursor() {
  Call(Hooks().SyncTempoListCursor);
}

void PrepareSequenceDelete(std::int32_t ref, std::int32_t a, std::int32_t b, std::int32_t c) {
  Call(Hooks().PrepareSequenceDelete, ref, a, b, c);
}

bool IsUndoSongCopy(const CSong* song) {
  const auto& hook = Hooks().IsUndoSongCopy;
  return hook ? hook(song) : false;
}

void RefreshSongEngineState() {
  Call(Hooks().RefreshSongEngineState);
}
void RelocateUndoAndClipboard() {
  Call(Hooks().RelocateUndoAndClipboard);
}
void RebuildStaffStyles(std::int32_t styles) {
  Call(Hooks().RebuildStaffStyles, styles);
}
void ClearScoreObjectCache() {
  Call(Hooks().ClearScoreObjectCache);
}
void SetEngineTextEncoding(std::uint32_t encoding) {
  Call(Hooks().SetEngineTextEncoding, encoding);
}
bool ToolkitBusy() {
  const auto& hook = Hooks().ToolkitBusy;
  return hook ? hook() : false;
}
void UpdatePreviewVolume() {
  Call(Hooks().UpdatePreviewVolume);
}
std::int32_t DocumentWindowKind(std::int32_t argument) {
  const auto& hook = Hooks().DocumentWindowKind;
  return hook ? hook(argument) : 0;
}

}  // namespace pdx
