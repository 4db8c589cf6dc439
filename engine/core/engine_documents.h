// Engine documents: one record (DocStruct) for every open document of the
// performance layer, kept in the engine's document list, each holding its
// song in one song memory. The host interface creates, selects and
// destroys the records and calls the project methods installed in them
// (core/project_lifecycle.h); this file holds the records, the song memory
// block and the document calls the engine side needs.
//
// The song memory plays the part of a relocatable memory block: it has a
// size that the engine sets and reads, and its area (the song) never moves,
// so resizing only commits or releases memory at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"

namespace pdx {

// --- song memory ---

class SongMemory {
 public:
  SongMemory() = default;
  ~SongMemory();
  SongMemory(SongMemory&& other) noexcept;
  SongMemory& operator=(SongMemory&& other) noexcept;
  SongMemory(const SongMemory&) = delete;
  SongMemory& operator=(const SongMemory&) = delete;

  // The area (the block's "master pointer"); null while the memory has no block.
  CSong* get() const noexcept { return area_.get(); }
  // The size the engine gave the block (0 without a block).
  std::size_t size() const noexcept { return area_ ? size_ : 0; }
  std::uint8_t* data() const noexcept { return area_ ? area_->Area() : nullptr; }
  // Sets the size, keeping the bytes below the smaller of the old and the
  // new size; bytes it adds read 0. A memory without a block gets one.
  // False (nothing changed) when the size is refused: beyond the area's
  // reservation or the engine's song-memory limit.
  bool Resize(std::size_t size);
  // Frees the block; the memory then has none.
  void Free() noexcept;

 private:
  std::unique_ptr<CSong> area_;
  std::size_t size_ = 0;
  // Bytes from here on have never been used since the area was made.
  std::size_t dirty_end_ = 0;
};

// --- the document record ---

// A project method: called on the current document with an argument that
// the methods of this engine ignore; returns a status.
using ProjectMethod = std::int32_t (*)(std::int32_t argument);

// The document file: volume, folder and a name of at most 63 bytes
// (length byte first).
struct DocFileSpec {
  std::int16_t vRefNum = 0;
  std::int32_t parID = 0;
  std::array<std::uint8_t, 64> name{};
};
// A file specification with a name (cut to 63 bytes without splitting a
// character).
DocFileSpec MakeDocFileSpec(std::string_view name, std::int16_t volume = 0,
                            std::int32_t folder = 0);

// The performance layer's document as the engine reaches it.
// Seams per document: installed by the application for each document it opens.
struct HostDocument {
  // Brings the document's windows to the front (the performance layer then
  // makes it current).
  std::function<void()> showWindows;
  // The engine set the document's change mark (1: unsaved changes, 0: none).
  std::function<void(std::uint8_t changed)> changeMarkSet;
  // The engine stored the song data of the document.
  std::function<void()> documentSaved;
};

struct DocStruct {
  DocStruct* next = nullptr;
  // 1 while the document has changes the host has not saved.
  std::uint8_t changed = 0;
  // Cleared whenever changed is set to a non-zero value.
  std::uint8_t changedFollower = 0;
  DocFileSpec fileSpec;
  // Project methods, in slot order.
  ProjectMethod activate = nullptr;
  ProjectMethod deactivate = nullptr;
  ProjectMethod newProject = nullptr;
  ProjectMethod read = nullptr;
  ProjectMethod close = nullptr;
  ProjectMethod write = nullptr;
  ProjectMethod beforeRead = nullptr;
  ProjectMethod windowKind = nullptr;
  // The block that holds the song; null when the document has no song.
  std::unique_ptr<SongMemory> songMemory;
  // 0 the front document, 1 the one that was front before it, 2 the others.
  std::int16_t frontOrder = 0;
  // Set once the new or read method succeeded.
  std::uint8_t active = 0;
  HostDocument* hostDocument = nullptr;
  // Set when a song has been loaded into the document's song memory.
  std::uint8_t songLoaded = 0;
};
// (The handle the performance layer holds for a document, VRDOCUMENT, is
// the host interface's record: hostapi/host_frame.h.)

// --- the document calls of the host interface ---

// A zeroed record with an empty song memory and the project methods,
// linked at the head of the list and selected.
DocStruct* CreateEngineDocument(HostDocument* host = nullptr);
// Selects the record and runs its read method (from data) or its new
// method. On failure the document that was current before the record was
// created is selected again, the record is destroyed and the status
// returned; on success the record becomes active.
std::int32_t StartEngineDocument(DocStruct* document, bool from_data);
// A new document with a new song; 0 or the failure (the record is gone).
std::int32_t NewEngineDocument(HostDocument* host, DocStruct** out);
// A document whose song is read from song data. 0 or the failure; -108
// when the song memory cannot hold the data.
std::int32_t OpenEngineDocumentWithData(const DocFileSpec& file, std::span<const std::uint8_t> data,
                                        HostDocument* host, DocStruct** out);
// Closes the document's project (when active) and destroys the record.
void CloseEngineDocument(DocStruct* document);
// Unlinks the record from the list, frees its song memory and the record.
void DestroyEngineDocument(DocStruct* document);
// Destroys every record without closing its project (engine reset, tools).
void DestroyAllEngineDocuments();
// Makes a record (or none) the current document, running the deactivate
// method of the previous one and the activate method of the new one.
void SelectEngineDocument(DocStruct* document);
DocStruct* CurrentEngineDocument() noexcept;
DocStruct* EngineDocumentList() noexcept;
// Stores the change flag; returns the old one (0 for no document).
std::uint8_t SetDocumentChanged(DocStruct* document, std::uint8_t value);
// The document file's name as text.
std::string GetEngineDocumentName(const DocStruct* document);
void NotifyDocumentSaved(DocStruct* document);
// With length 0: prepares the song data of the document and returns its
// size (0: nothing to store). With a length: copies that many bytes of the
// song memory into the destination and returns the length.
std::int32_t GetEngineDocumentData(DocStruct* document, std::int32_t length,
                                   std::uint8_t* destination);
// The song data of a document as bytes (empty when nothing is stored).
std::vector<std::uint8_t> CopyEngineDocumentData(DocStruct* document);

}  // namespace pdx
