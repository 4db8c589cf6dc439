// Event processing in the environment: an event travels by being handed to
// one object at a time through the handler of the object's type. This
// file holds the dispatch with its budget, the shared pass-on with the busy
// mark, the port sends, the routing of incoming MIDI, controller learning
// and the handlers of the simple types (Monitor, Channel Splitter, GM Mixer,
// MIDI Click, Ornament).
//
// Everything here runs on the thread that runs the event processing (the
// sequencer, or a thread that has waited for it): no allocation, no lock;
// events are changed in place and restored, never copied to the heap.
#pragma once

#include <cstdint>

namespace pdx {

struct CEv;
struct CInstCommon;

// Counts down the dispatch budget and hands the event to the handler of
// the object's type while the budget is at least 1.
void DispatchEventToObject(CEv* event, CInstCommon* object);
// The common ending of most handlers: unless the object is busy, marks it
// busy, passes the event along its cables and clears the mark.
void PassOnEvent(CEv* event, CInstCommon* object);
void SendEventToPort(CEv* event, std::uint8_t port);
void SendEventToPortDirect(CEv* event, std::uint8_t port);
// Hands an incoming event to the object that receives it (the song's
// Physical Input): by the outlet of the port it came from.
void RouteInputEvent(CEv* event, CInstCommon* object);
// 1 when controller learning takes the event for the object.
std::int32_t CaptureLearnEvent(CInstCommon* object, CEv* event);

void MonitorProcessEvent(CEv* event, CInstCommon* object);
void ChannelSplitterProcessEvent(CEv* event, CInstCommon* object);
void GMMixerProcessEvent(CEv* event, CInstCommon* object);

// The record used to reach an output port by number.
CInstCommon* PortObject();

// Puts the handlers of the types the real-time engine owns into the
// engine's handler table (done when the sequencer state is made).
void InstallRealtimeObjectHandlers();

}  // namespace pdx
