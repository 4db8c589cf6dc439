// HvAppDelegate: the application delegate's engine side. At launch it
// makes the preferences (which register the preference lists), checks the
// UI framework's version, registers the engine's alert-text callback,
// fills the engine start record from the user defaults and starts the
// engine, and hands the stored sample rate to it. Its idle timer (0.04 s)
// runs the engine's idle tasks; at termination it shuts the engine down.
// Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "korvath/timer.h"
#include "velkit/application.h"

namespace pdx {

struct VRDOCUMENT;

// Keys and texts of the launch.
inline constexpr double kRequiredVelkitVersion = 689.2;
inline constexpr const char* kWrongVelkitMessage = "Wrong Velorum Support version installed.";
inline constexpr const char* kWrongVelkitInformative =
    "This version of Pendralux requires Velorum Support 4.0 (%.1f) or newer.";
inline constexpr const char* kInitializingAudioEngineStatus = "Initializing Audio Engine...";
inline constexpr const char* kAlertStringsTable = "CorloLocalizable";
inline constexpr double kIdleTimerInterval = 0.04;
// Posted (with the engine handle as object) after an idle pass ran for a
// document; observers drain their lock-free queues on it.
inline constexpr const char* kIdleCallNotification = "Idle Call Notification";
// The user default whose bit of value 8 every launch clears.
inline constexpr const char* kXStreamKey = "XSTREAM";
// The prefixes of the content-library manager's stored keys.
inline constexpr std::array<const char*, 4> kContentLibraryKeyPrefixes = {
    "QXMDatabase", "QXMNumKnownReceipts", "QXMKnownReceipts", "QXMVersion"};

class HvAppDelegate : public velkit::NSVlkApplicationDelegate {
 public:
  HvAppDelegate();
  ~HvAppDelegate() override;

  bool willQuit() const { return will_quit_; }
  void setWillQuit(bool value) { will_quit_ = value; }
  bool applicationLoaded() const { return is_loaded_; }
  void setApplicationLoaded(bool value) { is_loaded_ = value; }

  // The launch: preferences, version check, alert-text callback, engine
  // start, sample rate. A failed step terminates the application.
  void applicationWillFinishLaunching(velkit::NSVlkApplication& app) override;
  void applicationDidFinishLaunching(velkit::NSVlkApplication& app) override;
  // Shuts the engine down.
  void applicationWillTerminate(velkit::NSVlkApplication& app) override;

  // --- idle timer ---
  void initIdleTimer();
  void startIdleTimer();
  void stopIdleTimer();
  // One idle tick: the engine's idle tasks for the current document (none
  // in a headless run).
  void timerIdle(korvath::KtTimer& timer);
  std::uint64_t idleTicks() const { return idle_ticks_; }

  // The engine's alert-text callback: the localised text of an alert
  // specification (the alert string itself when untranslated).
  std::string corloAlert(std::string_view key);

  // Where the launch's status texts go (the start-up window; printed by a
  // headless run). The engine's own start-up status texts come here too.
  void setStatusHandler(std::function<void(std::string_view)> handler) {
    status_handler_ = std::move(handler);
  }
  void setStatusString(std::string_view text);

  // The document whose engine handle the idle tick serves (none: the
  // engine idles without a document).
  void setCurrentDocumentHandle(VRDOCUMENT* handle) { current_handle_ = handle; }

  // The engine start's result (nothing before the launch tried).
  std::optional<std::int32_t> engineStartResult() const { return engine_start_result_; }
  // The sample rate the engine took at launch.
  double sampleRate() const { return sample_rate_; }

 private:
  bool will_quit_ = false;
  bool is_loaded_ = false;
  bool engine_started_ = false;
  std::unique_ptr<korvath::KtTimer> idle_timer_;
  std::uint64_t idle_ticks_ = 0;
  std::function<void(std::string_view)> status_handler_;
  VRDOCUMENT* current_handle_ = nullptr;
  std::optional<std::int32_t> engine_start_result_;
  double sample_rate_ = 0.0;
};

}  // namespace pdx
