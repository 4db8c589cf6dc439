// The concert document's door to the plug-in calls: channels by instance
// identifier, slots by number, records passed through.
#include "CorloInterface/concert_document.h"
#include "hostapi/plugin_calls.h"

namespace pdx::models {

bool HvConcertDocument::getCurPlugInInfo(std::int32_t instance, std::int32_t slot,
                                         _VRPlugInInfo* info) {
  return GetCurPlugInInfo(corloDocument(), instance, slot, info) == kHostOK;
}

bool HvConcertDocument::getPlugInInfo(std::int32_t instance, std::int32_t slot,
                                      std::int32_t index, _VRPlugInInfo* info) {
  return GetPlugInInfo(corloDocument(), instance, slot, index, info) == kHostOK;
}

bool HvConcertDocument::setPlugInWithIndex(std::int32_t instance, std::int32_t slot,
                                           std::int32_t index, const _VRPlugInInfo* info) {
  return SetPlugInWithIndex(corloDocument(), instance, slot, index, info, 1) == kHostOK;
}

bool HvConcertDocument::movePlugInWithIndex(std::int32_t source, std::int32_t sourceSlot,
                                            std::int32_t target, std::int32_t targetSlot,
                                            bool insert) {
  return MovePlugInWithIndex(corloDocument(), source, sourceSlot, target, targetSlot,
                             insert ? 1 : 0) == kHostOK;
}

bool HvConcertDocument::copyPlugInWithIndex(std::int32_t source, std::int32_t sourceSlot,
                                            std::int32_t target, std::int32_t targetSlot,
                                            bool insert) {
  return CopyPlugInWithIndex(corloDocument(), source, sourceSlot, target, targetSlot,
                             insert ? 1 : 0) == kHostOK;
}

std::int32_t HvConcertDocument::getNumSlots(std::int32_t instance) {
  return GetNumSlots(corloDocument(), instance);
}

std::int32_t HvConcertDocument::getNumPlugIns(std::int32_t instance, std::int32_t kind) {
  return GetNumPlugIns(corloDocument(), instance, kind);
}

bool HvConcertDocument::getPlugInParameter(std::int32_t instance, std::int32_t slot,
                                           std::int32_t parameter, _VRPluginParameter* record) {
  return GetPlugInParameter(corloDocument(), instance, slot, parameter, record) == kHostOK;
}

bool HvConcertDocument::setPlugInParameter(std::int32_t instance, std::int32_t slot,
                                           std::int32_t parameter, _VRPluginParameter* record) {
  return SetPlugInParameter(corloDocument(), instance, slot, parameter, record) == kHostOK;
}

bool HvConcertDocument::togglePlugIn(std::int32_t instance, std::int32_t slot) {
  return TogglePlugIn(corloDocument(), instance, slot) == kHostOK;
}

bool HvConcertDocument::openPlugIn(std::int32_t instance, std::int32_t slot) {
  return OpenPlugIn(corloDocument(), instance, slot) == kHostOK;
}

bool HvConcertDocument::closePlugIn(std::int32_t instance, std::int32_t slot) {
  return ClosePlugIn(corloDocument(), instance, slot) == kHostOK;
}

}  // namespace pdx::models
