#include "hostapi/host_frame.h"

#include <new>
#include <vector>

#include "base/engine_state.h"
#include "core/project_lifecycle.h"
#include "hostapi/callback_grace.h"
#include "hostapi/host_callbacks.h"
#include "korvath/compat/memory.h"

namespace pdx {

namespace {

// Read by engine threads (inside a callback read section) to find the
// slots, so it lives outside the resettable engine state.
std::atomic<VRDOCUMENT*> g_current_handle{nullptr};

}  // namespace

VRDOCUMENT* CreateDocumentHandle() {
  void* block = Mem_calloc(1, sizeof(VRDOCUMENT));
  if (block == nullptr) return nullptr;
  auto* handle = new (block) VRDOCUMENT{};
  InstallHostCallbackHooks();
  SetCurrentDocumentHandle(handle);
  return handle;
}

void ReleaseDocumentHandle(VRDOCUMENT* handle) {
  if (handle == nullptr) return;
  VRDOCUMENT* expected = handle;
  g_current_handle.compare_exchange_strong(expected, nullptr);
  std::vector<const HostCallback*> callbacks;
  for (auto& slot : handle->callbacks) {
    if (const HostCallback* c = slot.exchange(nullptr)) callbacks.push_back(c);
  }
  // An engine thread that found this handle (or one of its callbacks)
  // before they were unpublished is still inside its read section.
  WaitForCallbackReaders();
  for (const HostCallback* c : callbacks) delete c;
  handle->~VRDOCUMENT();
  Mem_free(handle);
}

std::int32_t CloseDocumentHandle(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  if (handle == nullptr || handle->engineDocument == nullptr) return kHostOK;
  // Selects the record, closes its song when it was opened, selects none
  // when it is still current and releases it.
  CloseEngineDocument(handle->engineDocument);
  handle->engineDocument = nullptr;
  SetCurrentDocumentHandle(nullptr);
  return kHostOK;
}

bool SelectDocumentHandle(VRDOCUMENT* handle) {
  if (handle == nullptr || handle->engineDocument == nullptr) {
    // A call for a document whose song is not read yet must not work on
    // the song of the document that was current before.
    SelectEngineDocument(nullptr);
    Engine().CurrentSong = nullptr;
    return handle != nullptr;
  }
  SelectEngineDocument(handle->engineDocument);
  return true;
}

void SetCurrentDocumentHandle(VRDOCUMENT* handle) {
  g_current_handle.store(handle);
}

VRDOCUMENT* GetCurrentDocumentHandle() {
  return g_current_handle.load();
}

std::int32_t SetDocumentOwner(VRDOCUMENT* handle, HostDocument* owner) {
  CSongContextGuard guard(handle);
  if (handle != nullptr && handle->engineDocument != nullptr)
    handle->engineDocument->hostDocument = owner;
  return kHostOK;
}

void ResetDocumentFileReference(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  if (handle != nullptr && handle->engineDocument != nullptr)
    handle->engineDocument->fileSpec.vRefNum = kNoFileVolume;
}

std::int32_t ActivateDocument(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  if (handle == nullptr) return 1;
  // The engine's front-document routine; its result is not used.
  if (handle->engineDocument != nullptr) BringDocumentToFront(handle->engineDocument);
  return 1;
}

std::int16_t GetDocumentChanged(const EngineDocument* document) {
  return document != nullptr ? document->changed : 0;
}

CSongContextGuard::CSongContextGuard(VRDOCUMENT* handle) : song_on_entry_(Engine().CurrentSong) {
  SelectDocumentHandle(handle);
}

}  // namespace pdx
