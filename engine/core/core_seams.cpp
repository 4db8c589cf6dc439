// The seams of the engine hook table and of the project services, each
// named with the part of the system that installs it.

#include "core/engine_hooks.h"
#include "core/project_services.h"
#include "core/seam_tables.h"

namespace pdx {

void ForEachSeam(const EngineHooks& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kAudioEngine, "WakeSequencerTask", static_cast<bool>(table.WakeSequencerTask));
  visit(kAudioEngine, "SendSequencerCommand", static_cast<bool>(table.SendSequencerCommand));
  visit(kAudioEngine, "ReleaseSongPerformance", static_cast<bool>(table.ReleaseSongPerformance));
  visit(kAudioEngine, "StopTransport", static_cast<bool>(table.StopTransport));
  visit(kAudioEngine, "WaitForSequencerDefault", static_cast<bool>(table.WaitForSequencerDefault));
  visit(kAudioEngine, "PostWindowCmd", static_cast<bool>(table.PostWindowCmd));
  visit(kAudioEngine, "PostWindowUMessage", static_cast<bool>(table.PostWindowUMessage));
  visit(kAudioEngine, "SetCurrentTrack", static_cast<bool>(table.SetCurrentTrack));
  visit(kAudioEngine, "DispatchEventToObject", static_cast<bool>(table.DispatchEventToObject));
  visit(kAudioEngine, "FindFreeSeqRef", static_cast<bool>(table.FindFreeSeqRef));
  visit(kAudioEngine, "NewSongTransportDefaults",
        static_cast<bool>(table.NewSongTransportDefaults));
  visit(kAudioEngine, "MergeRecordedEvents", static_cast<bool>(table.MergeRecordedEvents));
  visit(kAudioEngine, "RecordingMessageConsumer",
        static_cast<bool>(table.RecordingMessageConsumer));
  visit(kEngineCore, "ProjectMessageConsumer", static_cast<bool>(table.ProjectMessageConsumer));
  visit(kHostInterface, "HostMessageConsumer", static_cast<bool>(table.HostMessageConsumer));
  visit(kAudioEngine, "SelectionFollowUp", static_cast<bool>(table.SelectionFollowUp));
  visit(kEventEditing, "ResetFirstEventCache", static_cast<bool>(table.ResetFirstEventCache));
  visit(kEventEditing, "ResetSecondEventCache", static_cast<bool>(table.ResetSecondEventCache));
  visit(kEventEditing, "ClearSelectionNotify", static_cast<bool>(table.ClearSelectionNotify));
  visit(kAudioEngine, "SequencerDisplayTick", static_cast<bool>(table.SequencerDisplayTick));
  visit(kWindowToolkit, "PreMessageHook", static_cast<bool>(table.PreMessageHook));
  visit(kWindowToolkit, "RunWindowMessagePass", static_cast<bool>(table.RunWindowMessagePass));
  visit(kEngineCore, "ModalEventPump", static_cast<bool>(table.ModalEventPump));
  visit(kEngineCore, "GetCurrentFenster", static_cast<bool>(table.GetCurrentFenster));
  visit(kWindowToolkit, "FensterKind", static_cast<bool>(table.FensterKind));
  visit(kWindowToolkit, "GetEditorGeometry", static_cast<bool>(table.GetEditorGeometry));
  visit(kWindowToolkit, "HasEngineView", static_cast<bool>(table.HasEngineView));
  visit(kWindowToolkit, "GetViewBounds", static_cast<bool>(table.GetViewBounds));
  visit(kSongModel, "SetNeedsDisplayRect", static_cast<bool>(table.SetNeedsDisplayRect));
  visit(kWindowToolkit, "RedrawView", static_cast<bool>(table.RedrawView));
  visit(kWindowToolkit, "ViewNeedsDisplayInRect", static_cast<bool>(table.ViewNeedsDisplayInRect));
  visit(kWindowToolkit, "WindowNeedsDisplay", static_cast<bool>(table.WindowNeedsDisplay));
  visit(kWindowToolkit, "DisplayWindowNow", static_cast<bool>(table.DisplayWindowNow));
  visit(kEventEditing, "RefreshScoreView", static_cast<bool>(table.RefreshScoreView));
  visit(kScoreDrawing, "RefreshEditorView", static_cast<bool>(table.RefreshEditorView));
  visit(kEventEditing, "RedrawFollowUp", static_cast<bool>(table.RedrawFollowUp));
  visit(kWindowToolkit, "PushViewHostValues", static_cast<bool>(table.PushViewHostValues));
  visit(kWindowToolkit, "ApplyWindowColors", static_cast<bool>(table.ApplyWindowColors));
  visit(kEngineCore, "ResetTextFont", static_cast<bool>(table.ResetTextFont));
  visit(kEngineCore, "SetTextFont", static_cast<bool>(table.SetTextFont));
  visit(kScoreDrawing, "SetColorsAndHilite", static_cast<bool>(table.SetColorsAndHilite));
  visit(kScoreDrawing, "SetTextStyle", static_cast<bool>(table.SetTextStyle));
  visit(kWindowToolkit, "SaveClip", static_cast<bool>(table.SaveClip));
  visit(kWindowToolkit, "SetClipRect", static_cast<bool>(table.SetClipRect));
  visit(kWindowToolkit, "RestoreClip", static_cast<bool>(table.RestoreClip));
  visit(kWindowToolkit, "DrawField", static_cast<bool>(table.DrawField));
  visit(kScoreDrawing, "CreateImageFromFile", static_cast<bool>(table.CreateImageFromFile));
  visit(kScoreDrawing, "DrawImage", static_cast<bool>(table.DrawImage));
  visit(kWindowToolkit, "GetMousePosition", static_cast<bool>(table.GetMousePosition));
  visit(kWindowToolkit, "StampIdleTime", static_cast<bool>(table.StampIdleTime));
  visit(kWindowToolkit, "SysBeep", static_cast<bool>(table.SysBeep));
  visit(kAudioEngine, "RealtimeIdleStep", static_cast<bool>(table.RealtimeIdleStep));
  visit(kWindowToolkit, "WindowUpdatePass", static_cast<bool>(table.WindowUpdatePass));
  visit(kEnvironment, "RefreshInstrumentNames", static_cast<bool>(table.RefreshInstrumentNames));
  visit(kWindowToolkit, "FocusedWindowIdleHandler",
        static_cast<bool>(table.FocusedWindowIdleHandler));
  visit(kApplication, "HostWindowIdle", static_cast<bool>(table.HostWindowIdle));
  visit(kApplication, "HostWindowUpdate", static_cast<bool>(table.HostWindowUpdate));
  visit(kEventEditing, "ClearEditCommandState", static_cast<bool>(table.ClearEditCommandState));
  visit(kAudioBin, "AudioBinWindowCheck", static_cast<bool>(table.AudioBinWindowCheck));
  visit(kAudioEngine, "MidiInputQueueCommand", static_cast<bool>(table.MidiInputQueueCommand));
  visit(kEnvironment, "SendEventToObject", static_cast<bool>(table.SendEventToObject));
  visit(kAudioEngine, "PostWindowCmd2", static_cast<bool>(table.PostWindowCmd2));
  visit(kWindowToolkit, "WindowContentRect", static_cast<bool>(table.WindowContentRect));
  visit(kWindowToolkit, "DrawKeyboardKeys", static_cast<bool>(table.DrawKeyboardKeys));
  visit(kWindowToolkit, "FrameKeyboardBorder", static_cast<bool>(table.FrameKeyboardBorder));
  visit(kWindowToolkit, "TrackKeyboardMouse", static_cast<bool>(table.TrackKeyboardMouse));
  visit(kWindowToolkit, "DrawMonitorBackground", static_cast<bool>(table.DrawMonitorBackground));
  visit(kWindowToolkit, "ScrollMonitor", static_cast<bool>(table.ScrollMonitor));
  visit(kWindowToolkit, "DrawMonitorValue", static_cast<bool>(table.DrawMonitorValue));
  visit(kWindowToolkit, "MonitorVisible", static_cast<bool>(table.MonitorVisible));
  visit(kMidiFiles, "EventValueText", static_cast<bool>(table.EventValueText));
  visit(kWindowToolkit, "SetFieldByte", static_cast<bool>(table.SetFieldByte));
  visit(kEnvironment, "GetChannelStripMute", static_cast<bool>(table.GetChannelStripMute));
  visit(kEnvironment, "GetChannelStripSwitch2", static_cast<bool>(table.GetChannelStripSwitch2));
  visit(kEnvironment, "SetChannelStripMute", static_cast<bool>(table.SetChannelStripMute));
  visit(kEnvironment, "SetChannelStripSwitch2", static_cast<bool>(table.SetChannelStripSwitch2));
  visit(kEnvironment, "GetFreezeState", static_cast<bool>(table.GetFreezeState));
  visit(kEnvironment, "GetAudioObjectConfigRecordOf",
        static_cast<bool>(table.GetAudioObjectConfigRecordOf));
  visit(kEnvironment, "FindEnvObjectOfKind", static_cast<bool>(table.FindEnvObjectOfKind));
  visit(kPlugInHost, "ReleasePluginObjectsForSong",
        static_cast<bool>(table.ReleasePluginObjectsForSong));
  visit(kPlugInHost, "EnsureEventDefinitions", static_cast<bool>(table.EnsureEventDefinitions));
  visit(kAudioBin, "ReleaseSongAudioBinState", static_cast<bool>(table.ReleaseSongAudioBinState));
  visit(kEventEditing, "ReleaseSongScoreState", static_cast<bool>(table.ReleaseSongScoreState));
  visit(kEventEditing, "PreviewEventInCurrentWindow",
        static_cast<bool>(table.PreviewEventInCurrentWindow));
  visit(kEventEditing, "ScoreLoadFixup", static_cast<bool>(table.ScoreLoadFixup));
  visit(kScoreDrawing, "EnsureScoreStyles", static_cast<bool>(table.EnsureScoreStyles));
  visit(kArrangeEditing, "InsertRegionLaunch", static_cast<bool>(table.InsertRegionLaunch));
  visit(kArrangeEditing, "ShiftTrackLaunches", static_cast<bool>(table.ShiftTrackLaunches));
  visit(kSongModel, "SelectEventsInClockRange", static_cast<bool>(table.SelectEventsInClockRange));
  visit(kArrangeEditing, "ProcessSelectedLaunches",
        static_cast<bool>(table.ProcessSelectedLaunches));
  visit(kArrangeEditing, "UpdateSeqFromLaunches", static_cast<bool>(table.UpdateSeqFromLaunches));
  visit(kMidiFiles, "RemoveTrackLaunches", static_cast<bool>(table.RemoveTrackLaunches));
  visit(kArrangeEditing, "UpdateLaunchEventsFromTracks",
        static_cast<bool>(table.UpdateLaunchEventsFromTracks));
  visit(kArrangeEditing, "UpdateLoopedRegions", static_cast<bool>(table.UpdateLoopedRegions));
  visit(kEventEditing, "FixCopiedSequenceRefs", static_cast<bool>(table.FixCopiedSequenceRefs));
  visit(kEventEditing, "DeleteTrack", static_cast<bool>(table.DeleteTrack));
  visit(kArrangeEditing, "RegionExtent", static_cast<bool>(table.RegionExtent));
  visit(kArrangeEditing, "LaunchStartOffset", static_cast<bool>(table.LaunchStartOffset));
  visit(kArrangeEditing, "RepairLaunch", static_cast<bool>(table.RepairLaunch));
  visit(kMidiFiles, "AlertTrackLocked", static_cast<bool>(table.AlertTrackLocked));
  visit(kMidiFiles, "GetOrMakeTrackNameObject", static_cast<bool>(table.GetOrMakeTrackNameObject));
  visit(kProjectChecks, "SetTextRecordText", static_cast<bool>(table.SetTextRecordText));
  visit(kScoreDrawing, "LocalizedCString", static_cast<bool>(table.LocalizedCString));
  visit(kWindowToolkit, "GetCurrentEditorWindow", static_cast<bool>(table.GetCurrentEditorWindow));
  visit(kAudioEngine, "PostUMessageTo2", static_cast<bool>(table.PostUMessageTo2));
  visit(kEngineCore, "FlushSongChangeAccumulator",
        static_cast<bool>(table.FlushSongChangeAccumulator));
  visit(kArrangeEditing, "LaunchGroupTest", static_cast<bool>(table.LaunchGroupTest));
  visit(kEventEditing, "GetLaunchDisplayStart", static_cast<bool>(table.GetLaunchDisplayStart));
  visit(kEventEditing, "PositionAfterSampleTime", static_cast<bool>(table.PositionAfterSampleTime));
  visit(kAudioEngine, "SongSampleRate", static_cast<bool>(table.SongSampleRate));
  visit(kEventEditing, "RefreshWindowSelection", static_cast<bool>(table.RefreshWindowSelection));
  visit(kHostInterface, "GetRegionKey", static_cast<bool>(table.GetRegionKey));
  visit(kEnvironment, "LookupAudioObject", static_cast<bool>(table.LookupAudioObject));
  visit(kProjectChecks, "NewMarkerText", static_cast<bool>(table.NewMarkerText));
  visit(kProjectChecks, "SetMarkerTextBytes", static_cast<bool>(table.SetMarkerTextBytes));
  visit(kArrangeEditing, "UnshareTrackObject", static_cast<bool>(table.UnshareTrackObject));
  visit(kEventEditing, "InsertTrack", static_cast<bool>(table.InsertTrack));
  visit(kArrangeEditing, "PrepareFolder", static_cast<bool>(table.PrepareFolder));
  visit(kMidiFiles, "FormatEventPosition", static_cast<bool>(table.FormatEventPosition));
  visit(kMidiFiles, "FormatLength", static_cast<bool>(table.FormatLength));
  visit(kEngineCore, "GetEngineModifiers", static_cast<bool>(table.GetEngineModifiers));
  visit(kWindowToolkit, "CheckInputIdle", static_cast<bool>(table.CheckInputIdle));
  visit(kHostInterface, "SetStatusTextLocalized", static_cast<bool>(table.SetStatusTextLocalized));
  visit(kHostInterface, "ClearStatusText", static_cast<bool>(table.ClearStatusText));
  visit(kUndo, "InitUndoTitles", static_cast<bool>(table.InitUndoTitles));
  visit(kAudioEngine, "ScanSamplerInstruments", static_cast<bool>(table.ScanSamplerInstruments));
  visit(kEnvironment, "CheckMidiDrivers", static_cast<bool>(table.CheckMidiDrivers));
  visit(kWindowToolkit, "CalibrateToAudio", static_cast<bool>(table.CalibrateToAudio));
  visit(kAudioEngine, "SequencerThreadMain", static_cast<bool>(table.SequencerThreadMain));
  visit(kProjectChecks, "ReleasePendingMidiBlock",
        static_cast<bool>(table.ReleasePendingMidiBlock));
  visit(kWindowToolkit, "CloseAudioFileResources",
        static_cast<bool>(table.CloseAudioFileResources));
  visit(kAudioEngine, "StopAudioEngine", static_cast<bool>(table.StopAudioEngine));
  visit(kEnvironment, "CloseMidiDriver", static_cast<bool>(table.CloseMidiDriver));
  visit(kEnvironment, "MidiDriverMode", static_cast<bool>(table.MidiDriverMode));
  visit(kAudioEngine, "StopRecordingEngine", static_cast<bool>(table.StopRecordingEngine));
  visit(kProjectChecks, "ReleaseMidiTimers", static_cast<bool>(table.ReleaseMidiTimers));
  visit(kAudioEngine, "AudioRecordCommand", static_cast<bool>(table.AudioRecordCommand));
  visit(kArrangeEditing, "RefreshArrangeToLocators",
        static_cast<bool>(table.RefreshArrangeToLocators));
  visit(kWindowToolkit, "ShowSignatureDialog", static_cast<bool>(table.ShowSignatureDialog));
  visit(kArrangeEditing, "UpdateRegionKeys", static_cast<bool>(table.UpdateRegionKeys));
  visit(kArrangeEditing, "TransposeAllRegions", static_cast<bool>(table.TransposeAllRegions));
  visit(kEnvironment, "StoreConfigurationFileLocation",
        static_cast<bool>(table.StoreConfigurationFileLocation));
  visit(kAudioEngine, "RefreshAudioDrivers", static_cast<bool>(table.RefreshAudioDrivers));
}

