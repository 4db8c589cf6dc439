// The program's own command-line options. Everything else on the command
// line ("-Key value") belongs to the user defaults' argument domain.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pdx {

struct ProgramOptions {
  bool help = false;
  bool version = false;
  bool headless = false;
  bool list_audio_devices = false;  // print the audio devices and exit
  std::optional<double> seconds;  // stop after this long
  std::string error;              // non-empty: the command line was refused
};

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args);
const char* ProgramUsage();

}  // namespace pdx
