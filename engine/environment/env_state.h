// The process-wide words of the environment: the object type table, the
// creation and naming globals, the cable globals, the event-forwarding
// globals, the MIDI input ring with its parser, and the engine's MIDI client
// with its source and destination tables. They live in the engine state
// (Engine().Environment), so every test starts from a fresh environment.
//
// Threads: the creation, naming, cable and MIDI-table words are the main
// thread's. The event-forwarding words belong to the thread that runs the
// event processing (the sequencer). The parser belongs to the MIDI delivery
// thread; the ring is shared by the rules of midi_input_ring.h.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "environment/env_object.h"
#include "environment/event_handlers.h"
#include "environment/midi_input_ring.h"
#include "song/event.h"

namespace pdx {

// --- links to the real-time engine ---
// The sequencer services the environment calls (the MIDI input wakes the
// sequencer, the MIDI client installs its timer tasks). The real-time
// engine fills them when its state is made; until then they do nothing.
// The MIDI delivery thread reads them, hence atomic.
struct SequencerLinks {
  std::atomic<void (*)()> wake_sequencer{nullptr};
  std::atomic<void (*)()> install_timer_tasks{nullptr};
  std::atomic<void (*)()> remove_timer_tasks{nullptr};
  // The time stamp of an input event arriving now (false: the sequencer
  // has no song). Real-time safe: the MIDI delivery thread calls it.
  std::atomic<bool (*)(std::int64_t* stamp)> input_time_stamp{nullptr};
  // A MIDI timing clock byte arrived (the clock tracker). MIDI thread.
  std::atomic<void (*)()> midi_clock_tick{nullptr};
};

// --- the window the environment works in ---
// What the environment's operations read of the current editor window and
// of the mouse. The window toolkit fills it; without one there is no
// current window and the operations act as specified for that case.
struct EnvWindowView {
  void* record = nullptr;  // the window record messages go to
  std::int16_t kind = 0;   // 0x1010: environment window
  std::int16_t displayed_sequence = -4;
  bool shows_folder = false;
  std::int16_t layer = 0;     // the environment window's layer
  std::int32_t x_offset = 0;  // scroll offsets
  std::int32_t y_offset = 0;
  std::uint8_t protect_flags = 0;         // 0x02: objects and cables protected
  std::uint8_t cable_flags = 0;           // 0x01: cables hidden
  std::uint8_t tool = 0;                  // 3: eraser
  std::uint16_t second_view_options = 0;  // bit 6: cables without colour
};
inline constexpr std::int16_t kEnvironmentWindowKind = 0x1010;

// The mouse and drawing services the cable editing needs (the window
// toolkit provides them; tests script them).
struct EnvInteraction {
  // Modifier state: extend (shift) and option held.
  bool extend_modifier = false;
  bool option_modifier = false;
  // installed by the engine window toolkit
  // Whether the press becomes a drag (false: a click).
  std::function<bool()> mouse_dragged;
  // Waits for the mouse button's release.
  std::function<void()> wait_mouse_up;
  // Runs a cable's rubber-band drag; returns the reference of the object
  // under the mouse at the release (-1: none).
  std::function<std::int32_t(CInstCommon* source, std::uint8_t* cable)> drag_cable;
  // Shows the object menu at a cable; its choice goes to the callback.
  std::function<void(CInstCommon* source, std::uint8_t* cable)> show_object_menu;
  // Strokes a cable's polyline (window coordinates) in a colour of the
  // environment colour table (-1: the default cable colour) and a width.
  std::function<void(const std::int32_t* xy, int points, int colour, int width)> stroke_cable;
  // Drawing in the monochrome mode.
  bool monochrome = false;
  // Redraws an object / the current window / refreshes the inspector.
  std::function<void(CInstCommon* object)> redraw_object;
  std::function<void()> redraw_window;
  std::function<void()> refresh_inspector;
  // Shows and selects an object (scrolling to it); a beep.
  std::function<void(CInstCommon* object)> show_object;
  std::function<void()> beep;
  // installed by the undo system
  // Names the undo step being recorded with the localised text of a key
  // ("Clear Cables", ...), and runs an environment job by number.
  std::function<void(const char* key)> set_undo_title;
  // installed by the environment and audio configuration
  std::function<void(std::int32_t job)> run_job;
  // The current mouse point in window coordinates.
  std::int32_t mouse_x = 0;
  std::int32_t mouse_y = 0;
};

// Callback of ForEachEnvObject.
using EnvObjectCallback = std::int32_t (*)(CInstCommon* object, void* context);

// The MIDI input parser (written by the MIDI delivery thread only, except
// the port word, which the preferences also set).
struct MidiInputParser {
  std::int32_t count = 0;              // next byte of the message buffer; 0: no running status
  std::int32_t expected = 0;           // data bytes that complete a message
  std::atomic<std::uint16_t> port{0};  // set by the read procedure or by 0xF5
  bool port_select = false;
  std::array<std::uint8_t, 49> buffer{};  // status and up to 48 data bytes
  // The system-exclusive message being built, stored whole when it ends.
  bool sysex_open = false;
  bool sysex_cut = false;
  std::int32_t sysex_parts = 0;
  std::int32_t sysex_byte = 0;  // next byte inside the current part
  std::array<CEv, kMidiMaxEventParts> sysex{};
  // Notes held at the input: a count (never below 0) and per note number
  // the channels (bit c) whose note-on is held.
  std::int32_t held_count = 0;
  std::array<std::uint16_t, 128> held_channels{};
  // The engine option that drops universal real-time system exclusive
  // (first data byte 0x7F) at the input.
  std::atomic<bool> filter_universal_realtime{true};
};

// One entry of the MIDI source or destination table.
struct MidiPortEntry {
  std::uint32_t endpoint = 0;
  std::int32_t unique_id = 0;
  std::string name;
  std::string model;
  std::string manufacturer;
  std::string display_name;
  std::uint32_t flags = 0;
};
inline constexpr int kMidiPortTableSize = 256;

struct MidiClientState {
  std::uint16_t state_word = 0;  // 0 off, 16 client running, 4 input without client
  std::uint32_t client = 0;
  std::uint32_t input_port = 0;
  std::uint32_t output_port = 0;
  // Read by the notification thread, hence atomic.
  std::atomic<std::int32_t> busy{0};
  std::atomic<std::int8_t> status{0};  // 1 to 4, reported at idle
  std::atomic<std::int32_t> source_count{0};
  std::atomic<std::int32_t> destination_count{0};
  std::atomic<std::int32_t> usable_destination_count{0};
  std::int32_t listed_source_count = 0;
  std::int32_t listed_destination_count = 0;
  std::int32_t caps_lock_source = -1;
  std::array<MidiPortEntry, kMidiPortTableSize> sources;
  std::array<MidiPortEntry, kMidiPortTableSize> destinations;
  // A set-up change waits for the main thread (only one at a time).
  std::atomic<bool> setup_change_pending{false};
  // The engine's name text given at engine start (the client's name).
  std::string engine_name = "Pendralux";
};

struct EnvironmentState {
  EnvironmentState();
  ~EnvironmentState();
  EnvironmentState(const EnvironmentState&) = delete;
  EnvironmentState& operator=(const EnvironmentState&) = delete;

