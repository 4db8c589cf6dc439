// The per-type event handlers of environment objects and the cable
// forwarding that hands an event from one object to the next.
//
// The handler table has 32 entries indexed by an object's type & 31. The
// program's table holds the environment's own handler (Router) and the
// no-op handler elsewhere; each engine state takes a copy, into which the
// real-time engine puts the handlers of the types it owns when its state
// is made (the Physical Input and the performance object among them), and
// which the MIDI set-up changes for types 1 and 2.
//
// Every dispatch through the table and every cable step spends one of the
// event's dispatch budget (400 for each input or played event); at 0 the
// rest of its fan-out is dropped, which ends cable loops.
//
// ForwardEventToCables, MacroOutletForward and RouterProcessEvent run on the
// thread that runs the event processing (the sequencer): they allocate
// nothing, take no lock and only read the song.
#pragma once

#include <array>
#include <cstdint>

namespace pdx {

struct CEv;
struct CInstCommon;

using ObjectEventHandler = void (*)(CEv* event, CInstCommon* object);
inline constexpr int kObjectHandlerCount = 32;
using ObjectHandlerTable = std::array<ObjectEventHandler, kObjectHandlerCount>;

// The handler that does nothing (entries 30, 31 and the silent types).
void NoOpProcessEvent(CEv* event, CInstCommon* object);

// The program's table (read-only after start-up).
ObjectHandlerTable& ProgramObjectHandlers();

// The engine's handler table (a copy of the program's one).
ObjectHandlerTable& ObjectHandlers();
// The handler of an object's type (its type & 31).
ObjectEventHandler ObjectHandlerFor(const CInstCommon* object);

// The cable-forwarding callback: (event, object, outlet or -1 for all, mode).
using CableForwardFn = std::int32_t (*)(CEv* event, CInstCommon* object, std::int32_t outlet,
                                        std::int32_t mode);

// A level of macro nesting: the callback and frame of the enclosing level,
// the macro whose elements run inside.
struct MacroFrame {
  CableForwardFn saved_callback = nullptr;
  CInstCommon* macro = nullptr;
  MacroFrame* link = nullptr;
};

// Passes an event along an object's cables: every cable (outlet -1) or one
// outlet; mode 1 falls back to the first cable when the outlet does not
// exist. 1 when passed on (or dropped because the budget ran out), 0 when
// there was no cable to pass it to.
std::int32_t ForwardEventToCables(CEv* event, CInstCommon* object, std::int32_t outlet,
                                  std::int32_t mode);
// The callback inside a macro: the macro's own outlet continues with the
// enclosing level's callback; elements forward along their cables.
std::int32_t MacroOutletForward(CEv* event, CInstCommon* object, std::int32_t outlet,
                                std::int32_t mode);
// The handler of type 26: an ordinary router passes the event on to all
// its cables; a macro's outlet router continues from its macro's cables.
void RouterProcessEvent(CEv* event, CInstCommon* object);

// Runs a macro's inside with the macro outlet callback installed (the
// macro and alias handlers use it around passing an event to elements).
class MacroFrameScope {
 public:
  explicit MacroFrameScope(CInstCommon* macro) noexcept;
  ~MacroFrameScope();
  MacroFrameScope(const MacroFrameScope&) = delete;
  MacroFrameScope& operator=(const MacroFrameScope&) = delete;

 private:
  MacroFrame frame_;
};

// The engine's current cable-forwarding callback with outlet -1, mode 0.
std::int32_t SendToCables(CEv* event, CInstCommon* object);
inline std::int32_t SendEventThroughCables(CEv* event, CInstCommon* object) {
  return SendToCables(event, object);
}

// The environment object of a reference in the active song (entry 0 for a
// bad reference; null without an active song).
CInstCommon* ActiveSongEnvObject(std::int32_t reference) noexcept;
// Whether an address lies inside the active song's used area with room for
// an object header.
bool IsActiveSongObjectAddress(const std::uint8_t* address) noexcept;

}  // namespace pdx
