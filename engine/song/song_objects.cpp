#include "song/song_objects.h"

namespace pdx {

CSongObjects::~CSongObjects() = default;

void CSongObjects::Serialize(const SongObjectsRequest& request) {
  ++serialize_calls_;
  last_request_ = request;
}

std::unique_ptr<CSongObjects> NewSongObjects() {
  return std::make_unique<CSongObjects>();
}

CSongObjects& DefaultSongObjects() {
  static CSongObjects defaults;
  return defaults;
}

}  // namespace pdx
