// The seams of the audio driver, the sequencer and its neighbours, each
// named with the part of the system that installs it.

#include "base/seam_tables.h"
#include "environment/driver_neighbours.h"
#include "realtime/sequencer_state.h"

namespace pdx {

void ForEachSeam(const DriverNeighbourHooks& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kPlugInHost, "AudioCompileJob", static_cast<bool>(table.AudioCompileJob));
  visit(kPlugInHost, "BuildPluginCatalogue", static_cast<bool>(table.BuildPluginCatalogue));
  visit(kPlugInHost, "UpdateConfigRecordState", static_cast<bool>(table.UpdateConfigRecordState));
  visit(kPlugInHost, "CheckConfigAgainstDriver", static_cast<bool>(table.CheckConfigAgainstDriver));
  visit(kEnvironment, "DisableAllRecordChannels",
        static_cast<bool>(table.DisableAllRecordChannels));
  visit(kEnvironment, "CollectAudioObjectChanges",
        static_cast<bool>(table.CollectAudioObjectChanges));
  visit(kEnvironment, "RebuildDriverSolo", static_cast<bool>(table.RebuildDriverSolo));
  visit(kEnvironment, "PostRecordConflictNotice",
        static_cast<bool>(table.PostRecordConflictNotice));
  visit(kPlugInHost, "EffectiveFormatOf", static_cast<bool>(table.EffectiveFormatOf));
  visit(kEnvironment, "InputMapEntry", static_cast<bool>(table.InputMapEntry));
  visit(kPlugInHost, "RefreshPluginState", static_cast<bool>(table.RefreshPluginState));
  // The built-in plug-in registry: installed by the plug-in host.
  visit(kPlugInHost, "AcquirePluginRegistry", static_cast<bool>(table.AcquirePluginRegistry));
  visit(kPlugInHost, "ReleasePluginRegistry", static_cast<bool>(table.ReleasePluginRegistry));
  visit(kPlugInHost, "CreateBuiltInPlugin", static_cast<bool>(table.CreateBuiltInPlugin));
  visit(kPlugInHost, "ReleaseBuiltInPlugin", static_cast<bool>(table.ReleaseBuiltInPlugin));
  visit(kAudioBin, "UpdateAudioBinState", static_cast<bool>(table.UpdateAudioBinState));
  visit(kAudioBin, "AudioBinDriversStarting", static_cast<bool>(table.AudioBinDriversStarting));
  visit(kSampler, "ScanSamplerInstruments", static_cast<bool>(table.ScanSamplerInstruments));
  visit(kSampler, "SamplerPresent", static_cast<bool>(table.SamplerPresent));
  visit(kAudioBin, "ShutDownSamplerSide", static_cast<bool>(table.ShutDownSamplerSide));
  visit(kAudioBin, "SetSampleEditUndoName", static_cast<bool>(table.SetSampleEditUndoName));
  visit(kSampler, "SamplerLoadBracket", static_cast<bool>(table.SamplerLoadBracket));
  visit(kAudioFiles, "RefreshSongAudioFiles", static_cast<bool>(table.RefreshSongAudioFiles));
  visit(kAudioFiles, "StartAudioFileLayer", static_cast<bool>(table.StartAudioFileLayer));
  visit(kAudioFiles, "StopAudioFileLayer", static_cast<bool>(table.StopAudioFileLayer));
  visit(kAudioBin, "SongsUseFile", static_cast<bool>(table.SongsUseFile));
  visit(kSongModel, "IsFileSpecBusy", static_cast<bool>(table.IsFileSpecBusy));
  visit(kAudioFiles, "CompareFileSpecs", static_cast<bool>(table.CompareFileSpecs));
  visit(kAudioEngine, "SetDriverFileRegion", static_cast<bool>(table.SetDriverFileRegion));
  visit(kAudioEngine, "IsRecordFile", static_cast<bool>(table.IsRecordFile));
  visit(kAudioEngine, "SizeRecordStateHandle", static_cast<bool>(table.SizeRecordStateHandle));
  visit(kAudioEngine, "CloseAllRecordFiles", static_cast<bool>(table.CloseAllRecordFiles));
  visit(kAudioEngine, "StopPunchOnTheFly", static_cast<bool>(table.StopPunchOnTheFly));
  visit(kAudioEngine, "TellPunchRecording", static_cast<bool>(table.TellPunchRecording));
  visit(kAudioEngine, "UpdateSongPosition", static_cast<bool>(table.UpdateSongPosition));
  visit(kAudioEngine, "SamplePositionOf", static_cast<bool>(table.SamplePositionOf));
  visit(kAudioEngine, "PositionAfterSamples", static_cast<bool>(table.PositionAfterSamples));
  visit(kAudioEngine, "RebuildTempoMap", static_cast<bool>(table.RebuildTempoMap));
  visit(kAudioEngine, "SetSequencerTempo", static_cast<bool>(table.SetSequencerTempo));
  visit(kAudioEngine, "NotifySequencerLatency", static_cast<bool>(table.NotifySequencerLatency));
  visit(kAudioEngine, "ResetSampleTimeMapping", static_cast<bool>(table.ResetSampleTimeMapping));
  visit(kAudioEngine, "AudioPostStartHook", static_cast<bool>(table.AudioPostStartHook));
  visit(kAudioEngine, "LocateSequencer", static_cast<bool>(table.LocateSequencer));
  visit(kHostInterface, "SetStatusText", static_cast<bool>(table.SetStatusText));
  visit(kHostInterface, "ClearStatusText", static_cast<bool>(table.ClearStatusText));
  visit(kWindowToolkit, "OpenProgress", static_cast<bool>(table.OpenProgress));
  visit(kWindowToolkit, "CloseProgress", static_cast<bool>(table.CloseProgress));
  visit(kWindowToolkit, "AdvanceProgress", static_cast<bool>(table.AdvanceProgress));
  visit(kWindowToolkit, "ProgressShowing", static_cast<bool>(table.ProgressShowing));
  visit(kWindowToolkit, "ProgressModal", static_cast<bool>(table.ProgressModal));
  visit(kWindowToolkit, "IsCancelRequested", static_cast<bool>(table.IsCancelRequested));
  visit(kWindowToolkit, "HandleProgressEvents", static_cast<bool>(table.HandleProgressEvents));
  visit(kProjectChecks, "ServicePendingRequests", static_cast<bool>(table.ServicePendingRequests));
  visit(kProjectChecks, "CheckProcessorPowerMode",
        static_cast<bool>(table.CheckProcessorPowerMode));
  visit(kPlugInViews, "RunPluginViewUpdate", static_cast<bool>(table.RunPluginViewUpdate));
  visit(kTakes, "TakeRegionForFile", static_cast<bool>(table.TakeRegionForFile));
  visit(kTakes, "SetTakeFileRegion", static_cast<bool>(table.SetTakeFileRegion));
  visit(kAudioBin, "RebuildFileSpec", static_cast<bool>(table.RebuildFileSpec));
  visit(kAudioBin, "HandFileToAudioBin", static_cast<bool>(table.HandFileToAudioBin));
  visit(kProjectChecks, "GetAudioDriverName", static_cast<bool>(table.GetAudioDriverName));
}

