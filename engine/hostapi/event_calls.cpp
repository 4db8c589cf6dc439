#include "hostapi/event_calls.h"

#include "hostapi/host_state.h"
#include "song/clock.h"
#include "song/song.h"

namespace pdx {
namespace {

constexpr int kRangeWord = 3;
constexpr int kPlainWord = 1;
constexpr int kRegionWord = 2;

CEv* Ev(const HostEventRef* ref, int word) { return ref != nullptr ? ref->Event(word) : nullptr; }

std::int64_t LengthOf(const CEv* e) { return e[1].ReadPartLength(); }

void StoreLength(CEv* e, std::int64_t length) {
  if (length < 0) length = kFallbackEventLength;
  e[1].StoreLengthField(length);
}

// Asks the engine to redraw the song's windows.
void Refresh(std::int32_t refresh) {
  if (refresh != 0) HostGlobals().RedrawFlag = 1;
}

}  // namespace

std::int32_t EventGetStatus(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRangeWord);
  return e != nullptr ? e->GetStatus() : 0;
}
std::int32_t EventGetStatusKind(const HostEventRef* ref) { return EventGetStatus(ref) & 0xF0; }
std::int32_t EventGetChannel(const HostEventRef* ref) { return EventGetStatus(ref) & 0x0F; }
std::int32_t EventGetDataByte1(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRangeWord);
  return e != nullptr ? e->bytes[11] : 0;
}
std::int32_t EventGetDataByte1Signed(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRangeWord);
  return e != nullptr ? static_cast<std::int8_t>(e->bytes[11]) : 0;
}
std::int32_t EventGetDataByte2(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRangeWord);
  return e != nullptr ? e->bytes[12] : 0;
}
std::int32_t EventGetDataByte2Signed(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRangeWord);
  return e != nullptr ? static_cast<std::int8_t>(e->bytes[12]) : 0;
}

std::int32_t EventGetBytes(const HostEventRef* ref, std::uint8_t* status, std::uint8_t* data1,
                           std::uint8_t* data2) {
  const CEv* e = Ev(ref, kRangeWord);
  if (e == nullptr) return 0;
  if (status != nullptr) *status = e->GetStatus();
  if (data1 != nullptr) *data1 = e->bytes[11];
  if (data2 != nullptr) *data2 = e->bytes[12];
  return e->bytes[12];
}

void EventSetBytes(const HostEventRef* ref, std::int32_t status, std::int32_t data1,
                   std::int32_t value) {
  CEv* e = Ev(ref, kRangeWord);
  if (e == nullptr) return;
  e->SetStatus(static_cast<std::uint8_t>(static_cast<std::int8_t>(status)));
  e->bytes[11] = static_cast<std::uint8_t>(static_cast<std::int8_t>(data1));
  e->SetMB2(static_cast<std::uint32_t>(value) << 24);
}

std::int32_t EventGetExtensionStatus(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRangeWord);
  return e != nullptr ? e[1].GetStatus() : 0;
}

std::int64_t EventGetPosition(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRangeWord);
  return e != nullptr ? static_cast<std::int64_t>(e->GetPosition()) : 0;
}

std::int64_t EventGetEnd(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRangeWord);
  return e != nullptr ? ClockAdd(e->GetPosition(), LengthOf(e)) : 0;
}

std::int32_t EventMatchesKey(const CEv* event, std::int32_t status, std::int32_t data1,
                             std::int32_t data2) {
  if (event == nullptr) return 0;
  return event->GetStatus() == (status & 0xFF) && event->bytes[11] == (data1 & 0xFF) &&
                 event->bytes[12] == (data2 & 0xFF)
             ? 1
             : 0;
}

std::int64_t EventRefGetPosition(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kPlainWord);
  return e != nullptr ? static_cast<std::int64_t>(e->GetPosition()) : 0;
}

std::int64_t EventRefGetLength(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kPlainWord);
  return e != nullptr ? LengthOf(e) : 0;
}

std::int64_t EventGetLengthIfSet(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRegionWord);
  return e != nullptr && e->HasLength() ? e->GetLength() : 0;
}

