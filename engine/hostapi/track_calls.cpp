#include "hostapi/track_calls.h"

#include <new>

#include "base/engine_state.h"
#include "environment/env_object.h"
#include "song/sequence.h"
#include "song/song.h"

namespace pdx {
namespace {

// The track count leaves out the entries that continue a group.
constexpr std::int32_t kCountMode = 1;
constexpr std::uint8_t kTrackFlagBit = 0x80;

// Runs fn with a temporary handle filled for the track number, or answers
// `missing` when there is no such track.
template <typename Fn, typename R>
R WithTrack(VRDOCUMENT* handle, std::int32_t number, R missing, Fn fn) {
  _VrTrack track;
  if (FindTrackWithIndex(handle, number, &track) == 0) return missing;
  return fn(track);
}

}  // namespace

_VrTrack* NewTrackHandle() { return new (std::nothrow) _VrTrack(); }

void DisposeTrackHandle(_VrTrack* track) { delete track; }

std::int32_t FindTrackWithIndex(VRDOCUMENT* handle, std::int32_t number, _VrTrack* track) {
  CSongContextGuard guard(handle);
  CSong* song = Engine().CurrentSong;
  if (song == nullptr || number < 0) return 0;
  CSeq* folder = song->GetSeqOrNull(song->RootFolderRef());
  if (folder == nullptr || folder->CountTracks(kCountMode) <= number) return 0;
  _VrTrack found;
  MakeTrackHandle(&found, folder, song, number, kCountMode);
  if (found.index < 0) return 0;
  if (track != nullptr) *track = found;
  return 1;
}

std::int32_t GetGInstIDWithHandle(const _VrTrack* track) {
  if (track == nullptr || track->song == nullptr || track->index < 0) return 0;
  CurrentSongScope scope(track->song);
  const CTrackEntry* entry = track->Entry();
  return entry != nullptr ? entry->GetEnvObject() : 0;
}

std::int32_t GetTrackIDWithHandle(const _VrTrack* track) {
  return track != nullptr ? static_cast<std::int32_t>(track->index & 0xFFFFFFFF) : 0;
}

std::string GetTrackNameWithHandle(const _VrTrack* track) {
  if (track == nullptr || track->song == nullptr || track->index < 0) return {};
  CurrentSongScope scope(track->song);
  return track->GetName();
}

void SetTrackNameWithHandle(const _VrTrack* track, const char* name) {
  if (track == nullptr || track->song == nullptr || track->index < 0 || name == nullptr) return;
  track->SetName(name);
}

std::int32_t IsTrackSelectedWithHandle(const _VrTrack* track) {
  if (track == nullptr || track->song == nullptr) return 0;
  _VrTrack current;
  track->song->CurrentTrackRef(&current);
  return current.folder == track->folder && current.index == track->index ? 1 : 0;
}

std::int32_t GetControllerGroupWithHandle(const _VrTrack* /*track*/) { return -1; }

std::int32_t GetTrackAudioChannelKind(const _VrTrack* track) {
  const std::int32_t id = GetGInstIDWithHandle(track);
  if (id <= 0) return -1;
  CurrentSongScope scope(track->song);
  const CInstCommon* object = track->song->GetEnvObject(id);
  if (object == nullptr || object->Type() != kEnvChannelStrip) return -1;
  // Direct-TDM channels do not exist on this platform.
  return 2;
}

std::int32_t GetTrackSequenceNumber(VRDOCUMENT* handle, std::int32_t number) {
  CSongContextGuard guard(handle);
  return WithTrack(handle, number, -1, [](const _VrTrack& t) { return t.GetSeqRef(); });
}

std::int32_t GetTrackFlag(VRDOCUMENT* handle, std::int32_t number) {
  CSongContextGuard guard(handle);
  return WithTrack(handle, number, 0, [](const _VrTrack& t) {
    const CTrackEntry* e = t.Entry();
    return e != nullptr && (e->bytes[2] & kTrackFlagBit) != 0 ? 1 : 0;
  });
}

void SetTrackFlag(VRDOCUMENT* handle, std::int32_t number, std::int32_t value) {
  CSongContextGuard guard(handle);
  WithTrack(handle, number, 0, [value](const _VrTrack& t) {
    if (CTrackEntry* e = t.Entry()) {
      e->bytes[2] = static_cast<std::uint8_t>(value > 0 ? (e->bytes[2] | kTrackFlagBit)
                                                        : (e->bytes[2] & ~kTrackFlagBit));
    }
    return 0;
  });
}

}  // namespace pdx