void ForEachSeam(const SequencerNeighbours& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kAudioEngine, "SetSequencerTempo", static_cast<bool>(table.SetSequencerTempo));
  visit(kAudioEngine, "SmpteStartFrames", static_cast<bool>(table.SmpteStartFrames));
  visit(kAudioEngine, "SmpteEndFrames", static_cast<bool>(table.SmpteEndFrames));
  visit(kAudioEngine, "SyncPositionOutput", static_cast<bool>(table.SyncPositionOutput));
  visit(kAudioEngine, "ResetSequencerEngine", static_cast<bool>(table.ResetSequencerEngine));
  visit(kAudioEngine, "EngineStaticRoutine", static_cast<bool>(table.EngineStaticRoutine));
  visit(kAudioEngine, "CommandOdds", static_cast<bool>(table.CommandOdds));
  visit(kAudioEngine, "PortOutput", static_cast<bool>(table.PortOutput));
  visit(kAudioEngine, "StartPlayback", static_cast<bool>(table.StartPlayback));
  visit(kAudioEngine, "RunScheduler", static_cast<bool>(table.RunScheduler));
  visit(kAudioEngine, "FirstScheduledPosition", static_cast<bool>(table.FirstScheduledPosition));
  visit(kAudioEngine, "SortScheduledItems", static_cast<bool>(table.SortScheduledItems));
  visit(kAudioEngine, "ScheduledDuringDrain", static_cast<bool>(table.ScheduledDuringDrain));
  visit(kAudioEngine, "FlushPending", static_cast<bool>(table.FlushPending));
  visit(kAudioEngine, "ScanTo", static_cast<bool>(table.ScanTo));
  visit(kAudioEngine, "JumpTo", static_cast<bool>(table.JumpTo));
  visit(kAudioEngine, "SetUpSequenceCursors", static_cast<bool>(table.SetUpSequenceCursors));
  visit(kAudioEngine, "ChaseEvents", static_cast<bool>(table.ChaseEvents));
  visit(kAudioEngine, "RunDueItem", static_cast<bool>(table.RunDueItem));
  visit(kAudioEngine, "ScheduleEvent", static_cast<bool>(table.ScheduleEvent));
  visit(kAudioEngine, "ClearLastRegion", static_cast<bool>(table.ClearLastRegion));
  visit(kAudioEngine, "PlayEvent", static_cast<bool>(table.PlayEvent));
  visit(kAudioEngine, "MarkOutputsSilent", static_cast<bool>(table.MarkOutputsSilent));
  visit(kAudioEngine, "ReleaseHeldInputNotes", static_cast<bool>(table.ReleaseHeldInputNotes));
  visit(kAudioEngine, "PlayEventOnTrack", static_cast<bool>(table.PlayEventOnTrack));
  visit(kEventEditing, "PlayStepInputEvent", static_cast<bool>(table.PlayStepInputEvent));
  visit(kAudioEngine, "RequestRecordingStop", static_cast<bool>(table.RequestRecordingStop));
  visit(kAudioEngine, "MacroAccepts", static_cast<bool>(table.MacroAccepts));
  visit(kAudioEngine, "EraseEvent", static_cast<bool>(table.EraseEvent));
  visit(kAudioEngine, "RunHook", static_cast<bool>(table.RunHook));
  visit(kAudioEngine, "RunTimedQueue", static_cast<bool>(table.RunTimedQueue));
  visit(kAudioEngine, "NextTimedDue", static_cast<bool>(table.NextTimedDue));
  visit(kProjectChecks, "SyncErrorHandler", static_cast<bool>(table.SyncErrorHandler));
  visit(kAudioEngine, "SmpteDeadlineHandler", static_cast<bool>(table.SmpteDeadlineHandler));
}

