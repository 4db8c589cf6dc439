#include "Application/app_delegate.h"

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Application/preferences.h"
#include "foundation/bundle.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"
#include "hostapi/audio_device_calls.h"
#include "hostapi/empty_seams.h"
#include "hostapi/engine_startup.h"
#include "hostapi/host_callbacks.h"
#include "hostapi/host_neighbours.h"
#include "velkit/theme.h"

namespace pdx {

namespace {

using foundation::UserDefaults;

std::optional<std::string> CorloAlertThunk(void* target, const char*, std::string_view key) {
  if (target == nullptr) return std::nullopt;
  return static_cast<HvAppDelegate*>(target)->corloAlert(key);
}

void EngineStatusThunk(void* target, const char*, const char* text) {
  if (target != nullptr && text != nullptr)
    static_cast<HvAppDelegate*>(target)->setStatusString(text);
}

}  // namespace

HvAppDelegate::HvAppDelegate() = default;

HvAppDelegate::~HvAppDelegate() {
  stopIdleTimer();
  // The engine keeps no pointer to a delegate that is gone.
  SetEngineStatusTextCallback(nullptr, nullptr, nullptr);
}

void HvAppDelegate::setStatusString(std::string_view text) {
  if (status_handler_) status_handler_(text);
}

void HvAppDelegate::applicationWillFinishLaunching(velkit::NSVlkApplication& app) {
  // The preferences register the preference lists before anything reads a
  // default.
  HvPreferences::sharedInstance();

  if (velkit::VelkitVersionNumber < kRequiredVelkitVersion) {
    const std::string informative =
        fmt::format(fmt::runtime(std::string(kWrongVelkitInformative)), kRequiredVelkitVersion);
    // Texts as data: the message and informative text are not formats here.
    DoAlertWithString(1, "[3][%s|%s][Quit]", kWrongVelkitMessage, informative);
    setWillQuit(true);
    app.terminate(1);
    return;
  }

  SetAlertTextCallback(this, "corloAlert:", &CorloAlertThunk);
  SetEngineStatusTextCallback(this, "setStatusString:", &EngineStatusThunk);

  auto& defaults = UserDefaults::Standard();
  defaults.SetInteger(kXStreamKey, defaults.IntegerForKey(kXStreamKey) & ~std::int64_t{8});

  setStatusString(foundation::Bundle::Main().LocalizedString(kInitializingAudioEngineStatus));

  // The start record, from the user defaults.
  const std::optional<std::string> output = defaults.StringForKey("OutputAudioDriverName");
  const std::optional<std::string> input = defaults.StringForKey("InputAudioDriverName");
  EngineStartRecord record{};
  record.programName = "Pendralux";
  record.outputDeviceName = output ? output->c_str() : nullptr;
  record.inputDeviceName = input ? input->c_str() : nullptr;
  record.reserved = 0;
  record.fileLocations = nullptr;
  std::shared_ptr<HvPreferences> preferences = HvPreferences::sharedInstance();
  record.audioLatency = preferences->audioLatencyEnum();
  record.safetyBuffer = static_cast<std::int32_t>(defaults.IntegerForKey("AudioSafetyBuffer"));
  record.numberOfAudioTracks =
      static_cast<std::int32_t>(defaults.IntegerForKey("NumberOfAudioTracks"));
  record.numberOfInstrumentTracks =
      static_cast<std::int32_t>(defaults.IntegerForKey("NumberOfInstrumentTracks"));

  // One entry of the safety-buffer list goes into the user defaults before
  // the engine reads them.
  preferences->setAudioSafetyBuffer(static_cast<std::int8_t>(record.safetyBuffer));

  // The start-up logs the seams still empty in debug builds and for "DEBUG".
  if (defaults.BoolForKey("DEBUG")) SetEmptySeamListing(true);
  engine_start_result_ = EngineStartup(&record);
  if (*engine_start_result_ != 0) {
    app.terminate(1);
    return;
  }
  engine_started_ = true;

  // The stored sample rate, and back the rate the engine took.
  const double stored = defaults.DoubleForKey("sampleRate");
  sample_rate_ = SetSampleRate(stored);
  if (sample_rate_ != stored) defaults.SetDouble("sampleRate", sample_rate_);

  if (!defaults.BoolForKey("channelStrip_ShowTrovellas")) {
    // Without the content-library manager its stored keys go.
    std::vector<std::string> stale;
    for (const auto& [key, value] : defaults.ApplicationDomain()) {
      for (const char* prefix : kContentLibraryKeyPrefixes) {
        if (key.rfind(prefix, 0) == 0) stale.push_back(key);
      }
    }
    for (const std::string& key : stale) defaults.RemoveObject(key);
    defaults.Synchronize();
  }
}

void HvAppDelegate::applicationDidFinishLaunching(velkit::NSVlkApplication&) {
  setApplicationLoaded(true);
}

void HvAppDelegate::applicationWillTerminate(velkit::NSVlkApplication&) {
  stopIdleTimer();
  if (engine_started_) {
    EngineShutdown();
    engine_started_ = false;
  }
  setApplicationLoaded(false);
}

void HvAppDelegate::initIdleTimer() {
  idle_timer_.reset();
  idle_timer_ = std::make_unique<korvath::KtTimer>(
      kIdleTimerInterval, [this](korvath::KtTimer& timer) { timerIdle(timer); });
  idle_timer_->start();
}

void HvAppDelegate::startIdleTimer() {
  if (idle_timer_) {
    idle_timer_->start();
  } else {
    initIdleTimer();
  }
}

void HvAppDelegate::stopIdleTimer() {
  if (idle_timer_) idle_timer_->stop();
}

void HvAppDelegate::timerIdle(korvath::KtTimer&) {
  ++idle_ticks_;
  if (EngineIdle(current_handle_) != 0 && current_handle_ != nullptr)
    foundation::NotificationCenter::Default().Post(kIdleCallNotification, current_handle_);
}

std::string HvAppDelegate::corloAlert(std::string_view key) {
  const std::string text =
      foundation::Bundle::Main().LocalizedString(key, std::string_view(), kAlertStringsTable);
  return ResolveUnicodeEscapes(text);
}

}  // namespace pdx
