// Services of the engine's other subsystems that song memory, the song
// model and the song objects call by name. The subsystems that own them
// install their implementations in the hook table of the engine state;
// until one does, each call does the neutral thing stated beside it, so
// the lower layers run (and are tested) on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pdx {

class CSong;
struct CEv;
struct CSeq;
struct CTrackEntry;

struct EngineHooks {
  // --- sequencer and real-time engine ---
  std::function<void()> WakeSequencerTask;                                        // nothing
  std::function<void(std::int32_t code)> SendSequencerCommand;                    // nothing
  std::function<void(CSong*)> ReleaseSongPerformance;                             // nothing
  std::function<void(std::int32_t mode, std::int32_t flag)> StopTransport;        // nothing
  std::function<std::int32_t()> WaitForSequencerDefault;                          // 0
  std::function<std::int32_t(std::int32_t code)> PostWindowCmd;                   // 0
  std::function<void(std::int32_t code, std::int32_t value)> PostWindowUMessage;  // nothing
  std::function<void(std::int16_t track, std::int32_t folder, std::int32_t flag)> SetCurrentTrack;
  std::function<void(CEv* events, std::uint8_t* object)> DispatchEventToObject;  // nothing
  std::function<std::int32_t(std::int32_t)> FindFreeSeqRef;  // first empty sequence slot
  std::function<void()> NewSongTransportDefaults;            // nothing
  // Hands a position set through SetSongPositionA/B to the recorded-event merge.
  std::function<std::int32_t(std::int64_t position)> MergeRecordedEvents;  // 0

  // --- engine message queue ---
  std::function<void(std::int32_t code, std::int32_t a, std::int32_t b, CSong* song)> PostUMessage4;
  // Gives every queued message addressed to the song the code no handler answers.
  std::function<void(CSong* song)> RetireSongMessages;
  std::function<void()> ProcessUMessages;

  // --- environment (track switches that follow the channel strip) ---
  std::function<std::int32_t(std::int32_t object)> GetChannelStripMute;              // -1: no strip
  std::function<std::int32_t(std::int32_t object)> GetChannelStripSwitch2;           // -1
  std::function<std::int32_t(std::int32_t object, bool on)> SetChannelStripMute;     // -1
  std::function<std::int32_t(std::int32_t object, bool on)> SetChannelStripSwitch2;  // -1
  std::function<std::int32_t(std::int32_t object)> GetFreezeState;  // 0: not frozen
  // The channel record of an audio object (kind at byte 4, name at byte 60).
  std::function<const std::uint8_t*(const std::uint8_t* object)> GetAudioObjectConfigRecordOf;
  // The first environment object of a kind, or null.
  std::function<std::uint8_t*(std::int32_t kind)> FindEnvObjectOfKind;

  // --- plug-ins, audio bin, score ---
  std::function<void()> ReleasePluginObjectsForSong;
  std::function<void()> EnsureEventDefinitions;
  std::function<void()> ReleaseSongAudioBinState;
  std::function<void()> ReleaseSongScoreState;
  std::function<void(CEv* event, std::int32_t flag)> PreviewEventInCurrentWindow;
  std::function<void(std::int32_t flag)> ScoreLoadFixup;
  std::function<void()> EnsureScoreStyles;
  std::function<void()> ResetSignatures;

  // --- region and track editing ---
  std::function<CEv*(std::int32_t folder, std::int64_t position, std::int32_t seq,
                     std::int32_t track,
                     std::int32_t flags)>
      InsertRegionLaunch;  // null
  std::function<void(std::int32_t folder, std::int32_t from, std::int32_t to, std::int32_t flag)>
      ShiftTrackLaunches;
  std::function<std::int32_t(std::int32_t folder, std::int32_t track, std::int64_t from,
                             std::int64_t to)>
      SelectEventsInClockRange;  // 0 selected
  std::function<std::int32_t(std::int32_t folder, std::int32_t flag)> ProcessSelectedLaunches;  // 0
  std::function<void(std::int32_t ref, std::int32_t flag)> UpdateSeqFromLaunches;
  std::function<void(std::int32_t track, std::int32_t folder)> RemoveTrackLaunches;
  std::function<void(std::int32_t ref)> UpdateLaunchEventsFromTracks;
  std::function<void(std::int32_t ref, std::int32_t flag)> UpdateLoopedRegions;
  std::function<void(CSong* source, const CSeq* source_block, CSeq* copy)> FixCopiedSequenceRefs;
  std::function<std::int32_t(std::int32_t folder, std::int32_t track, std::int32_t notify)>
      DeleteTrack;
  // Region extent of a launch: start and end positions (defaults: the
  // launch's position and position + region length).
  std::function<void(CEv* launch, std::int32_t folder, CSong* song, std::int64_t* a,
                     std::int64_t* b)>
      RegionExtent;
  std::function<std::int64_t(CEv* launch)> LaunchStartOffset;  // 0
  // Rebuilds a launch whose parts are not in their standard layout.
  std::function<void(CEv* launch)> RepairLaunch;  // nothing

