#include "song/track_handle.h"

#include <cstring>

#include "base/endian.h"
#include "base/engine_hooks.h"
#include "song/text_encoding.h"

namespace pdx {

namespace {

// Name field of an environment object: a lead byte at 116, the text behind.
constexpr int kEnvObjectName = 116;
constexpr int kEnvObjectNameSize = 32;
// Text records hold at least this many bytes.
constexpr std::uint32_t kTextRecordMinSize = 98;

CSeq* FolderOf(const _VrTrack& h) {
  return h.song != nullptr ? h.song->GetSeq(h.folder) : nullptr;
}

}  // namespace

CTrackEntry* _VrTrack::Entry() const noexcept {
  CSeq* folder_seq = FolderOf(*this);
  return folder_seq != nullptr ? folder_seq->GetTrackEntry(index) : nullptr;
}

bool _VrTrack::IsFlag2OfNext() const noexcept {
  CSeq* folder_seq = FolderOf(*this);
  if (folder_seq == nullptr || index < -1) return false;
  const CTrackEntry* next = folder_seq->GetTrackEntry(index + 1);
  return next != nullptr && next->IsFlag2();
}

std::int32_t _VrTrack::CountFlag2From() const noexcept {
  CSeq* folder_seq = FolderOf(*this);
  if (folder_seq == nullptr) return 0;
  std::int32_t count = 0;
  const std::int32_t tracks = folder_seq->CountTracks(0);
  for (std::int64_t i = index < 0 ? 0 : index; i < tracks; ++i) {
    if (folder_seq->GetTrackEntry(i)->IsFlag2()) ++count;
  }
  return count;
}

std::int32_t _VrTrack::GetSeqRef() const noexcept {
  const CTrackEntry* entry = Entry();
  if (entry == nullptr) return -1;
  const std::int32_t object = entry->GetEnvObject();
  if (object < 0) return -1;
  CSeq* root = song->GetSeq(song->RootFolderRef());
  const std::uint8_t* used = song->UsedEnd();
  for (CEv* ev = SkipExtParts(GetSeqEvents(root)); !ev->IsEnd() && ev->bytes < used;
       ev = ev->NextMain()) {
    if (ev->IsLaunch() && ev->GetLaunchObject() == object) return ev->GetLaunchSeq();
  }
  return -1;
}

CSeq* _VrTrack::GetSeqRecord() const noexcept {
  if (song == nullptr) return nullptr;
  const std::int32_t ref = GetSeqRef();
  return ref == -1 ? song->SentinelSeq() : song->GetSeq(ref);
}

std::int32_t _VrTrack::GetSeqRefOrDefault() const noexcept {
  const std::int32_t ref = GetSeqRef();
  if (ref == -1 && song != nullptr && song == CurrentSong()) return folder;
  return ref;
}

std::string _VrTrack::GetName() const {
  const CTrackEntry* entry = Entry();
  if (entry == nullptr) return {};
  CurrentSongScope scope(song);
  return GetTrackName(entry);
}

void _VrTrack::GetEvents(SongEventIterator* out, std::int32_t value) const noexcept {
  CSeq* seq = GetSeqRecord();
  out->event = seq != nullptr ? GetSeqEvents(seq) : EmptyEventList();
  out->song = song;
  out->value = value;
}

bool _VrTrack::HasEvents() const noexcept {
  CSeq* seq = GetSeqRecord();
  if (seq == nullptr) return false;
  CEv* end = song->FindEndEvent(GetSeqEvents(seq));
  for (CEv* p = GetSeqEvents(seq); end != nullptr && p < end; ++p) {
    if (!p->IsExt()) return true;
  }
  return false;
}

std::int32_t _VrTrack::SetName(const char* text) const {
  CurrentSongScope scope(song);
  const std::int32_t id = GetOrMakeTrackNameObject(static_cast<std::int32_t>(index + 1), folder);
  if (id >= 1) SetTextRecordText(id, text);
  return id;
}

CEv* _VrTrack::InsertRegion(std::int64_t clock, std::int32_t seq, std::int32_t flags) const {
  CurrentSongScope scope(song);
  return InsertRegionLaunch(folder, clock, seq, static_cast<std::int32_t>(index + 1), flags);
}

void MakeTrackHandle(_VrTrack* out, CSeq* folder, CSong* song, std::int64_t index,
                     std::int32_t mode) {
  out->song = song;
  out->folder = (folder != nullptr && song != nullptr) ? folder->GetSeqRef(*song) : -1;
  if (folder != nullptr && index >= 0 && index < folder->CountTracks(mode)) {
    out->index = index;
    out->mode = mode;
  } else {
    out->index = -1;
    out->mode = 0;
  }
}

void ListTrackHandles(std::vector<_VrTrack>* out, CSeq* folder, CSong* song) {
  if (folder == nullptr) return;
  const std::int32_t ref = song != nullptr ? folder->GetSeqRef(*song) : -1;
  const std::int32_t count = folder->CountTracks(0);
  for (std::int32_t i = 0; i < count; ++i) out->push_back(_VrTrack{song, ref, i, 0});
}

void FirstPlainTakeTrack(TrackIndex* out, CSeq* folder) {
  out->index = -1;
  out->mode = 0;
  if (folder == nullptr || !folder->IsTakeFolder()) return;
  const std::int32_t count = folder->CountTracks(0);
  for (std::int32_t i = 0; i < count; ++i) {
    const CTrackEntry* e = folder->GetTrackEntry(i);
    if ((e->bytes[3] & 0x0A) == 0) {
      out->index = i;
      return;
    }
  }
}

std::string TextRecordText(const std::uint8_t* record) {
  if (record == nullptr) return {};
  const std::uint32_t size = ReadEscapedSize(record, record + 4);
  const std::uint32_t begin = base::LoadBE32(record + 16);
  const std::uint32_t end = base::LoadBE32(record + 20);
  if (size < kTextRecordMinSize || begin > end || end > size) return {};
  return std::string(reinterpret_cast<const char*>(record + begin), end - begin);
}

std::string GetTrackName(const CTrackEntry* entry) {
  CSong* song = CurrentSong();
  if (entry == nullptr || song == nullptr) return {};
  const std::int32_t text_ref = entry->GetNameRef();
  if (text_ref > 0) {
    if (const std::uint8_t* record = song->GetTextRecord(text_ref)) return TextRecordText(record);
  }
  const std::uint8_t* object = EnvObjectBytes(song->GetEnvObject(entry->GetEnvObject()));
  if (object == nullptr) return {};
  const char* name = reinterpret_cast<const char*>(object + kEnvObjectName);
  std::string text(name, ::strnlen(name, kEnvObjectNameSize));
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

}  // namespace pdx
