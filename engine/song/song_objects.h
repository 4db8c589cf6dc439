// The song's stored-objects container. It lives beside the song's area
// (the stored pointer field at header byte 170 holds 0) and is owned by the
// song. This is the part the song record needs: creation, the serialisation
// request and destruction; the persistence of the objects themselves
// belongs to the persistence layer, which derives the real container.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace pdx {

// The request handed to the container's serialisation operation: twelve
// 32-bit fields (see CSong::InitSongObjects and CSong::WriteSongObjects).
struct SongObjectsRequest {
  std::array<std::int32_t, 12> fields{};
};

class CSongObjects {
 public:
  // The stored size of the container record.
  static constexpr std::size_t kRecordSize = 32;

  virtual ~CSongObjects();
  // Runs the objects' serialisation for a request; the base keeps no
  // objects and does nothing.
  virtual void Serialize(const SongObjectsRequest& request);

  // Requests seen by the base container (for diagnostics and tests).
  int serialize_calls() const { return serialize_calls_; }
  const SongObjectsRequest& last_request() const { return last_request_; }

 private:
  int serialize_calls_ = 0;
  SongObjectsRequest last_request_;
};

// Makes a new container for a song.
std::unique_ptr<CSongObjects> NewSongObjects();
// The process-wide default container, used for a song that has none.
CSongObjects& DefaultSongObjects();

}  // namespace pdx
