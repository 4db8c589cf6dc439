#include "song/event_range_deletion.h"

#include <algorithm>

#include "base/alerts.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/message_queue.h"
#include "song/event_search.h"
#include "song/song.h"
#include "song/song_engine_state.h"

namespace pdx {

namespace {

// The events of an entry and the offset of a part within them; the walk
// goes by offset because a recursion may move song memory.
struct EntryWalk {
  CSong* song;
  std::int32_t table;
  std::int32_t ref;

  CEv* List() const { return song->GetEntryEvents(table, ref); }
};

void DeleteLaunchedRange(CSong* song, const CEv* launch, std::int64_t start, std::int64_t end,
                         std::int32_t depth, std::int32_t notify) {
  const std::int32_t seq_ref = launch->GetLaunchSeq();
  // The launch's place in song time: its position counted from the song start.
  const std::int64_t offset = ClockSub(launch->GetPosition(), song->SongStart());
  if (!SongEngine().RangeDeletion.FolderMode) {
    DeleteEventsInRange(kTableSequences, seq_ref, ClockSub(start, offset), ClockSub(end, offset),
                        depth + 1, notify);
    return;
  }
  // Folder mode keeps what the region shows: the launched sequence is
  // emptied before the region and from the region's end on. In the
  // sequence's own time the region starts at the song start.
  const std::int64_t length =
      std::max(launch->GetRegionLength(), MakeClock(kMinFolderRegionTicks, 0));
  const std::int64_t region_start = song->SongStart();
  const std::int64_t region_end = ClockAdd(region_start, length);
  const std::int64_t inner_start = std::min<std::int64_t>(ClockSub(start, offset), 0);
  DeleteEventsInRange(kTableSequences, seq_ref, inner_start, region_start, depth + 1, notify);
  DeleteEventsInRange(kTableSequences, seq_ref, region_end, kEndClock, depth + 1, notify);
}

}  // namespace

bool CheckStructureDepth(std::int32_t depth) {
  if (depth <= kMaxStructureDepth) return false;
  DoAlert(1, kTooDeepStructureAlert);
  return true;
}

void DeleteEventsInRange(std::int32_t table, std::int32_t ref, std::int64_t start, std::int64_t end,
                         std::int32_t depth, std::int32_t notify) {
  if (CheckStructureDepth(depth)) return;
  EngineState& e = Engine();
  if (depth == 0) SongEngine().RangeDeletion.DeletionMark = false;
  if (end > kEndClock) end = kEndClock;
  CSong* song = CurrentSong();
  if (song == nullptr || ref < 0) return;
  const EntryWalk walk{song, table, ref};
  CEv* list = walk.List();
  if (list == EmptyEventList()) return;
  std::ptrdiff_t at = SkipExtParts(list) - list;
  while (true) {
    CEv* p = list + at;
    if (p->IsEnd()) break;
    const std::int64_t position = p->GetPosition();
    if (position >= end) break;
    if (table == kTableSignatures || !p->IsLaunch()) {
      // Signature events go by position whatever their status.
      if (position >= start && !p->IsDeleted()) {
        p->MarkDeleted();
        SongEngine().RangeDeletion.DeletionMark = true;
      }
    } else if (p->IsMidiLaunch() && (depth > 0 || p->IsSelected())) {
      // A copy of the parts the recursion reads (position, region length,
      // launched sequence): the launch itself may move meanwhile.
      const CEv parts[3] = {p[0], p[1], p[2]};
      DeleteLaunchedRange(song, parts, start, end, depth, notify);
      list = walk.List();  // the recursion may have moved song memory
      if (list == EmptyEventList()) return;
    }
    at = (list + at)->NextMain() - list;
  }
  if (e.PurgeDeletionsAtOnce) {
    song->PurgeSeqEvents(table, ref, notify != 0);
    ProcessUMessagesIfFull();
  }
}

void DeleteFolderEventsFrom(std::int32_t seq_ref) {
  struct FolderModeScope {
    FolderModeScope() { SongEngine().RangeDeletion.FolderMode = true; }
    ~FolderModeScope() { SongEngine().RangeDeletion.FolderMode = false; }
  } scope;
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  song->SetWord(song_header::kCurrentFolder, static_cast<std::uint32_t>(seq_ref));
  CSeq* seq = song->GetSeqOrNull(seq_ref);
  if (seq != nullptr && !seq->IsFolder()) PrepareFolder(seq_ref, 3);
  const auto folder = static_cast<std::int32_t>(song->Word(song_header::kCurrentFolder));
  DeleteEventsInRange(kTableSequences, folder, 0, kEndClock, 0, 1);
}

}  // namespace pdx