std::int32_t EventIsFlag1Set(const HostEventRef* ref) {
  const CEv* e = Ev(ref, kRegionWord);
  return e != nullptr && (e->bytes[10] & 0x02) != 0 ? 1 : 0;
}

void EventSetPosition(const HostEventRef* ref, std::int64_t position, std::int32_t refresh) {
  CEv* e = Ev(ref, kPlainWord);
  if (e == nullptr) return;
  e->SetPosition(position);
  Refresh(refresh);
}

void EventMoveBy(const HostEventRef* ref, std::int64_t offset, std::int32_t refresh) {
  CEv* e = Ev(ref, kPlainWord);
  if (e == nullptr) return;
  e->SetPosition(ClockAdd(e->GetPosition(), offset));
  Refresh(refresh);
}

void EventMoveKeepEnd(const HostEventRef* ref, std::int64_t position, std::int32_t) {
  CEv* e = Ev(ref, kPlainWord);
  if (e == nullptr) return;
  const std::int64_t end = ClockAdd(e->GetPosition(), LengthOf(e));
  e->SetPosition(position);
  StoreLength(e, ClockSub(end, e->GetPosition()));
}

void EventSetEnd(const HostEventRef* ref, std::int64_t end, std::int32_t) {
  CEv* e = Ev(ref, kPlainWord);
  if (e == nullptr) return;
  StoreLength(e, ClockSub(end, e->GetPosition()));
}

void EventSetStartAndEnd(const HostEventRef* ref, std::int64_t position, std::int64_t length,
                         std::int32_t) {
  CEv* e = Ev(ref, kPlainWord);
  if (e == nullptr) return;
  e->SetPosition(position);
  StoreLength(e, length);
}

// --- regions and take folders ---

namespace {
constexpr int kRegionSongWord = 1;
constexpr std::uint16_t kFirstKindBits = CSeq::kKindFolder | CSeq::kKindMidiTakeFolder;
constexpr std::uint16_t kSecondKindBits = CSeq::kKindFolder | CSeq::kKindAudioTakeFolder;
CSong* SongOf(const HostEventRef* region) {
  return region != nullptr ? reinterpret_cast<CSong*>(region->words[kRegionSongWord - 1])
                           : nullptr;
}
}  // namespace

std::int64_t RegionGetStartPosition(const HostEventRef* region) {
  const CEv* launch = Ev(region, kRegionWord);
  return launch != nullptr ? static_cast<std::int64_t>(launch->GetPosition()) : 0;
}

std::int64_t RegionGetLength(const HostEventRef* region) {
  const CEv* launch = Ev(region, kRegionWord);
  if (launch == nullptr) return 0;
  CurrentSongScope scope(SongOf(region));
  return launch->GetRegionLength();
}

std::int32_t RegionIsTakeFolder(const HostEventRef* region) {
  const CEv* launch = Ev(region, kRegionWord);
  CSong* song = SongOf(region);
  if (launch == nullptr || song == nullptr) return 0;
  CurrentSongScope scope(song);
  const CSeq* seq = launch->GetLaunchedSeq();
  return seq != nullptr && seq->IsTakeFolder() ? 1 : 0;
}

std::int32_t TakeFolderIsFirstKind(const CSeq* folder) {
  return folder != nullptr && (folder->GetKindFlags() & kFirstKindBits) == kFirstKindBits ? 1 : 0;
}

std::int32_t TakeFolderIsSecondKind(const CSeq* folder) {
  return folder != nullptr && (folder->GetKindFlags() & kSecondKindBits) == kSecondKindBits ? 1
                                                                                             : 0;
}

std::int32_t TakeFolderKind(const CSeq* folder) {
  if (TakeFolderIsSecondKind(folder) != 0) return 2;
  if (TakeFolderIsFirstKind(folder) != 0) return 1;
  return -1;
}

std::int32_t TakeFolderCountTakes(const CSeq* folder) {
  return folder != nullptr ? folder->CountTracks(0) : -1;
}

}  // namespace pdx
