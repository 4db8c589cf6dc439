// Seams are the hooks through which the engine calls parts of the system
// that install themselves later; an empty seam does the neutral thing. For
// each seam table a ForEachSeam visits its members by name, with the part of
// the system that installs them and whether one is installed, so the start-up
// can say which seams are still empty. Main thread only, never on a
// real-time thread (the visit copies no function but calls the visitor).
#pragma once

#include <functional>
#include <string_view>

namespace pdx {

// (owner, seam name, installed)
using SeamVisitor =
    std::function<void(std::string_view owner, std::string_view name, bool installed)>;

// The parts of the system that install seams, in their own words.
namespace seam_owner {
inline constexpr std::string_view kEngineCore = "the engine core services";
inline constexpr std::string_view kUndo = "the undo system";
inline constexpr std::string_view kSongModel = "the song model";
inline constexpr std::string_view kEnvironment = "the environment and audio configuration";
inline constexpr std::string_view kAudioEngine = "the audio engine and sequencer";
inline constexpr std::string_view kPlugInHost = "the plug-in host";
inline constexpr std::string_view kPlugInViews = "the plug-in views";
inline constexpr std::string_view kHostInterface = "the host interface";
inline constexpr std::string_view kApplication = "the application";
inline constexpr std::string_view kAudioFiles = "the audio-file layer";
inline constexpr std::string_view kAudioBin = "the audio bin and sample editor";
inline constexpr std::string_view kSampler = "the sampler";
inline constexpr std::string_view kArrangeEditing = "arrange editing";
inline constexpr std::string_view kEventEditing = "event and score editing";
inline constexpr std::string_view kMidiFiles = "MIDI files and event naming";
inline constexpr std::string_view kTakes = "takes and comping";
inline constexpr std::string_view kScoreDrawing = "score drawing and fonts";
inline constexpr std::string_view kWindowToolkit = "the engine window toolkit";
inline constexpr std::string_view kProjectChecks = "project checks and conversion";
inline constexpr std::string_view kInterfacePanels = "the audio-interface control panels";
inline constexpr std::string_view kAudioUnitManager = "the audio-unit manager";
}  // namespace seam_owner

struct EngineHooks;
struct ProjectServiceHooks;
struct DriverNeighbourHooks;
struct SequencerNeighbours;
struct SequencerEngineState;
struct AudioConfigServices;
struct DrawingServices;
struct EnvInteraction;
struct EnvironmentState;

// One per seam table, beside the table in its own library.
void ForEachSeam(const EngineHooks& table, const SeamVisitor& visit);
void ForEachSeam(const ProjectServiceHooks& table, const SeamVisitor& visit);
void ForEachSeam(const DriverNeighbourHooks& table, const SeamVisitor& visit);
void ForEachSeam(const SequencerNeighbours& table, const SeamVisitor& visit);
void ForEachSeam(const SequencerEngineState& table, const SeamVisitor& visit);
void ForEachSeam(const AudioConfigServices& table, const SeamVisitor& visit);
void ForEachSeam(const DrawingServices& table, const SeamVisitor& visit);
void ForEachSeam(const EnvInteraction& table, const SeamVisitor& visit);
void ForEachSeam(const EnvironmentState& table, const SeamVisitor& visit);

// Stand-ins that are plain functions rather than hooks: they have no slot
// to install, so they are always listed as empty until their owner
// replaces them (the audio engine's and the host interface's neighbours).
void ForEachRealtimeStandIn(const SeamVisitor& visit);
void ForEachHostStandIn(const SeamVisitor& visit);

}  // namespace pdx