  // --- tracks and names ---
  // Track-state alert; code 2 = tracks of one object disagree. Default:
  // "[1][Current track is frozen.][Cancel]", result 2.
  std::function<std::int32_t(std::int32_t code, CTrackEntry* entry, std::int32_t flag)>
      AlertTrackLocked;
  std::function<std::int32_t(std::int32_t track, std::int32_t folder)>
      GetOrMakeTrackNameObject;                                                    // 0
  std::function<void(std::int32_t text_ref, const char* text)> SetTextRecordText;  // nothing
  // Translation of a key (the key itself when untranslated).
  std::function<std::string(const char* key)> LocalizedCString;

  // --- input state ---
  std::function<std::int32_t()> GetEngineModifiers;  // 0
  std::function<void()> CheckInputIdle;              // nothing
};

// The flat names the engine calls. Each forwards to its hook or does the
// neutral thing.
void WakeSequencerTask();
void SendSequencerCommand(std::int32_t code);
void ReleaseSongPerformance(CSong* song);
void StopTransport(std::int32_t mode, std::int32_t flag);
std::int32_t WaitForSequencerDefault();
std::int32_t PostWindowCmd(std::int32_t code);
void PostWindowUMessage(std::int32_t code, std::int32_t value);
void SetCurrentTrack(std::int16_t track, std::int32_t folder, std::int32_t flag);
void DispatchEventToObject(CEv* events, std::uint8_t* object);
std::int32_t FindFreeSeqRef(std::int32_t flag);
void NewSongTransportDefaults();
std::int32_t MergeRecordedEvents(std::int64_t position);
void PostUMessage4(std::int32_t code, std::int32_t a, std::int32_t b, CSong* song);
void RetireSongMessages(CSong* song);
void ProcessUMessages();
std::int32_t GetChannelStripMute(std::int32_t object);
std::int32_t GetChannelStripSwitch2(std::int32_t object);
std::int32_t SetChannelStripMute(std::int32_t object, bool on);
std::int32_t SetChannelStripSwitch2(std::int32_t object, bool on);
std::int32_t GetFreezeState(std::int32_t object);
const std::uint8_t* GetAudioObjectConfigRecordOf(const std::uint8_t* object);
std::uint8_t* FindEnvObjectOfKind(std::int32_t kind);
void ReleasePluginObjectsForSong();
void EnsureEventDefinitions();
void ReleaseSongAudioBinState();
void ReleaseSongScoreState();
void PreviewEventInCurrentWindow(CEv* event, std::int32_t flag);
void ScoreLoadFixup(std::int32_t flag);
void EnsureScoreStyles();
void ResetSignatures();
CEv* InsertRegionLaunch(std::int32_t folder, std::int64_t position, std::int32_t seq,
                        std::int32_t track, std::int32_t flags);
void ShiftTrackLaunches(std::int32_t folder, std::int32_t from, std::int32_t to, std::int32_t flag);
std::int32_t SelectEventsInClockRange(std::int32_t folder, std::int32_t track, std::int64_t from,
                                      std::int64_t to);
std::int32_t ProcessSelectedLaunches(std::int32_t folder, std::int32_t flag);
void UpdateSeqFromLaunches(std::int32_t ref, std::int32_t flag);
void RemoveTrackLaunches(std::int32_t track, std::int32_t folder);
void UpdateLaunchEventsFromTracks(std::int32_t ref);
void UpdateLoopedRegions(std::int32_t ref, std::int32_t flag);
void FixCopiedSequenceRefs(CSong* source, const CSeq* source_block, CSeq* copy);
std::int32_t DeleteTrack(std::int32_t folder, std::int32_t track, std::int32_t notify);
void RegionExtent(CEv* launch, std::int32_t folder, CSong* song, std::int64_t* a, std::int64_t* b);
std::int64_t LaunchStartOffset(CEv* launch);
void RepairLaunch(CEv* launch);
std::int32_t AlertTrackLocked(std::int32_t code, CTrackEntry* entry, std::int32_t flag);
std::int32_t GetOrMakeTrackNameObject(std::int32_t track, std::int32_t folder);
void SetTextRecordText(std::int32_t text_ref, const char* text);
std::string LocalizedCString(const char* key);
std::int32_t GetEngineModifiers();
void CheckInputIdle();

}  // namespace pdx
