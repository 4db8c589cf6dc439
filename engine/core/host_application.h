// What the engine asks of the host application, the performance layer's
// shell, beyond the flat host interface: whether a document is being
// created or opened, the current document, and the notification the shell
// observes when a document comes to the front. The shell fills these in;
// until it does they say "nothing in progress" and "no document".
#pragma once

#include <functional>
#include <string_view>

namespace pdx {

// The application's manager object.
struct TrameloAppManager {
  bool newDocumentIsInProgress = false;
  bool openDocumentIsInProgress = false;
};

struct HostApplication {
  TrameloAppManager trameloAppManager;
  // The shared document controller (the notification's sender) and its
  // current document; opaque to the engine.
  void* sharedDocumentController = nullptr;
  void* currentDocument = nullptr;
  // installed by the application
  // Makes the current document's main window leave full-screen mode, so an
  // alert can be seen.
  std::function<void()> leaveFullScreen;
};

// Posted when a document comes to the front; the user info holds the
// current document under kSongDocumentKey.
inline constexpr std::string_view kCurrentDocumentDidChangeNotification =
    "CVrDocumentControllerNotification_currentDocumentDidChange";
inline constexpr std::string_view kSongDocumentKey = "CVrSongDocument";

// The host application's state (part of the resettable engine state).
HostApplication& HostApp();

}  // namespace pdx
