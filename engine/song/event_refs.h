// Registered event references. Code that keeps a pointer to an event
// across a change of song memory registers the address of its pointer
// variable; the memory primitive moves every registered variable that
// points into the moved stretch. Each holder unregisters when it dies.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "song/clock.h"
#include "song/event.h"

namespace pdx {

class CEvRef {
 public:
  // Appends the variable's address to the registry unless it is there.
  static void Register(CEv** variable);
  // Removes it when present; an absent address is ignored.
  static void Unregister(CEv** variable);
  static bool IsRegistered(CEv* const* variable);
  // Number of registered variables.
  static std::size_t Count();

  explicit CEvRef(CEv** variable) : variable_(variable) { Register(variable_); }
  ~CEvRef() { Unregister(variable_); }
  CEvRef(const CEvRef&) = delete;
  CEvRef& operator=(const CEvRef&) = delete;

 private:
  CEv** variable_;
};

// A list of registered variables, all unregistered (in list order) when
// the list dies.
class CEvRefList {
 public:
  CEvRefList() = default;
  ~CEvRefList();
  CEvRefList(const CEvRefList&) = delete;
  CEvRefList& operator=(const CEvRefList&) = delete;

  void Add(CEv** variable);
  std::size_t size() const { return variables_.size(); }

 private:
  std::vector<CEv**> variables_;
};

// Four words of the owner's data and an event pointer that is registered
// for the life of the record. A copy registers its own pointer.
class CEvRefRecord {
 public:
  CEvRefRecord(std::int32_t w0, std::int32_t w1, std::int32_t w2, std::int32_t w3, CEv* event);
  CEvRefRecord(const CEvRefRecord& source);
  CEvRefRecord& operator=(const CEvRefRecord& source);
  ~CEvRefRecord();

  // Copies the event pointer first (registering the target's own), then
  // the four words. A null target does nothing.
  static void Copy(CEvRefRecord* target, const CEvRefRecord& source);

  std::array<std::int32_t, 4> words{};
  CEv* event = nullptr;
};

// A clock, a value and an event pointer; empty: clock 0x3FFFFFFF:0,
// value 0, pointer null.
struct CEvClockRef {
  std::int64_t clock = kEndClock;
  std::int32_t value = 0;
  CEv* event = nullptr;

  // Clock 0, then Reset with the initialising flag set.
  void Init();
  // Unless initialising, a non-null pointer's address is unregistered;
  // then the slot becomes empty.
  void Reset(bool initialising);
  // Fills the slot and registers its pointer.
  void Set(std::int64_t new_clock, std::int32_t new_value, CEv* new_event);
};

// Empties the registry.
void ClearEventReferences();

}  // namespace pdx
