#include "program_options.h"

#include <charconv>
#include <cmath>

namespace pdx {

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--list-audio-devices") {
      o.list_audio_devices = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--seconds") {
      if (i + 1 >= args.size()) {
        o.error = "--seconds needs a number of seconds";
        return o;
      }
      const std::string& v = args[++i];
      double s = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
      if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(s) || s < 0) {
        o.error = "--seconds needs a number of seconds, not \"" + v + "\"";
        return o;
      }
      o.seconds = s;
    } else if (a.starts_with("--")) {
      o.error = "unknown option " + a;
      return o;
    } else if (a.starts_with("-") && a.size() > 1) {
      ++i;  // "-Key value": a user default, read by the defaults
    }
  }
  return o;
}

const char* ProgramUsage() {
  return "Usage: pendralux [--headless] [--seconds N] [--list-audio-devices] [-Key value ...]\n"
         "\n"
         "  --headless     run without windows (the default without a display)\n"
         "  --seconds N    stop after N seconds\n"
         "  --list-audio-devices\n"
         "                 print the audio devices of the chosen backend and exit\n"
         "  -AudioBackend B  auto (default), jack, alsa or null\n"
         "  --version      print the version and exit\n"
         "  --help         print this help and exit\n"
         "  -Key value     set the user default Key for this run only\n"
         "\n"
         "SIGINT and SIGTERM stop the program cleanly.\n";
}

}  // namespace pdx
