// The handle of an audio track that AddChannel gives out: it owns the
// track's stream until the driver lists it, and turns volume and pan into
// the stream's gain pair.
#pragma once

#include <cstdint>

#include "environment/driver_records.h"

namespace pdx {

class CAudioDriver;
class MDStream;

class AudioTrackHandle : public AudioTrackObject {
 public:
  AudioTrackHandle(CAudioDriver* driver, std::int32_t index);
  ~AudioTrackHandle() override;
  AudioTrackHandle(const AudioTrackHandle&) = delete;
  AudioTrackHandle& operator=(const AudioTrackHandle&) = delete;

  std::int32_t InitRegionKey(EngineChannel*) override { return 0; }
  std::int32_t InitRecordKey(EngineChannel*) override { return 0; }
  // volume v: the stream's gain pair becomes (v x left + 0.5, v x right + 0.5).
  std::int32_t SetVolume(std::int32_t volume, std::uint32_t fine) override;
  // pan 0 to 127 (64 centre); mode 0 balance, 1 and 2 power laws.
  std::int32_t SetPan(std::int32_t pan, std::int32_t mode) override;
  // Sets the stream's format mode and recomputes the gains.
  std::int32_t SetInputFormat(std::int32_t mode) override;

  MDStream* stream() const { return stream_; }
  float left_gain() const { return left_; }
  float right_gain() const { return right_; }
  bool owns_stream = true;

 private:
  CAudioDriver* driver_;
  MDStream* stream_;
  float left_ = 1.0f;
  float right_ = 1.0f;
  std::int32_t pan_mode_ = 0;
  std::int32_t volume_ = 0;
  std::int32_t pan_ = -1;
};

}  // namespace pdx