  // --- object types and creation (main thread) ---
  std::array<EnvObjectDescriptor, kEnvTypeCount> Types;
  std::int16_t DefaultLayer = 6;
  std::array<std::int16_t, 4> CreationPosition{-32123, 0, 0, 0};
  std::int16_t LastReplacedSlot = -1;
  std::uint8_t FaderStyleNext = 0;
  std::uint8_t EnvironmentChanged = 0;
  std::int16_t OutOfMemoryMark = 0;
  bool KeepDestination = false;
  bool QuietCreation = false;
  bool ObjectPlaced = false;
  bool NoEditor = false;
  bool MarkedOnlyList = false;
  bool WindowListOption = false;
  std::int32_t IterationCacheRef = -1;
  CInstCommon* IterationCacheObject = nullptr;
  CInstCommon* LastNamedObject = nullptr;
  std::array<std::array<char, 36>, 2> NameBuffers{};
  int NameBufferNext = 0;
  // Results of SortGruppe.
  std::int32_t SortHead = -1;
  std::int32_t SortTail = -1;
  std::int32_t SortCount = 0;
  // ForEachEnvObject's callback, context and running sum.
  EnvObjectCallback EachCallback = nullptr;
  void* EachContext = nullptr;
  std::int32_t EachSum = 0;
  // Type initialisers of kinds whose set-up other parts of the engine own
  // (keyboard, arpeggiator, voice limiter, chord memorizer, transformer,
  // channel strip, multi instrument); null: nothing more to write.
  std::array<std::function<std::int32_t(CInstCommon*)>, kEnvTypeCount> TypeInitialisers;
  // installed by the environment and audio configuration
  // The reference remap of the environment's object jobs (null: no remap).
  std::function<std::int32_t(std::int32_t reference, bool* found)> RemapReference;
  // Services of other parts of the engine used by the "new object"
  // commands: a channel strip's set-up, the key-map editor, and the audio
  // configuration's object of an audio kind on the current driver (-1).
  std::function<void(std::int32_t reference)> ChannelStripSetUp;
  // installed by the engine window toolkit
  std::function<void(std::int32_t reference)> OpenKeyMapEditor;
  // installed by the environment and audio configuration
  std::function<std::int32_t(std::int32_t kind)> FindAudioObjectOfKind;

