// The project lifecycle: the project methods of every engine document (new,
// read, activate, close), the documents' front order, the distribution of
// song memory over all open documents, the song's change flags and the
// size of the song data to store, switching between projects by name and
// the walk over all open songs.
#pragma once

#include <cstdint>
#include <functional>

#include "core/engine_documents.h"

namespace pdx {

// --- figures ---
// Song memory of a new project.
inline constexpr std::size_t kNewProjectMemory = 1'048'576;
// Extra room tried before a loaded project is taken over.
inline constexpr std::size_t kReadProjectExtraRoom = 5'242'880;
// A loaded song memory of this size or less is refused.
inline constexpr std::size_t kSmallestLoadedMemory = 1'048'575;
// A song memory of this size or less holds no valid song.
inline constexpr std::size_t kSmallestSongMemory = 3859;
// Spare room kept for every document, the budget margin and cap, and the
// large room request.
inline constexpr std::int32_t kDocumentSpareRoom = 6000;
inline constexpr std::int32_t kBudgetMargin = 10'000'000;
inline constexpr std::int32_t kBudgetCapLimit = 20'971'519;
inline constexpr std::int32_t kBudgetCap = 20'971'520;
inline constexpr std::int32_t kLargeRoomRequest = 6'963'200;

// --- status codes and texts ---
inline constexpr std::int32_t kNotEnoughMemoryStatus = -108;
inline constexpr std::int32_t kUnusableFileStatus = -128;
inline constexpr const char* kNotEnoughMemoryForNewProjectAlert =
    "[3][Not enough memory for a new project][Abort]";
inline constexpr const char* kMemoryIsShortQuestion =
    "[1][Warning! Memory is short!][Retry|Cancel]";
inline constexpr const char* kIllegalProjectLog = "Illegal project in GetTrueSongSize";
inline constexpr const char* kMissingDataAddedLog = "Warning! Missing data added(1)";
inline constexpr const char* kCouldNotSaveLog = "Error! (2) Couldn't save project!";

// SongChangeFlags (song byte 306).
inline constexpr std::uint8_t kSongUnsaved = 0x01;
inline constexpr std::uint8_t kSongChangedSinceLoad = 0x02;

// --- project methods ---
void InstallDocumentMethods(DocStruct* document);
std::int32_t NewProject(std::int32_t argument);
std::int32_t ReadProject(std::int32_t argument);
std::int32_t ActivateDocumentSong(std::int32_t argument);
std::int32_t CloseProject(std::int32_t argument);
// The song-data writer (PrepareSongData of the current song); 0.
std::int32_t WriteProject(std::int32_t argument);

// --- front order and memory budget ---
void BringDocumentToFront(DocStruct* document);
// used end - relocation base + 100 of the document's song; 0 for no
// document or a song without a valid identification word.
std::int32_t GetTrueSongSize(const DocStruct* document);
void AdjustSongMemory();
void AdjustSongMemoryFor(std::int32_t request);
// The bytes of the current song that the song-data writer stores; 0 when
// nothing is to be stored.
std::int32_t GetSongSaveSize();

// --- change flags ---
void MarkSongChanged(CSong* song);
void MarkCurrentSongChanged();
void MarkSongSaved(CSong* song);
bool SongHasUnsavedChanges(const DocStruct* document);
// Whether the song belongs to an open document (or is an undo copy) and
// carries a valid identification word.
bool IsValidSong(const CSong* song);
DocStruct* FindDocumentOfSong(const CSong* song);

// --- projects by name ---
std::int32_t GetDocumentNameIndex(const DocStruct* document);
void SelectDocumentByNameIndex(std::int32_t index);
// 0 "Select Previous Project", 1 "Select Next Project", 21 to 40 "Select
// Project 1" to "Select Project 20". Returns 0.
std::int32_t SelectProjectCommand(std::int32_t argument);

// Calls the function with the argument for every document's song (each
// made current in turn); stops at the first negative result. The sum of
// the results as a signed 16-bit value.
std::int16_t ForEachSong(const std::function<std::int32_t(void*)>& function, void* argument);

// The Standard MIDI File import check of a document just read (the
// project services' hook, else: 3 for a MIDI file, 0 otherwise).
std::int32_t ImportMidiFileIfAny(DocStruct* document);

// Posts AdjustSongMemory as a deferred call of the engine's idle pass.
void PostAdjustSongMemory();
// Drops every AdjustSongMemory call still waiting in the ring.
void CancelPostedAdjustSongMemory();

}  // namespace pdx
