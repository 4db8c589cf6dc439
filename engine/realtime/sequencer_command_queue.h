// The sequencer's side of the command channel: the commands other threads
// post (realtime/sequencer_commands.h) run here, on the sequencer's
// thread, at the end of every pass of the main routine, in the order they
// were posted; then the pending count drops to 0. Nothing runs while the
// song's play state is negative: the queue waits until the sequencer runs
// again. Unknown codes are skipped.
//
// Arguments: argument n is the n-th 32-bit word after a record's header; a
// 64-bit position is two arguments, high word first; a pointer fills the
// pair of arguments 2k-1 and 2k on this machine (the 64-bit argument k).
#pragma once

#include <cstdint>

namespace pdx {

class CSong;
struct CEv;
struct SequencerCommandRecord;

// The command codes the sequencer runs.
enum SequencerCommandCode : std::int32_t {
  kCommandStopOutput = 1,        // the output override block, flush (mode 1)
  kCommandEngineOdds = 3,        // argument 2 to the sequencer engine's odds
  kCommandResetEngine = 4,       // the sequencer engine's reset routine
  kCommandReleaseInput = 5,      // release the notes held at the input
  kCommandEngineRoutine = 6,     // the sequencer engine's routine
  kCommandSendToOutput = 7,      // an event to the default output
  kCommandDispatch = 10,         // an event to an object
  kCommandConfigObjects = 13,    // an event list to the channel-strip objects
  kCommandFullStart = 15,        // prepare (chase and time) without playing
  kCommandPlayOnTrack = 18,      // an event on a track (step input)
  kCommandPlayOnTrackNow = 19,   // an event on a track (immediate send)
  kCommandControllerRamp = 20,   // a controller ramp
  kCommandPortOutput = 21,       // an event list to a port
  kCommandLocateChase = 22,      // locate with chase while stopped
  kCommandScanTo = 23,           // scan to a position
  kCommandScheduleOnTrack = 24,  // an event on a track at a position
  kCommandMappingReport = 25,    // the performance objects' value report
};

// The channel-strip configuration kind of command 13.
inline constexpr std::uint16_t kChannelStripConfigKind = 67;
// The least dispatch budget of command 10.
inline constexpr std::int16_t kCommandDispatchBudget = 50;
// Command 22 stops at this tick, and chases up to 5 ticks before its
// target; at most this many due items run.
inline constexpr std::int32_t kLocateLimitTicks = 0x3FFFFFFE;
inline constexpr std::int32_t kChaseLeadTicks = 5;
inline constexpr int kLocateItemSteps = 1000;
// The controller ramp's search limit.
inline constexpr int kRampSearchSteps = 130;
// The scheduled-item kind of one-shot items.
inline constexpr std::int32_t kOneShotItemKind = 12;

// Runs the queued commands (the sequencer's thread).
void SequencerRunCommands(CSong* song);
// Runs one command record (SequencerRunCommands calls it for each).
void RunSequencerCommand(CSong* song, const SequencerCommandRecord& record);

// Schedules a controller ramp from `start` to `end` (song positions), from
// `start_value` to `end_value`, as one one-shot item at `start` whose
// delivery function is ControllerRampStep; nothing when the values are
// equal. `value` is handed to each step: the reference of the environment
// object the controller goes to (-1: the default output). False when the
// item could not be scheduled.
bool ScheduleControllerRamp(const CEv* ramp_event, std::int32_t value, std::int64_t start,
                            std::int64_t end, std::int32_t start_value, std::int32_t end_value);
// One step of a ramp: sends the controller value for the current play
// position (linear between the start and end values, 0 to 127) and
// schedules the next step until the end value has been sent.
void ControllerRampStep(CEv* ramp_event, std::int32_t value);

}  // namespace pdx
