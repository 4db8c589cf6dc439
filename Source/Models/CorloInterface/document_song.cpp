// The concert document's door to the engine's performance object and
// transport: forwarding methods, and play, stop, panic and timing reset.
#include "CorloInterface/concert_document.h"
#include "foundation/notification_center.h"
#include "hostapi/performance_calls.h"
#include "hostapi/transport_calls.h"

namespace pdx::models {
namespace {

// The engine plays in a cycle this many bars long from the song start.
constexpr std::int64_t kPerformanceBars = 9998;

std::uint32_t High(std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); }
std::uint32_t Low(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

std::int32_t HvConcertDocument::pendraluxObjectGInstID() {
  VRDOCUMENT* h = corloDocument();
  return h != nullptr ? GetPendraluxObjectGInstID(h) : -1;
}

void HvConcertDocument::resetPendraluxObjectWithIndex(std::int32_t index, std::int32_t flags) {
  if (VRDOCUMENT* h = corloDocument()) ResetPendraluxObject(h, index, flags);
}

void HvConcertDocument::activatePendraluxObjectWithIndex(std::int32_t index) {
  if (VRDOCUMENT* h = corloDocument()) ActivatePendraluxObject(h, index);
}

void HvConcertDocument::setPendraluxObjectWithIndex(
    std::int32_t index, std::int32_t partNumber, std::uint64_t refCon, std::int32_t destination,
    std::int32_t depth, std::int32_t inputPort, std::int32_t inputChannel,
    std::int32_t inputFilter, std::int8_t lowestNote, std::int8_t highestNote,
    std::int8_t lowestNoteSmart, std::int8_t highestNoteSmart, std::int8_t lowestVel,
    std::int8_t highestVel, std::int8_t lowestVelSmart, std::int8_t highestVelSmart,
    std::int8_t trp, std::int8_t vel, std::int8_t velocityScaling) {
  VRDOCUMENT* h = corloDocument();
  if (h == nullptr) return;
  SetPendraluxObjectPart(h, index, partNumber, High(refCon), Low(refCon), destination, depth,
                         inputPort, inputChannel, inputFilter, lowestNote, highestNote,
                         lowestNoteSmart, highestNoteSmart, lowestVel, highestVel, lowestVelSmart,
                         highestVelSmart, trp, vel, velocityScaling);
}

void HvConcertDocument::setPendraluxMappingsWithIndex(
    std::int32_t index, std::int32_t mappingNumber, std::uint64_t refCon, std::int32_t outputPart,
    std::int32_t inputPort, std::int32_t inputChannel, std::int32_t MIDIByte0,
    std::int32_t MIDIByte1, std::int32_t outMIDIByte0, std::int32_t outputSlot,
    std::int32_t outputIndex, std::int32_t minimalValue, std::int32_t maximalValue,
    std::int32_t changeMode, std::int32_t flags, std::int32_t currentValue) {
  VRDOCUMENT* h = corloDocument();
  if (h == nullptr) return;
  SetPendraluxMapping(h, index, mappingNumber, High(refCon), Low(refCon), outputPart, inputPort,
                      inputChannel, MIDIByte0, MIDIByte1, outMIDIByte0, outputSlot, outputIndex,
                      minimalValue, maximalValue, changeMode, flags, currentValue);
}

void HvConcertDocument::setPendraluxMappingsExtraWithIndex(
    std::int32_t index, std::int32_t mappingNumber, std::int32_t outPart, std::int32_t inPort,
    std::int32_t outMIDIByte0, std::int32_t outputSlot, std::int32_t outputIndex,
    std::int32_t minimalValue, std::int32_t maximalValue) {
  VRDOCUMENT* h = corloDocument();
  if (h == nullptr) return;
  SetPendraluxMappingExtra(h, index, mappingNumber, outPart, inPort, outMIDIByte0, outputSlot,
                           outputIndex, minimalValue, maximalValue);
}

void HvConcertDocument::setPendraluxExpressionWithIndex(std::int32_t index,
                                                        std::int32_t partNumber,
                                                        std::int32_t inControllerNumber,
                                                        std::int32_t outControllerNumber,
                                                        const std::uint8_t* expressionTable) {
  VRDOCUMENT* h = corloDocument();
  if (h == nullptr) return;
  SetPendraluxExpression(h, index, partNumber, inControllerNumber, outControllerNumber,
                         expressionTable);
}

bool HvConcertDocument::inquireSmartSplitsWithIndex(std::int32_t index,
                                                    _VRSMARTPAIR* outSmartList) {
  VRDOCUMENT* h = corloDocument();
  return h != nullptr && InquireSmartSplits(h, index, outSmartList) == 1;
}

void HvConcertDocument::pendraluxGInstDeleted(std::int32_t index, std::int32_t deletedInstance) {
  if (VRDOCUMENT* h = corloDocument()) PendraluxGInstDeleted(h, index, deletedInstance);
}

bool HvConcertDocument::isPlaying() {
  VRDOCUMENT* h = corloDocument();
  return h != nullptr && IsCommandPlayOn(h) != 0;
}

void HvConcertDocument::panic() {
  VRDOCUMENT* h = corloDocument();
  if (h == nullptr) return;
  const std::int32_t master = getGInstIDWithType(kMasterChannelType, 0);
  const bool wasMuted = isMute(master);
  if (!wasMuted) setMute(master, true);
  SendPanic(h);
  if (!wasMuted) setMute(master, false);
  foundation::NotificationCenter::Default().Post(kPanicNotification, this);
}

void HvConcertDocument::resetTiming() {
  VRDOCUMENT* h = corloDocument();
  if (h == nullptr) return;
  const std::int32_t master = getGInstIDWithType(kMasterChannelType, 0);
  const bool wasMuted = isMute(master);
  if (!wasMuted) setMute(master, true);
  const bool wasPlaying = isPlaying();
  CommandPlay(h);
  CommandStop(h);
  GoToPosition(h, 0);
  HostScheduleRecordStart(0);
  if (wasPlaying) play();
  if (!wasMuted) setMute(master, false);
}

void HvConcertDocument::play() {
  VRDOCUMENT* h = corloDocument();
  if (h == nullptr) return;
  const std::int64_t start = GetSongStartOffset(h);
  const std::int64_t bar = GetOneBarLength();
  const auto end = static_cast<std::int64_t>(static_cast<std::uint64_t>(start) +
                                             static_cast<std::uint64_t>(kPerformanceBars * bar));
  if (end > GetSongEndPosition(h)) SetSongEndPosition(h, end);
  if (IsCycleOn(h) == 0) {
    SetLeftLocator(h, start);
    SetRightLocator(h, end);
    SetCycle(h, 1);
  }
  CommandPlay(h);
}

void HvConcertDocument::stop() {
  VRDOCUMENT* h = corloDocument();
  if (h == nullptr) return;
  CommandStop(h);
  GoToPosition(h, 0);
  HostScheduleRecordStart(0);
}

void HvConcertDocument::playstop() {
  if (isPlaying()) {
    stop();
  } else {
    play();
  }
}

}  // namespace pdx::models