  // --- the window and the mouse (filled by the window toolkit) ---
  EnvWindowView* CurrentWindow = nullptr;
  EnvInteraction Interaction;

  // --- cables (main thread) ---
  CInstCommon* FoundObject = nullptr;
  std::uint8_t* FoundCable = nullptr;
  std::int16_t HitPriority = 30000;
  std::int16_t HitDistance = 0;
  std::array<std::int32_t, 4> FoundBounds{};
  bool CablesChanged = false;
  std::int32_t PortCheckObject = -1;
  std::uint8_t PortCheckSavedPort = 0;
  std::int32_t RefusedOutletClicks = 0;
  std::int32_t CableDrawOptions = 3;

  // --- event forwarding (the event-processing thread) ---
  ObjectHandlerTable Handlers{};
  std::int16_t DispatchBudget = 400;
  std::int32_t SourceReference = 0;
  CableForwardFn CableForward = nullptr;
  MacroFrame* CurrentMacroFrame = nullptr;

  // --- MIDI input ---
  std::unique_ptr<MidiInputRing> Ring;
  MidiInjectionQueue Injected;
  MidiEchoQueue Echo;
  MidiInputParser Parser;
  // The notes held at the input over all channels (never below 0), read by
  // the recording code.
  std::atomic<std::int16_t> HeldNoteCount{0};
  // The MIDI engine's situation byte (5: a very long system exclusive).
  std::atomic<std::int32_t> MidiSituation{0};
  // Reader A's copy of the event it returned, and the port it published.
  std::array<CEv, kMidiMaxEventParts + 1> QueueEvent{};
  std::uint16_t CurrentEventPort = 0;
  // Reader B's copy of the event it returned.
  std::array<CEv, kMidiMaxEventParts + 1> SkipEvent{};
  // The echo queue reader's copy of the event it returned.
  std::array<CEv, 2> EchoEvent{};
  // Slots the sequencer's drain lost to a lapping writer (not yet logged).
  std::atomic<std::uint64_t> SequencerLostSlots{0};
  // Set: the Physical Input handler stores nothing.
  std::uint8_t InputDisable = 0;

  // --- the engine's MIDI client ---
  MidiClientState Midi;
  SequencerLinks Links;

  // --- engine message posting (main thread) ---
  // The last preliminary message posted while the mouse is tracked.
  struct DeferredMessage {
    bool used = false;
    std::uint32_t code = 0;
    std::int16_t sub_code = 0;
    std::uintptr_t target = 0;
    std::uintptr_t song = 0;
    std::int32_t value = 0;
    std::uintptr_t further[3] = {0, 0, 0};
  };
  DeferredMessage DeferredSlot;
  // Value and further value 1 of the last message of code 280.
  std::int32_t Last280Value = 0;
  std::uintptr_t Last280Further = 0;
  // The pending edit of one song object (-1: none) and its table kind.
  std::int32_t PendingObjectRef = -1;
  std::int16_t PendingObjectKind = 0;
  bool ObjectDisplayChanged = false;
  bool EditNotification = true;
  bool LoopUpdateSuppressed = false;
  std::int32_t SortStateWord = 0;
  // installed by event and score editing
  // Sorts an object's events (the event editing's sort); returns the new
  // sort state. Null: nothing to sort.
  std::function<std::int32_t(std::uint8_t* block, std::int32_t state)> SortObjectEvents;
};

// The environment's state (made on first use, on the main thread).
EnvironmentState& Env();

// The current window when it is an environment window; null otherwise.
EnvWindowView* EnvironmentWindow();
// Whether an object shows in a layer: layer 0 shows all objects, and
// objects of layer 1 show in every layer.
inline bool ShownInLayer(const CInstCommon* o, std::int16_t layer) {
  return layer == 0 || o->Layer() == layer || o->Layer() == 1;
}

}  // namespace pdx
