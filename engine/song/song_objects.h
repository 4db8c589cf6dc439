// The song's stored objects: a small tree of persistent objects (today the
// song's tuning) written into the song as the block at reference 224 of its
// table of numbered configuration objects, behind the 16-byte block header.
// The block's data is the container's persistence header (class 10000,
// version 2) followed by the tuning object. The container lives beside the
// song's area (the stored pointer field at header byte 170 holds 0) and is
// owned by the song.
#pragma once

#include <cstdint>
#include <memory>

#include "song/persist_stream.h"
#include "song/tuning.h"

namespace pdx {

class CSong;

class CSongObjects : public CPersistentObject {
 public:
  static constexpr std::int16_t kVersion = 2;
  // Where the container is stored in the song.
  static constexpr std::int32_t kConfigRef = 224;
  static constexpr std::int32_t kBlockHeaderSize = 16;
  // The stored size of the container record.
  static constexpr std::size_t kRecordSize = 32;

  CSongObjects() = default;
  ~CSongObjects() override;
  // Reads, writes or measures the container and its objects.
  void Serialize(CPersistStream& stream) override;

  CTuning& Tuning() { return tuning_; }
  const CTuning& Tuning() const { return tuning_; }

  // Runs of the serialisation (for diagnostics): how many, and the mode
  // and native flag of the last one.
  int serialize_calls() const { return serialize_calls_; }
  PersistMode last_mode() const { return last_mode_; }
  bool last_native() const { return last_native_; }

 private:
  CTuning tuning_;
  int serialize_calls_ = 0;
  PersistMode last_mode_ = ePS_Measure;
  bool last_native_ = true;
};

// Makes a new container for a song.
std::unique_ptr<CSongObjects> NewSongObjects();
// The process-wide default container, used for a song that has none.
CSongObjects& DefaultSongObjects();

// The log lines of a stored container that is not read.
inline constexpr const char* kSongObjectsClassLog =
    "SongObjects ClassID not recognized (either made by old beta version or endianness "
    "conversion did not work). Please take a look at your Tuning Project Settings - they have "
    "default values now";
inline constexpr const char* kSongObjectsVersionLog =
    "SongObjects VersionID not recognized (either made by old beta version or endianness "
    "conversion did not work). Please take a look at your Tuning Project Settings - they have "
    "default values now";

}  // namespace pdx
