// The concert document's door to the engine tracks behind its channels:
// by track number, by track handle or by instance identifier. Track names
// cross to the engine in the Mac Roman character set.
#include <optional>

#include "CorloInterface/concert_document.h"
#include "base/mac_roman.h"
#include "hostapi/channel_calls.h"
#include "korvath/mac_roman.h"

namespace pdx::models {
namespace {

// The Mac Roman form of UTF-8 text; empty when a character has none (or
// the text is not UTF-8).
std::string MacRomanString(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    std::size_t n = 0;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      n = 4;
    } else {
      return {};
    }
    if (i + n > text.size()) return {};
    for (std::size_t k = 1; k < n; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) return {};
      c = (c << 6) | (cont & 0x3F);
    }
    const std::optional<std::uint8_t> byte = base::UnicodeToMacRoman(c);
    if (!byte) return {};
    out.push_back(static_cast<char>(*byte));
    i += n;
  }
  return out;
}

}  // namespace

_VrTrack* HvConcertDocument::createTrackHandle() { return NewTrackHandle(); }

void HvConcertDocument::deleteTrackHandle(_VrTrack* track) { DisposeTrackHandle(track); }

bool HvConcertDocument::findTrackWithHandle(_VrTrack* track, std::int32_t number) {
  return FindTrackWithIndex(corloDocument(), number, track) != 0;
}

std::string HvConcertDocument::getTrackNameWithHandle(const _VrTrack* track) {
  return korvath::stringWithMacRomanString(GetTrackNameWithHandle(track).c_str());
}

void HvConcertDocument::setTrackNameWithHandle(const _VrTrack* track, const std::string& name) {
  if (getTrackNameWithHandle(track) == name) return;
  const std::string roman = MacRomanString(name);
  if (roman.empty()) return;
  SetTrackNameWithHandle(track, roman.c_str());
  setDirty();
}

std::optional<std::string> HvConcertDocument::getTrackNameWithID(std::int32_t number) {
  _VrTrack* track = NewTrackHandle();
  std::optional<std::string> name;
  if (track != nullptr && FindTrackWithIndex(corloDocument(), number, track) != 0)
    name = getTrackNameWithHandle(track);
  DisposeTrackHandle(track);
  return name;
}

void HvConcertDocument::setTrackNameWithID(std::int32_t number, const std::string& name) {
  _VrTrack* track = NewTrackHandle();
  if (track != nullptr && FindTrackWithIndex(corloDocument(), number, track) != 0)
    setTrackNameWithHandle(track, name);
  DisposeTrackHandle(track);
}

std::int32_t HvConcertDocument::getTrackIDWithHandle(const _VrTrack* track) {
  return GetTrackIDWithHandle(track);
}

std::int32_t HvConcertDocument::getGInstIDWithHandle(const _VrTrack* track) {
  return GetGInstIDWithHandle(track);
}

std::int32_t HvConcertDocument::getGInstIDWithID(std::int32_t number) {
  if (corloDocument() == nullptr) return 0;
  _VrTrack* track = NewTrackHandle();
  std::int32_t id = 0;
  if (track != nullptr && FindTrackWithIndex(corloDocument(), number, track) != 0)
    id = getGInstIDWithHandle(track);
  DisposeTrackHandle(track);
  return id;
}

std::int32_t HvConcertDocument::getTrackIDWithGInstID(std::int32_t instance) {
  for (std::int32_t number = 0;; ++number) {
    const std::int32_t id = getGInstIDWithID(number);
    if (id == instance || id <= 0) return number;
  }
}

std::int32_t HvConcertDocument::getChannelTypeWithHandle(const _VrTrack* track) {
  return GetChannelType(corloDocument(), getGInstIDWithHandle(track));
}

bool HvConcertDocument::isTrackSelectedWithHandle(const _VrTrack* track) {
  return IsTrackSelectedWithHandle(track) != 0;
}

std::int32_t HvConcertDocument::getControllerGroupWithHandle(const _VrTrack* track) {
  return GetControllerGroupWithHandle(track);
}

}  // namespace pdx::models
