// The song data: a song handed to the host document, and back, as one
// byte stream - the first bytes of the song memory exactly as they lie in
// memory (big-endian words, stored addresses relative to the relocation
// base at header byte 12). Saving is a preparation followed by a plain
// copy; loading recognises the stream, converts older formats and the
// other byte order, relocates it, checks and repairs it and makes it the
// song the sequencer plays (the top song).
//
// Loading trusts nothing in the stream: before any walk over its tables
// the boundary words, the recording vector and every block's size are
// checked against the data that was handed in; what cannot be made safe is
// refused like any other damaged stream and replaced by a new song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "song/song.h"

namespace pdx {

class SongMemory;

// --- identification and format ---
// The identification words as a stream written in the other byte order
// shows them.
inline constexpr std::uint32_t kSongIdentSwapped = 0x1347C0AB;
inline constexpr std::uint32_t kSongIdentAltSwapped = 0x2347C0AB;
// A stream of this size or less holds no song.
inline constexpr std::size_t kSongDataMinSize = 3860;

// Header bytes that loading and saving read or write.
namespace song_data {
inline constexpr int kFormatVersion = 4;
inline constexpr int kTopFlag = 47;
inline constexpr int kLoadFlags48 = 48;
inline constexpr int kWord60 = 60;
inline constexpr int kStartTempo = 142;
inline constexpr int kPendingTrackRef = 166;
inline constexpr int kHostFlags182 = 182;
inline constexpr int kByte208 = 208;
inline constexpr int kDisplay210 = 210;
inline constexpr int kDisplay211 = 211;
inline constexpr int kDisplay212 = 212;
inline constexpr int kDisplay214 = 214;
inline constexpr int kDisplay215 = 215;
inline constexpr int kDisplay222 = 222;
inline constexpr int kTransportRunning = 230;
inline constexpr int kRunTime231 = 231;
inline constexpr int kRunTime232 = 232;
inline constexpr int kRunTime234 = 234;
inline constexpr int kRecordMode = 244;
inline constexpr int kSongChangeFlags = 306;
inline constexpr int kLoadOptions = 309;
inline constexpr int kFlags310 = 310;
inline constexpr int kWord312 = 312;
inline constexpr int kWord316 = 316;
inline constexpr int kRaised603 = 324;
inline constexpr int kByte351 = 351;
inline constexpr int kSecondPosition = 392;
inline constexpr int kClock400 = 400;
inline constexpr int kClock408 = 408;
inline constexpr int kStoredPosition = 472;
inline constexpr int kRunTimeCopy = 1014;
inline constexpr int kRunTimeCopySize = 554;
inline constexpr int kTextEncoding = 2680;
inline constexpr int kRepairFlags = 2688;
// The area a stream older than version 1001 gets inserted.
inline constexpr int kFormat2Insert = 886;
inline constexpr int kFormat2InsertSize = 1002;
}  // namespace song_data

// Format versions.
inline constexpr std::int16_t kVersionTooOld = 600;
inline constexpr std::int16_t kVersionRaisedTo = 603;
inline constexpr std::int16_t kVersionFormat2 = 1001;
inline constexpr std::int16_t kVersionRefused721 = 1299;
inline constexpr std::int16_t kVersionRefused72 = 1302;
inline constexpr std::int16_t kVersionOldLayout = 1399;
inline constexpr std::int16_t kVersionIntermediateFirst = 1400;
inline constexpr std::int16_t kVersionIntermediateLast = 1420;
inline constexpr std::int16_t kVersionTakeFolders = 1421;
inline constexpr std::int16_t kVersionAudioFileStates = 1422;
inline constexpr std::int16_t kVersionNewerWarning = 1499;

// LoadProjectData flags.
inline constexpr std::int32_t kLoadKeepTopSong = 0x2;
inline constexpr std::int32_t kLoadPlainRoot = 0x8;
// The recording-vector event reader code that drains the MIDI input.
inline constexpr std::int32_t kDrainMidiInput = 4711;

// --- texts ---
inline constexpr const char* kTooOldFormatAlert = "[3][Sorry, too old project format!][Abort]";
inline constexpr const char* kNotCompatible721Alert =
    "[1][The format of this file is not compatible with this ^P version.|Please load first into "
    "^P version 7.2.1 or earlier to convert the project.][OK]";
inline constexpr const char* kNotCompatible72Alert =
    "[1][The format of this file is not compatible with this ^P version.|Please load first into "
    "^P version 7.2 or earlier to convert the project.][Cancel]";
inline constexpr const char* kIntermediateVersionLog =
    "This project has been created with an intermediate non-release Corlo version! It can't be "
    "opened any longer!";
inline constexpr const char* kNewerVersionWarning =
    "[1][Warning! This project was created by a newer ^P version.|This may cause problems.|Please "
    "update ^P.][OK]";
inline constexpr const char* kNewerVersionRefusal =
    "[1][Sorry, can\\U2019t load this project because it is created by a newer ^P version.|Please "
    "update ^P!][OK]";
inline constexpr const char* kErrorWhileMakingProjectAlert =
    "[1][Error while making project.][Abort]";
inline constexpr const char* kReadErrorIllegalFormatAlert =
    "[1][Read error!|Illegal format of file][Abort]";
inline constexpr const char* kDamagedUseBackupAlert =
    "[1][This project seems to be damaged. Please open a backup version of this project.][Abort]";
inline constexpr const char* kSearchFragmentsQuestion =
    "[3][Damaged project or not a ^P project! Search for fragments?|Damaged projects might create "
    "problems and crashes!][Cancel|Search]";
inline constexpr const char* kFragmentsFoundAlert =
    "[1][Fragments found!|Trying to recreate...][OK]";
inline constexpr const char* kNotAProjectAlert =
    "[3][Read Error!|This is not a ^P project!][Abort]";
inline constexpr const char* kCannotOpenDamagedAlert =
    "[1][Error!|Cannot open project.|This project seems to be damaged.][Cancel]";
inline constexpr const char* kProjectMayBeDamagedAlert = "[3][Warning!|Project may be damaged][OK]";
inline constexpr const char* kConvertedTo2FormatAlert =
    "[1][This project has been converted to new 2.0 Format.|It is incompatible to older "
    "versions.][OK]";
inline constexpr const char* kCantTopIllegalAlert =
    "[3][Can\\U2019t top this illegal project][Abort]";
inline constexpr const char* kErrorWhenLoadingAlert = "[1][Error when loading project][OK]";
// Lines of the bounds check that runs before the first walk over a loaded
// stream.
inline constexpr const char* kOutOfBoundsStructureLog =
    "Damaged project! (song data: tables or recording vector outside the data)";
inline constexpr const char* kOutOfBoundsBlockLog =
    "Damaged project! (song data: block runs past the song's end, slot emptied)";

// --- saving ---

// Prepares the current song for being copied out: performance and audio
// state, save flags, the stored position (byte 472), the recording record,
// the song objects; marks the song saved.
void PrepareSongData();

// --- loading ---

// Makes the area the memory holds the current song and brings it into a
// valid, current state; a refused or damaged stream is replaced by a new
// empty song. 0, or -128 when the memory holds no area.
std::int32_t LoadProjectData(SongMemory* memory, std::size_t size, bool new_project,
                             std::int32_t flags);
// An existing stream.
std::int32_t OpenProjectData(SongMemory* memory, std::size_t size, std::int32_t flags);
// A new project: every check is skipped and new contents are built.
std::int32_t NewProjectData(CSong* area, std::size_t size, std::int32_t flags);
// Converts a stream older than version 1001: inserts 1002 bytes at byte 886
// and lowers the relocation base so that the relocation moves every
// address along.
void ConvertTo2Format(CSong* area);

// Outcome of the format-version gates of a big-endian stream.
enum class SongDataVersionGate { kAccepted, kWarned, kRefused };
// Runs the version gates (raise of 601/602, 2.0 conversion, refusals and
// the newer-version warning) with their alerts.
SongDataVersionGate CheckSongDataVersion(CSong* area);

// Checks the relocated structure against the data handed in: boundary
// words and the recording vector must lie inside it. False (after the log
// line) when the stream cannot be made safe.
bool CheckLoadedStructureBounds(CSong* area, std::size_t data_size);
// Empties every slot whose block claims bytes past the song's used end
// (log line per run); returns the number of slots emptied.
std::int32_t DropOutOfBoundsBlocks(CSong* area);

// Clears the 32-bit word at byte 1068 of every audio-file block.
void ResetAudioFileStates(CSong* area);

// --- the top song ---

// Makes the song the one the sequencer plays; null detaches the sequencer
// from the current top song.
void MakeTopSong(CSong* song);
// The song shown in front (the top song).
CSong* FrontSong() noexcept;
// Finishes a load; 1 (after an alert) when there is no current song.
std::int32_t AfterProjectLoad();
// Stores the time of 3840 ticks and of the song's end less 38400 ticks.
void SetSongTimeRange(CSong* song);
// The tempo in force at the song start (the fixed tempo without tempo events).
std::int32_t SongStartTempo(CSong* song);

// The project services' old-layout converter, else CSong::Relocate.
void RelocateOldProject(CSong* area);
// The project services' hook: a new song memory that replaces the loaded
// one, or null.
std::unique_ptr<SongMemory> ConvertOldProjectMemory(CSong* area, std::int32_t converted,
                                                    std::int32_t flag);

}  // namespace pdx
