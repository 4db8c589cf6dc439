#include "song/event_refs.h"

#include <algorithm>

#include "base/engine_state.h"

namespace pdx {

void CEvRef::Register(CEv** variable) {
  auto& registry = Engine().EventReferences;
  if (std::find(registry.begin(), registry.end(), variable) == registry.end())
    registry.push_back(variable);
}

void CEvRef::Unregister(CEv** variable) {
  auto& registry = Engine().EventReferences;
  const auto it = std::find(registry.begin(), registry.end(), variable);
  if (it != registry.end()) registry.erase(it);
}

bool CEvRef::IsRegistered(CEv* const* variable) {
  const auto& registry = Engine().EventReferences;
  return std::find(registry.begin(), registry.end(), variable) != registry.end();
}

std::size_t CEvRef::Count() {
  return Engine().EventReferences.size();
}

void ClearEventReferences() {
  Engine().EventReferences.clear();
}

CEvRefList::~CEvRefList() {
  for (CEv** variable : variables_) CEvRef::Unregister(variable);
}

void CEvRefList::Add(CEv** variable) {
  variables_.push_back(variable);
  CEvRef::Register(variable);
}

CEvRefRecord::CEvRefRecord(std::int32_t w0, std::int32_t w1, std::int32_t w2, std::int32_t w3,
                           CEv* ev)
    : words{w0, w1, w2, w3}, event(ev) {
  CEvRef::Register(&event);
}

CEvRefRecord::CEvRefRecord(const CEvRefRecord& source) : event(source.event) {
  CEvRef::Register(&event);
  words = source.words;
}

CEvRefRecord& CEvRefRecord::operator=(const CEvRefRecord& source) {
  Copy(this, source);
  return *this;
}

CEvRefRecord::~CEvRefRecord() {
  CEvRef::Unregister(&event);
}

void CEvRefRecord::Copy(CEvRefRecord* target, const CEvRefRecord& source) {
  if (target == nullptr) return;
  target->event = source.event;
  CEvRef::Register(&target->event);
  target->words = source.words;
}

void CEvClockRef::Init() {
  clock = 0;
  Reset(true);
}

void CEvClockRef::Reset(bool initialising) {
  if (!initialising && event != nullptr) CEvRef::Unregister(&event);
  clock = kEndClock;
  value = 0;
  event = nullptr;
}

void CEvClockRef::Set(std::int64_t new_clock, std::int32_t new_value, CEv* new_event) {
  clock = new_clock;
  value = new_value;
  event = new_event;
  CEvRef::Register(&event);
}

}  // namespace pdx
