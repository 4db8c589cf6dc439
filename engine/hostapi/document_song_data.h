// A concert document keeps the engine's song as an opaque block of song
// data. These host calls turn that block into the document's engine
// document when a concert is opened, hand the song back as bytes when it is
// saved, and carry the smaller per-document settings around it: the saving
// flag, the global tuning, the song's start tempo, its key and options.
//
// Song data begins with the song magic in either byte order (0xABC04713 or
// 0xABC04723; 0x1347C0AB or 0x2347C0AB when written byte-reversed) and the
// signed 16-bit format version at byte 4, read in the order the magic
// shows. The engine's loader converts older formats and the other byte
// order (core/song_data_stream.h). Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hostapi/host_frame.h"

namespace pdx {

// The tempo every read song starts with (at the song's first bar,
// kSongStartTicks).
inline constexpr std::int32_t kReadSongStartTempo = 1'200'000;  // 120 BPM
// Song data of this version or older gets its stored key converted.
inline constexpr std::int16_t kLastVersionWithoutKeyEvent = 1349;
// A path longer than this does not resolve.
inline constexpr std::size_t kMaxSongDataPathBytes = 1024;

// The format version of song data in the byte order its magic shows;
// nothing when it holds no song magic.
std::optional<std::int16_t> SongDataVersion(const void* data, std::int32_t size);

// Makes a new engine document from song data, opened and current, and
// stores it in the handle. 0 success; 1 failure (memory, a refused song:
// the previously current document is current again); 2 the path does not
// resolve. Every song read starts at 120 BPM; songs of version 1349 or
// older get a key event for their stored key.
std::int32_t ReadDocumentSongData(const void* data, std::int32_t size, const char* file_path,
                                  VRDOCUMENT* handle);
// With size 0: writes the current song into its song block and returns the
// size of its song data (0 when the song is too small to be saved). With a
// size: copies that many bytes from the start of the song block into the
// buffer and returns the size.
std::int32_t CopyDocumentSongData(VRDOCUMENT* handle, std::int32_t size, void* buffer);

// The engine's saving flag (no guard).
void SetSavingDocument(std::int32_t value);
std::int32_t SavingDocument();
// The name of the record's file ("" for none).
std::string GetDocumentFileName(const EngineDocument* document);

// The song tuning in cents, truncated to an integer and then to 8 bits; 0
// without a song.
std::int8_t GetGlobalTuning(VRDOCUMENT* handle);
// Stores the tuning and makes the engine apply it; nothing without a song.
void SetGlobalTuning(VRDOCUMENT* handle, float cents);
// Writes the tempo (1/10000 BPM) at the song start into both tempo lists
// (0 and 4), each made when missing.
void SetSongStartTempo(VRDOCUMENT* handle, std::int32_t tempo);

// Byte offsets of the hooks of an engine document record, as the engine
// names them.
inline constexpr int kActivateHookOffset = 88;
inline constexpr int kDeactivateHookOffset = 92;
inline constexpr int kCreateSongHookOffset = 96;
inline constexpr int kReadSongHookOffset = 100;
inline constexpr int kCloseSongHookOffset = 104;
inline constexpr int kWriteSongHookOffset = 108;
inline constexpr int kDataLoadedHookOffset = 112;
inline constexpr int kFurtherHookOffset = 116;
// The current record's hook at that offset called with the argument; 0
// without a current record or hook.
std::int32_t CallCurrentDocumentHook(int offset, std::int32_t argument);

// A new engine document with an empty song for a file, stored in the
// handle, at 120 BPM with the song's key. 0, 1 when opening failed, 2 when
// the path does not resolve.
std::int32_t OpenDocumentFile(VRDOCUMENT* handle, const char* file_path);

// The key (0..11) of the song's key event at the song start, or the song's
// stored key byte without one; the flag tells which.
std::int32_t GetSongKey(VRDOCUMENT* handle, bool* has_key_event);
// Stores the key, writes the key event at the song start (type 1, or 2
// with the flag) and transposes every region by the difference to the
// previous key. The previous key.
std::int32_t SetSongKey(VRDOCUMENT* handle, std::int32_t key, bool flag);
// Builds a chord event at the position with the key as its root (plus 48
// above 5) and the type, in the song's global list before the first event
// after the position. Under the caller's guard; null when it cannot be
// inserted.
CEv* InsertKeyEvent(std::int64_t position, std::int32_t key, std::int32_t type);
// The chord event's fields.
inline constexpr std::uint8_t kChordStatus = 0x70;
inline constexpr std::int16_t kChordDataWord = 101;
// The global sequence's reference in the sequence table.
inline constexpr std::int32_t kGlobalSequenceRef = 4;

// Hands the second path's file location to the Core Audio configuration
// (kind-3 record of its first Audio channel) and copies the first path's
// location into the engine document. 0, 1 when the record cannot be made,
// 2 when a path does not resolve.
std::int32_t SetDocumentFile(VRDOCUMENT* handle, const char* file_path, const char* second_path);
// 2 when the song is valid and marked unsaved (bit 0 of byte 306), else 1
// when the record's changed word is set, else 0.
std::int32_t IsDocumentChangedOrBusy(VRDOCUMENT* handle);

// --- song options (each under the guard) ---
void SetSongFlagsA(VRDOCUMENT* handle, std::int32_t a, std::int32_t b);
void SetSongFlagB(VRDOCUMENT* handle, bool on);
void SetSongByte324(VRDOCUMENT* handle, std::int32_t value);
void TouchDocument(VRDOCUMENT* handle);
void StoreSongTempo(VRDOCUMENT* handle);
std::int32_t StoredSongTempo();
std::int32_t RunDeferredTempoCommands(VRDOCUMENT* handle);
void RefreshAudioEngineState(VRDOCUMENT* handle);
void SetSongByte311Mode(VRDOCUMENT* handle, std::int32_t mode);
void SetEngineByte63760(VRDOCUMENT* handle, std::int32_t value);
std::uint8_t EngineByte63760();

// The song bytes the option calls write.
inline constexpr int kSongOptionByte = 308;
inline constexpr int kSongOptionMirror = 1092;
inline constexpr int kSongByte311 = 311;
inline constexpr int kSongByte324 = 324;

// The external sample editor's bridge (not present in this program: the
// call does nothing and the query answers 0).
std::int32_t SampleEditorCall(std::int32_t selector, std::intptr_t argument);
std::int32_t SampleEditorQuery();

}  // namespace pdx
