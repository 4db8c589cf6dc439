#include "song/song_objects.h"

#include "base/system_log.h"
#include "song/song.h"

namespace pdx {

CSongObjects::~CSongObjects() = default;

void CSongObjects::Serialize(CPersistStream& stream) {
  if (stream.mode() != ePS_Measure) {
    ++serialize_calls_;
    last_mode_ = stream.mode();
    last_native_ = stream.native();
  }
  BindSongObjectBlock(this, kConfigRef, kBlockHeaderSize, stream);
  BeginPersistObject(this, kPersistClassSongObjects, stream, kVersion);
  const PersistRecord* top = TopPersistRecord();
  if (top != nullptr && top->classID == kPersistClassSongObjects && top->storedVersion > 1) {
    tuning_.Serialize(stream);
    EndPersistObject(this, kPersistClassSongObjects, stream);
    return;
  }
  // The record stays open; the next binding empties the stack.
  base::SystemLog(top != nullptr && top->classID != kPersistClassSongObjects
                      ? kSongObjectsClassLog
                      : kSongObjectsVersionLog);
}

std::unique_ptr<CSongObjects> NewSongObjects() {
  return std::make_unique<CSongObjects>();
}

CSongObjects& DefaultSongObjects() {
  static CSongObjects defaults;
  return defaults;
}

void CSong::InitSongObjects(std::int32_t native) {
  CSongObjects& container = song_objects_ ? *song_objects_ : DefaultSongObjects();
  CPersistStream stream(ePS_Read, native != 0, this);
  container.Serialize(stream);
}

void CSong::WriteSongObjects() {
  CSongObjects& container = song_objects_ ? *song_objects_ : DefaultSongObjects();
  CPersistStream stream(ePS_Write, true, this);
  container.Serialize(stream);
}

void WriteSongObjects(CSong* song) {
  if (song != nullptr) {
    song->WriteSongObjects();
    return;
  }
  // Without a song the default container is written into the current song.
  CPersistStream stream(ePS_Write, true, CurrentSong());
  DefaultSongObjects().Serialize(stream);
}

}  // namespace pdx
