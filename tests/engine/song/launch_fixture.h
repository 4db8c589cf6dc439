// Folders, regions and message read-back for the search, selection, region
// and range-deletion tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/endian.h"
#include "base/message_queue.h"
#include "engine/song/song_fixture.h"
#include "song/event_search.h"
#include "song/event_selection.h"
#include "song/regions.h"
#include "song/track_list.h"

namespace pdx::testing {

// A MIDI launch of five parts at a tick: the launched sequence, the 1-based
// track field (stored as given) and the region length in ticks.
inline std::vector<CEv> MidiLaunch(std::int32_t tick, std::int32_t seq_ref, std::int16_t track,
                                   std::int32_t length_ticks = 3840, std::int32_t object = -1) {
  std::vector<CEv> parts(5);
  parts[0].InitMidiLaunch();
  parts[0].SetPosition(MakeClock(tick, 0));
  parts[0].SetLaunchSeq(seq_ref);
  base::StoreBES16(parts[1].bytes + 2, track);
  base::StoreBES32(parts[1].bytes + 4, object);
  parts[0].SetLengthClamped(MakeClock(length_ticks, 0));
  return parts;
}

inline std::vector<CEv> AudioLaunch(std::int32_t tick, std::int16_t track,
                                    std::int32_t length_ticks = 3840) {
  std::vector<CEv> parts(5);
  parts[0].InitAudioLaunch();
  parts[0].SetPosition(MakeClock(tick, 0));
  base::StoreBES16(parts[1].bytes + 2, track);
  parts[0].SetLengthClamped(MakeClock(length_ticks, 0));
  return parts;
}

inline std::vector<CEv> Cat(std::initializer_list<std::vector<CEv>> lists) {
  std::vector<CEv> out;
  for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
  return out;
}

// The main events of a list in order (extension parts skipped).
inline std::vector<CEv*> MainEvents(CEv* list) {
  std::vector<CEv*> out;
  for (CEv* p = SkipExtParts(list); !p->IsEnd(); p = p->NextMain()) out.push_back(p);
  return out;
}

// A posted engine message as the tests read it back: code, target, value
// and the two further values (the song word is not compared).
struct PostedMessage {
  std::uint32_t code;
  std::uintptr_t target, value, further1, further2;
};

inline std::vector<PostedMessage> PendingMessages() {
  std::vector<PostedMessage> out;
  ForEachUMessage(*UMessageQueue().UMsgWriteBuffer, [&](const UMESSAGE& m) {
    if (m.size < 28) return;
    out.push_back(PostedMessage{m.code, m.Word(8), m.Word(16), m.Word(20), m.Word(24)});
  });
  return out;
}

inline std::uintptr_t W(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

class LaunchFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    // As in a new song: the song starts ten 4/4 bars after position 0.
    song().SetClock(song_header::kSongStart, kSongStartClock);
  }
  // A folder sequence with `tracks` track entries.
  CSeq* MakeFolder(std::int32_t ref, std::int32_t tracks, std::uint16_t extra_kind = 0) {
    CSeq* seq = MakeSequence(ref);
    seq->SetKindFlags(static_cast<std::uint16_t>(CSeq::kKindFolder | extra_kind));
    for (std::int32_t i = 0; i < tracks; ++i) InsertTrackRecord(ref, i + 1, -1);
    return song().GetSeq(ref);
  }
  CEv* Events(std::int32_t ref) { return GetSeqEvents(song().GetSeq(ref)); }
  std::vector<CEv*> Mains(std::int32_t ref) { return MainEvents(Events(ref)); }
};

}  // namespace pdx::testing
