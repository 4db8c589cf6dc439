#include "Application/audio_backend.h"

#include <fmt/format.h>

#include "foundation/user_defaults.h"

namespace pdx {

audio::Backend AudioBackendFromDefaults(std::string* warning) {
  const std::optional<std::string> name =
      foundation::UserDefaults::Standard().StringForKey("AudioBackend");
  if (!name || name->empty()) return audio::Backend::kAuto;
  if (const auto b = audio::ParseBackend(*name)) return *b;
  if (warning)
    *warning = fmt::format("unknown AudioBackend \"{}\" (auto, jack, alsa or null): using auto",
                           *name);
  return audio::Backend::kAuto;
}

std::unique_ptr<audio::System> MakeProgramAudioSystem(audio::Backend backend) {
  audio::SystemConfig config;
  config.backend = backend;
  config.null_device = true;
  return std::make_unique<audio::System>(config);
}

std::vector<std::string> DescribeAudioDevices(audio::System& system) {
  std::vector<std::string> lines;
  const audio::DeviceID out = system.DefaultDevice(audio::DefaultKind::kOutput);
  const audio::DeviceID in = system.DefaultDevice(audio::DefaultKind::kInput);
  lines.push_back(fmt::format("Audio devices ({} backend):",
                              audio::BackendName(system.config().backend)));
  for (audio::DeviceID id : system.Devices()) {
    std::shared_ptr<audio::Device> d = system.FindDevice(id);
    if (!d) continue;
    const audio::DeviceInfo info = d->Info();
    std::string marks;
    if (id == out) marks += " [default output]";
    if (id == in) marks += " [default input]";
    lines.push_back(fmt::format("  \"{}\": {} in, {} out, {} Hz, {} frames{}", info.name,
                                d->Channels(audio::Direction::kInput),
                                d->Channels(audio::Direction::kOutput), info.nominal_rate,
                                info.frame_size, marks));
  }
  return lines;
}

}  // namespace pdx