void ForEachSeam(const ProjectServiceHooks& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kEngineCore, "WaitTicks", static_cast<bool>(table.WaitTicks));
  visit(kAudioEngine, "PerformancePreSave", static_cast<bool>(table.PerformancePreSave));
  visit(kProjectChecks, "MarkAllSongBlocks", static_cast<bool>(table.MarkAllSongBlocks));
  visit(kAudioEngine, "AudioRecordPreSave", static_cast<bool>(table.AudioRecordPreSave));
  visit(kPlugInHost, "ApplyCoreAudioConfig", static_cast<bool>(table.ApplyCoreAudioConfig));
  visit(kAudioBin, "AudioBinPreSave", static_cast<bool>(table.AudioBinPreSave));
  visit(kWindowToolkit, "BeginProgressScope", static_cast<bool>(table.BeginProgressScope));
  visit(kWindowToolkit, "EndProgressScope", static_cast<bool>(table.EndProgressScope));
  visit(kProjectChecks, "RelocateOldProject", static_cast<bool>(table.RelocateOldProject));
  visit(kProjectChecks, "ConvertOldProject", static_cast<bool>(table.ConvertOldProject));
  visit(kProjectChecks, "ConvertOldProjectMemory",
        static_cast<bool>(table.ConvertOldProjectMemory));
  visit(kTakes, "UpgradeTakeFolders", static_cast<bool>(table.UpgradeTakeFolders));
  visit(kProjectChecks, "PostLoadCleanup", static_cast<bool>(table.PostLoadCleanup));
  visit(kProjectChecks, "FixEnvObjectDisplay", static_cast<bool>(table.FixEnvObjectDisplay));
  visit(kScoreDrawing, "RefreshRootLaunches", static_cast<bool>(table.RefreshRootLaunches));
  visit(kEventEditing, "ScoreLoadRefresh", static_cast<bool>(table.ScoreLoadRefresh));
  visit(kEventEditing, "ScoreLoadFinish", static_cast<bool>(table.ScoreLoadFinish));
  visit(kAudioBin, "CheckStereoRegions", static_cast<bool>(table.CheckStereoRegions));
  visit(kEnvironment, "SwapSongAudioConfigurations",
        static_cast<bool>(table.SwapSongAudioConfigurations));
  visit(kEnvironment, "ReadAllAudioConfigurations",
        static_cast<bool>(table.ReadAllAudioConfigurations));
  visit(kEnvironment, "CollectTrackObjects", static_cast<bool>(table.CollectTrackObjects));
  visit(kSongModel, "ResolvePendingTrackRef", static_cast<bool>(table.ResolvePendingTrackRef));
  visit(kUndo, "MakeUndoStep", static_cast<bool>(table.MakeUndoStep));
  visit(kAudioEngine, "ReleaseTopPerformance", static_cast<bool>(table.ReleaseTopPerformance));
  visit(kProjectChecks, "FlushSongOutputA", static_cast<bool>(table.FlushSongOutputA));
  visit(kProjectChecks, "FlushSongOutputB", static_cast<bool>(table.FlushSongOutputB));
  visit(kAudioBin, "TopSongAudioRelease", static_cast<bool>(table.TopSongAudioRelease));
  visit(kAudioBin, "TopSongAudioAttach", static_cast<bool>(table.TopSongAudioAttach));
  visit(kAudioEngine, "FreePlayCursors", static_cast<bool>(table.FreePlayCursors));
  visit(kAudioEngine, "SetSongTimerState", static_cast<bool>(table.SetSongTimerState));
  visit(kAudioEngine, "DetachSequencerSong", static_cast<bool>(table.DetachSequencerSong));
  visit(kProjectChecks, "UnlockSharedHandle", static_cast<bool>(table.UnlockSharedHandle));
  visit(kProjectChecks, "GetDocSetting", static_cast<bool>(table.GetDocSetting));
  visit(kProjectChecks, "ResetPortState", static_cast<bool>(table.ResetPortState));
  visit(kSongModel, "SyncSongTracks", static_cast<bool>(table.SyncSongTracks));
  visit(kProjectChecks, "SetSampleRateIndex", static_cast<bool>(table.SetSampleRateIndex));
  visit(kAudioEngine, "SetSongTempo", static_cast<bool>(table.SetSongTempo));
  visit(kAudioEngine, "RecordSetupReset", static_cast<bool>(table.RecordSetupReset));
  visit(kAudioEngine, "RecordModeSet", static_cast<bool>(table.RecordModeSet));
  visit(kAudioEngine, "AttachPerformance", static_cast<bool>(table.AttachPerformance));
  visit(kEnvironment, "RefreshInstrumentNames", static_cast<bool>(table.RefreshInstrumentNames));
  visit(kUndo, "UpdateUndoRedoTitles", static_cast<bool>(table.UpdateUndoRedoTitles));
  visit(kEnvironment, "SyncInstrumentSelection", static_cast<bool>(table.SyncInstrumentSelection));
  visit(kEnvironment, "MidiQueueGetEvent", static_cast<bool>(table.MidiQueueGetEvent));
  visit(kEnvironment, "ReadSyncSettings", static_cast<bool>(table.ReadSyncSettings));
  visit(kEnvironment, "LoadOption2Action", static_cast<bool>(table.LoadOption2Action));
  visit(kEnvironment, "LoadOption4Action", static_cast<bool>(table.LoadOption4Action));
  visit(kAudioEngine, "StartTransportAt", static_cast<bool>(table.StartTransportAt));
  visit(kEventEditing, "StartPostLoadDelay", static_cast<bool>(table.StartPostLoadDelay));
  visit(kEventEditing, "SyncTempoListCursor", static_cast<bool>(table.SyncTempoListCursor));
  visit(kEventEditing, "GetLaunchSeqChecked", static_cast<bool>(table.GetLaunchSeqChecked));
  visit(kArrangeEditing, "PrepareSequenceDelete", static_cast<bool>(table.PrepareSequenceDelete));
  visit(kUndo, "IsUndoSongCopy", static_cast<bool>(table.IsUndoSongCopy));
  visit(kMidiFiles, "ImportMidiFileIfAny", static_cast<bool>(table.ImportMidiFileIfAny));
  visit(kAudioEngine, "RefreshSongEngineState", static_cast<bool>(table.RefreshSongEngineState));
  visit(kUndo, "RelocateUndoAndClipboard", static_cast<bool>(table.RelocateUndoAndClipboard));
  visit(kEventEditing, "RebuildStaffStyles", static_cast<bool>(table.RebuildStaffStyles));
  visit(kScoreDrawing, "ClearScoreObjectCache", static_cast<bool>(table.ClearScoreObjectCache));
  visit(kScoreDrawing, "SetEngineTextEncoding", static_cast<bool>(table.SetEngineTextEncoding));
  visit(kWindowToolkit, "ToolkitBusy", static_cast<bool>(table.ToolkitBusy));
  visit(kAudioBin, "UpdatePreviewVolume", static_cast<bool>(table.UpdatePreviewVolume));
  visit(kWindowToolkit, "DocumentWindowKind", static_cast<bool>(table.DocumentWindowKind));
}

}  // namespace pdx