void ForEachSeam(const SequencerEngineState& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kProjectChecks, "ResetEngineIOState", static_cast<bool>(table.ResetEngineIOState));
  visit(kMidiFiles, "RestartSequencerTasks", static_cast<bool>(table.RestartSequencerTasks));
  visit(kAudioEngine, "StopCallback", static_cast<bool>(table.StopCallback));
  visit(kAudioEngine, "SequencerInput", static_cast<bool>(table.SequencerInput));
  visit(kProjectChecks, "WriteLiveAutomation", static_cast<bool>(table.WriteLiveAutomation));
  visit(kSongModel, "AutomationTakesValue", static_cast<bool>(table.AutomationTakesValue));
}

// The plain stand-ins of realtime/engine_neighbours.h that do nothing but
// answer "none" until their owner replaces them.
void ForEachRealtimeStandIn(const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kPlugInHost, "AcquireSharedPluginHost", false);
  visit(kPlugInHost, "ReleaseEnginePlugInList", false);
  visit(kPlugInHost, "CreateEnginePlugIn", false);
  visit(kPlugInHost, "AcquireAudioUnitHostInfo", false);
  visit(kPlugInHost, "ReleaseAudioUnitList", false);
  visit(kPlugInHost, "CreateAudioUnitPlugIn", false);
  visit(kPlugInHost, "ReleaseEnginePlugInObject", false);
  visit(kSampler, "CreateSamplerPlugIn", false);
  visit(kSampler, "CreateSamplerVariantPlugIn", false);
  visit(kSampler, "KickSamplerStreaming", false);
  visit(kProjectChecks, "RefreshInstrumentState", false);
  visit(kAudioEngine, "PrepareRecordStart", false);
}

}  // namespace pdx
