#include "song/diagnostic_texts.h"

#include <locale>
#include <sstream>

#include "base/engine_hooks.h"
#include "song/event.h"
#include "song/song.h"

namespace pdx {

namespace {

// The texts are made with the given song current; the previous current
// song comes back also when a formatter throws.
template <typename Fn>
std::string InSong(CSong* song, Fn&& format) {
  CurrentSongScope scope(song);
  char buffer[kFormatBufferSize + 24] = {};
  format(buffer);
  buffer[sizeof buffer - 1] = '\0';
  return std::string(buffer);
}

}  // namespace

void PositionToString(std::string* out, const std::int64_t& position, CSong* song) {
  *out = InSong(song, [&](char* buffer) {
    CEv scratch;
    scratch.Init(1);
    scratch.SetPositionKeepStatus(position);
    FormatEventPosition(buffer, &scratch, 0, 0);
  });
}

void LengthToString(std::string* out, const std::int64_t& length, CSong* song) {
  *out = InSong(song, [&](char* buffer) {
    FormatLength(buffer, static_cast<std::int32_t>(ClockLow(length)), 0);
  });
}

void LengthDescription(std::string* out, const std::int64_t& length, CSong* song) {
  std::string text;
  LengthToString(&text, length, song);
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << text << " = 0x" << std::hex << static_cast<std::uint64_t>(length) << " = " << std::dec
         << length;
  *out = stream.str();
}

}  // namespace pdx
