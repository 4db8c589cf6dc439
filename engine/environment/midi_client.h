// The engine's MIDI client: one client with the input port "Corlo Input
// port" and the output port "Corlo Output port", the tables of MIDI sources
// and destinations that the engine addresses by 1-based port number, the
// read procedure that hands every received byte with its source's port
// number to the MIDI input parser, set-up changes, the check for outdated
// drivers of the Tallisk interfaces, and the port-name lists a song keeps
// so that its Physical Input cables survive a change of devices.
//
// Threads: the read procedure runs on the MIDI delivery thread and only
// feeds the parser. The notification procedure runs on the MIDI
// notification thread and only posts a deferred call; everything that
// changes tables, songs or cables runs on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "midi/compat/midi_services.h"

namespace pdx {

inline constexpr const char* kMidiInputPortName = "Corlo Input port";
inline constexpr const char* kMidiOutputPortName = "Corlo Output port";
inline constexpr const char* kCheckingMidiDriversText = "Checking MIDI Drivers";
inline constexpr const char* kOldDriverLine1 =
    "You have an old Vorfex USB MIDI Driver version installed.";
inline constexpr const char* kOldDriverLine2 =
    "This can cause unreliable MIDI communication and crashes. Please install version 1.5 or "
    "higher. You can find the current version on";

// MIDI state words.
inline constexpr std::uint16_t kMidiStateOff = 0;
inline constexpr std::uint16_t kMidiStateInputOnly = 4;
inline constexpr std::uint16_t kMidiStateClient = 16;
// Status bytes reported at idle.
inline constexpr std::int8_t kMidiStatusSourceName = 1;
inline constexpr std::int8_t kMidiStatusDestinationName = 2;
inline constexpr std::int8_t kMidiStatusNoDestination = 3;
inline constexpr std::int8_t kMidiStatusNoClient = 4;
// Destination flags.
inline constexpr std::uint32_t kMidiDestTallisk = 0x1;
inline constexpr std::uint32_t kMidiDestTalliskAll = 0x2;
inline constexpr std::uint32_t kMidiDestTalliskPort1 = 0x4;
inline constexpr std::uint32_t kMidiDestInterApplication = 0x100;
// Configuration-table offsets of a song's port-name lists.
inline constexpr std::int32_t kSongSourceListRef = 232;
inline constexpr std::int32_t kSongDestinationListRef = 236;
inline constexpr int kPortNameEntrySize = 100;

// Settings of the driver checks (the identifiers compared against and the
// address in the alert).
struct MidiDriverSettings {
  std::string tallisk_driver_ids[2] = {"com.tallisk.driver.usbmidi",
                                       "com.tallisk.driver.midiinterface"};
  std::string inter_application_driver_id = "org.pendralux.midi.loopback";
  std::string driver_web_address = "the manufacturer's web site.";
};
MidiDriverSettings& MidiDriverConfiguration();

// --- the client ---
// Gives the engine's name text (the client's name), before MIDI starts.
void SetMidiEngineName(const std::string& name);
std::int32_t MidiInitClientAndPorts();
void MidiDisposeClient();
void MidiInputReadProc(const MIDIPacketList* list, void* read_reference, void* connection);
void MidiNotifyProc(const MIDINotification* message, void* reference);
// The deferred set-up change (main thread).
void MidiSetupChanged(std::int32_t previous_sources, std::int32_t previous_usable_destinations,
                      std::int32_t previous_destinations);
// The engine's MIDI start-up and shut-down.
void CheckMidiDriver();
void StopMidiDriver();
std::uint16_t MidiStateWord();
std::int8_t MidiStatusByte();
void ClearMidiStatusByte();

// --- tables (1-based port numbers) ---
void RescanMidiSources();
void RescanMidiDestinations();
void DisconnectMidiSources();
std::int32_t GetMidiSourceCount();
// The host interface's reading of the source count (the same answer).
std::int32_t GetMidiSourceCountForHost();
std::int32_t GetMidiDestinationCount();
std::string GetMidiSourceName(std::int32_t n);
std::string GetMidiSourceDisplayName(std::int32_t n);
std::string GetMidiSourceModel(std::int32_t n);
std::string GetMidiSourceManufacturer(std::int32_t n);
std::int32_t GetMidiSourceUniqueId(std::int32_t n, std::int32_t* id);
std::string GetMidiDestinationName(std::int32_t n);
std::string GetMidiDestinationDisplayName(std::int32_t n);
std::string GetMidiDestinationModel(std::int32_t n);
std::int32_t GetMidiDestinationUniqueId(std::int32_t n, std::int32_t* id);
std::uint32_t GetMidiDestinationFlags(std::int32_t n);
std::string GetOutputPortName(std::int32_t n);
std::string GetOutputPortDisplayName(std::int32_t n);
std::int32_t GetSongDestinationCount();

// --- set-up and songs ---
using MidiDriverFolderCallback =
    std::function<std::int32_t(const std::optional<std::filesystem::path>& folder)>;
std::int32_t ForEachMidiDriverFolder(const MidiDriverFolderCallback& callback);
std::int32_t CheckOldMidiDriver(const std::optional<std::filesystem::path>& folder);
// Replaces the current song's list at a configuration offset with the
// current table (sources or destinations, `count` entries).
void StoreMidiPortNames(std::int32_t table_offset, bool sources, std::int32_t count);
std::int32_t RemapPhysicalInputCables();
// A stored port entry of a song's list.
struct StoredPortEntry {
  std::int32_t unique_id = 0;
  std::string name;
  std::string model;
};
std::int32_t AddPlaceholderPort(bool sources, const StoredPortEntry& entry);
// Entry i of a song's list at a configuration offset (false past its end).
bool ReadStoredPortEntry(std::int32_t table_offset, std::int32_t index, StoredPortEntry* entry);
std::int32_t StoredPortCount(std::int32_t table_offset);

}  // namespace pdx
