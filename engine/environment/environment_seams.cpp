// The seams of the environment and the audio configuration, each named
// with the part of the system that installs it.

#include "core/seam_tables.h"
#include "environment/audio_config_state.h"
#include "environment/env_state.h"
#include "environment/inline_operations.h"

namespace pdx {

void ForEachSeam(const AudioConfigServices& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kEnvironment, "ResolveInput", static_cast<bool>(table.ResolveInput));
  visit(kEnvironment, "ResolveOutput", static_cast<bool>(table.ResolveOutput));
  visit(kEnvironment, "ResolveSendDestination", static_cast<bool>(table.ResolveSendDestination));
  visit(kEnvironment, "UpdateWideFlag", static_cast<bool>(table.UpdateWideFlag));
  visit(kEnvironment, "FindBusReturn", static_cast<bool>(table.FindBusReturn));
  visit(kPlugInHost, "AddAuxChannels", static_cast<bool>(table.AddAuxChannels));
  visit(kPlugInHost, "UpdateEngineChannels", static_cast<bool>(table.UpdateEngineChannels));
  visit(kPlugInHost, "FreezeFileExists", static_cast<bool>(table.FreezeFileExists));
  visit(kPlugInHost, "FreezeStampChanged", static_cast<bool>(table.FreezeStampChanged));
  visit(kSongModel, "MoveSlotAutomation", static_cast<bool>(table.MoveSlotAutomation));
  visit(kSongModel, "DetachObjectFromTracks", static_cast<bool>(table.DetachObjectFromTracks));
  visit(kEnvironment, "CreateAudioObject", static_cast<bool>(table.CreateAudioObject));
  visit(kMidiFiles, "CloseStripGap", static_cast<bool>(table.CloseStripGap));
  visit(kEnvironment, "ClearChannelStrip", static_cast<bool>(table.ClearChannelStrip));
  visit(kEnvironment, "RemoveObject", static_cast<bool>(table.RemoveObject));
  visit(kEnvironment, "ResizeChannelStrip", static_cast<bool>(table.ResizeChannelStrip));
  visit(kAudioEngine, "RequestStripRefresh", static_cast<bool>(table.RequestStripRefresh));
  visit(kEnvironment, "SendStripController", static_cast<bool>(table.SendStripController));
  visit(kWindowToolkit, "UpdateMixerStripList", static_cast<bool>(table.UpdateMixerStripList));
  visit(kMidiFiles, "SetLinkedObjectsAttribute",
        static_cast<bool>(table.SetLinkedObjectsAttribute));
  visit(kWindowToolkit, "InvalidateStripWindow", static_cast<bool>(table.InvalidateStripWindow));
  visit(kWindowToolkit, "RecordingWindow", static_cast<bool>(table.RecordingWindow));
  visit(kWindowToolkit, "CurrentWindowIsGlobal", static_cast<bool>(table.CurrentWindowIsGlobal));
  visit(kArrangeEditing, "FindTrackInSeqs", static_cast<bool>(table.FindTrackInSeqs));
  visit(kArrangeEditing, "TrackOfObject", static_cast<bool>(table.TrackOfObject));
  visit(kArrangeEditing, "CurrentTrackAudioChannel",
        static_cast<bool>(table.CurrentTrackAudioChannel));
  visit(kAudioEngine, "SetRecordEnable", static_cast<bool>(table.SetRecordEnable));
  visit(kProjectChecks, "SwitchChannelRecording", static_cast<bool>(table.SwitchChannelRecording));
  visit(kAudioEngine, "IsAudioDriverAvailable", static_cast<bool>(table.IsAudioDriverAvailable));
  visit(kAudioEngine, "StopAudioDrivers", static_cast<bool>(table.StopAudioDrivers));
  visit(kEngineCore, "FlushUMessages", static_cast<bool>(table.FlushUMessages));
  visit(kAudioEngine, "InstrumentQuery", static_cast<bool>(table.InstrumentQuery));
  visit(kWindowToolkit, "CurrentDateTime", static_cast<bool>(table.CurrentDateTime));
  visit(kTakes, "FreezeGuard", static_cast<bool>(table.FreezeGuard));
  visit(kAudioEngine, "UpdateDriverLatencies", static_cast<bool>(table.UpdateDriverLatencies));
}

void ForEachSeam(const DrawingServices& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kScoreDrawing, "CurrentColour", static_cast<bool>(table.CurrentColour));
  visit(kScoreDrawing, "WindowColours", static_cast<bool>(table.WindowColours));
  visit(kScoreDrawing, "SetForeground", static_cast<bool>(table.SetForeground));
  visit(kScoreDrawing, "SetBackground", static_cast<bool>(table.SetBackground));
  visit(kScoreDrawing, "CurrentContext", static_cast<bool>(table.CurrentContext));
  visit(kScoreDrawing, "SetContext", static_cast<bool>(table.SetContext));
  visit(kScoreDrawing, "ContextExists", static_cast<bool>(table.ContextExists));
  visit(kScoreDrawing, "ReleaseContext", static_cast<bool>(table.ReleaseContext));
  visit(kWindowToolkit, "RedrawWindowParts", static_cast<bool>(table.RedrawWindowParts));
  visit(kWindowToolkit, "RedrawCounters", static_cast<bool>(table.RedrawCounters));
}

void ForEachSeam(const EnvInteraction& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kWindowToolkit, "mouse_dragged", static_cast<bool>(table.mouse_dragged));
  visit(kWindowToolkit, "wait_mouse_up", static_cast<bool>(table.wait_mouse_up));
  visit(kWindowToolkit, "drag_cable", static_cast<bool>(table.drag_cable));
  visit(kWindowToolkit, "show_object_menu", static_cast<bool>(table.show_object_menu));
  visit(kWindowToolkit, "stroke_cable", static_cast<bool>(table.stroke_cable));
  visit(kWindowToolkit, "redraw_object", static_cast<bool>(table.redraw_object));
  visit(kWindowToolkit, "redraw_window", static_cast<bool>(table.redraw_window));
  visit(kWindowToolkit, "refresh_inspector", static_cast<bool>(table.refresh_inspector));
  visit(kWindowToolkit, "show_object", static_cast<bool>(table.show_object));
  visit(kWindowToolkit, "beep", static_cast<bool>(table.beep));
  visit(kUndo, "set_undo_title", static_cast<bool>(table.set_undo_title));
  visit(kEnvironment, "run_job", static_cast<bool>(table.run_job));
}

void ForEachSeam(const EnvironmentState& table, const SeamVisitor& visit) {
  using namespace seam_owner;
  visit(kEnvironment, "RemapReference", static_cast<bool>(table.RemapReference));
  visit(kEnvironment, "ChannelStripSetUp", static_cast<bool>(table.ChannelStripSetUp));
  visit(kWindowToolkit, "OpenKeyMapEditor", static_cast<bool>(table.OpenKeyMapEditor));
  visit(kEnvironment, "FindAudioObjectOfKind", static_cast<bool>(table.FindAudioObjectOfKind));
  visit(kEventEditing, "SortObjectEvents", static_cast<bool>(table.SortObjectEvents));
}

}  // namespace pdx
