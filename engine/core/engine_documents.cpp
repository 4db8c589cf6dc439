#include "core/engine_documents.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "base/engine_state.h"
#include "base/project_services.h"
#include "core/project_lifecycle.h"
#include "core/song_data_stream.h"
#include "song/text_encoding.h"

namespace pdx {

// --- song memory ---

namespace {

std::size_t RoundUpToPage(std::size_t n) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

}  // namespace

SongMemory::~SongMemory() = default;

SongMemory::SongMemory(SongMemory&& other) noexcept
    : area_(std::move(other.area_)), size_(other.size_), dirty_end_(other.dirty_end_) {
  other.size_ = 0;
  other.dirty_end_ = 0;
}

SongMemory& SongMemory::operator=(SongMemory&& other) noexcept {
  if (this != &other) {
    area_ = std::move(other.area_);
    size_ = other.size_;
    dirty_end_ = other.dirty_end_;
    other.size_ = 0;
    other.dirty_end_ = 0;
  }
  return *this;
}

bool SongMemory::Resize(std::size_t size) {
  const std::size_t limit = Engine().SongMemoryLimit;
  if (limit != 0 && size > limit) return false;
  const std::size_t commit = std::max(size, CSong::kMinAllocation);
  if (!area_) {
    std::unique_ptr<CSong> area = CSong::Allocate(commit);
    if (!area) return false;
    area_ = std::move(area);
    size_ = size;
    dirty_end_ = size;
    return true;
  }
  if (commit != area_->AllocationSize()) {
    if (!area_->Resize(commit)) return false;
    // Whole pages released at the end read 0 when they come back.
    dirty_end_ = std::min(dirty_end_, RoundUpToPage(commit));
  }
  // Bytes that were in use before a shrink read 0 again when they come back.
  if (size > size_ && dirty_end_ > size_)
    std::memset(area_->Area() + size_, 0, std::min(size, dirty_end_) - size_);
  size_ = size;
  dirty_end_ = std::max(dirty_end_, size);
  return true;
}

void SongMemory::Free() noexcept {
  area_.reset();
  size_ = 0;
  dirty_end_ = 0;
}

// --- the document record ---

DocFileSpec MakeDocFileSpec(std::string_view name, std::int16_t volume, std::int32_t folder) {
  DocFileSpec spec;
  spec.vRefNum = volume;
  spec.parID = folder;
  const std::string text(name.substr(0, 255));
  const std::size_t n = Utf8PrefixLength(text.c_str(), 63);
  spec.name[0] = static_cast<std::uint8_t>(n);
  std::memcpy(spec.name.data() + 1, text.data(), n);
  return spec;
}

namespace {

bool InList(const DocStruct* document) {
  for (const DocStruct* d = Engine().DocumentListHead; d != nullptr; d = d->next) {
    if (d == document) return true;
  }
  return false;
}

}  // namespace

DocStruct* CreateEngineDocument(HostDocument* host) {
  EngineState& e = Engine();
  auto* document = new DocStruct;
  document->songMemory = std::make_unique<SongMemory>();
  document->hostDocument = host;
  InstallDocumentMethods(document);
  document->next = e.DocumentListHead;
  e.DocumentListHead = document;
  e.DocumentBeforeCreate = e.CurrentDocument;
  SelectEngineDocument(document);
  return document;
}

std::int32_t StartEngineDocument(DocStruct* document, bool from_data) {
  if (document == nullptr) return -1;
  EngineState& e = Engine();
  DocStruct* previous = e.DocumentBeforeCreate;
  SelectEngineDocument(document);
  const ProjectMethod method = from_data ? document->read : document->newProject;
  const std::int32_t result = method != nullptr ? method(0) : 0;
  if (result != 0) {
    SelectEngineDocument(previous != document && InList(previous) ? previous : nullptr);
    DestroyEngineDocument(document);
    return result;
  }
  document->active = 1;
  return 0;
}

std::int32_t NewEngineDocument(HostDocument* host, DocStruct** out) {
  DocStruct* document = CreateEngineDocument(host);
  const std::int32_t result = StartEngineDocument(document, false);
  if (out != nullptr) *out = result == 0 ? document : nullptr;
  return result;
}

std::int32_t OpenEngineDocumentWithData(const DocFileSpec& file, std::span<const std::uint8_t> data,
                                        HostDocument* host, DocStruct** out) {
  if (out != nullptr) *out = nullptr;
  DocStruct* document = CreateEngineDocument(host);
  document->fileSpec = file;
  if (!document->songMemory->Resize(data.size())) {
    SelectEngineDocument(nullptr);
    DestroyEngineDocument(document);
    return -108;
  }
  if (!data.empty()) std::memcpy(document->songMemory->data(), data.data(), data.size());
  if (document->beforeRead != nullptr) document->beforeRead(0);
  const std::int32_t result = StartEngineDocument(document, true);
  if (result == 0 && out != nullptr) *out = document;
  return result;
}

void CloseEngineDocument(DocStruct* document) {
  if (document == nullptr || !InList(document)) return;
  SelectEngineDocument(document);
  {
    CurrentSongScope guard(document->songMemory ? document->songMemory->get() : nullptr);
    if (document->active != 0 && document->close != nullptr) document->close(0);
  }
  if (Engine().CurrentDocument == document) SelectEngineDocument(nullptr);
  DestroyEngineDocument(document);
}

void DestroyEngineDocument(DocStruct* document) {
  if (document == nullptr) return;
  EngineState& e = Engine();
  for (DocStruct** link = &e.DocumentListHead; *link != nullptr; link = &(*link)->next) {
    if (*link == document) {
      *link = document->next;
      break;
    }
  }
  // Nothing keeps a pointer to a record that is gone, or into its song.
  if (e.CurrentDocument == document) e.CurrentDocument = nullptr;
  if (e.RetryDocument == document) e.RetryDocument = nullptr;
  if (e.DocumentBeforeCreate == document) e.DocumentBeforeCreate = nullptr;
  if (e.LastFrontDocument == document) e.LastFrontDocument = nullptr;
  delete document;
}

void DestroyAllEngineDocuments() {
  EngineState& e = Engine();
  while (e.DocumentListHead != nullptr) DestroyEngineDocument(e.DocumentListHead);
}

void SelectEngineDocument(DocStruct* document) {
  EngineState& e = Engine();
  if (document == e.CurrentDocument && document != e.RetryDocument) return;
  if (DocStruct* previous = e.CurrentDocument;
      previous != nullptr && previous->deactivate != nullptr) {
    previous->deactivate(0);
  }
  e.CurrentDocument = document;
  if (document == nullptr) return;
  if (document->active != 0 && document->activate != nullptr && document->activate(0) != 0) {
    e.RetryDocument = document;
  } else {
    e.RetryDocument = nullptr;
  }
}

DocStruct* CurrentEngineDocument() noexcept {
  return Engine().CurrentDocument;
}

DocStruct* EngineDocumentList() noexcept {
  return Engine().DocumentListHead;
}

std::uint8_t SetDocumentChanged(DocStruct* document, std::uint8_t value) {
  if (document == nullptr) return 0;
  const std::uint8_t old = document->changed;
  document->changed = value;
  if (value != 0) document->changedFollower = 0;
  if (document->hostDocument != nullptr && document->hostDocument->changeMarkSet)
    document->hostDocument->changeMarkSet(value);
  return old;
}

std::string GetEngineDocumentName(const DocStruct* document) {
  if (document == nullptr) return {};
  const std::size_t n = std::min<std::size_t>(document->fileSpec.name[0], 63);
  return std::string(reinterpret_cast<const char*>(document->fileSpec.name.data() + 1), n);
}

void NotifyDocumentSaved(DocStruct* document) {
  if (document != nullptr && document->hostDocument != nullptr &&
      document->hostDocument->documentSaved) {
    document->hostDocument->documentSaved();
  }
}

std::int32_t GetEngineDocumentData(DocStruct* document, std::int32_t length,
                                   std::uint8_t* destination) {
  if (document == nullptr || document->songMemory == nullptr) return 0;
  SongMemory& memory = *document->songMemory;
  CurrentSongScope guard(memory.get());
  if (length == 0) {
    if (memory.get() == nullptr) return 0;
    if (document->write != nullptr) document->write(0);
    return GetSongSaveSize();
  }
  if (length < 0 || destination == nullptr) return 0;
  // Only bytes of the song memory are handed out; a damaged song that
  // claims more gets zeros for the rest.
  const auto wanted = static_cast<std::size_t>(length);
  const std::size_t have = std::min(wanted, memory.size());
  if (have > 0) std::memcpy(destination, memory.data(), have);
  if (have < wanted) std::memset(destination + have, 0, wanted - have);
  return length;
}

std::vector<std::uint8_t> CopyEngineDocumentData(DocStruct* document) {
  const std::int32_t size = GetEngineDocumentData(document, 0, nullptr);
  if (size <= 0) return {};
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  GetEngineDocumentData(document, size, data.data());
  return data;
}

}  // namespace pdx
