#include "environment/midi_client.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_idle.h"
#include "base/engine_state.h"
#include "core/project_lifecycle.h"
#include "environment/cables.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "environment/message_posting.h"
#include "environment/midi_input.h"
#include "foundation/property_list.h"
#include "foundation/xdg_paths.h"
#include "toolbox/compat/timer.h"

namespace pdx {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxPorts = kMidiPortTableSize;
constexpr std::uint32_t kOldDriverVersion = 0x01500000;

MidiClientState& Midi() {
  return Env().Midi;
}

std::string Localized(const char* key) {
  return LocalizedCString(key);
}

std::string StringProperty(MIDIEndpointRef endpoint, MIDIPropertyName name, bool* ok = nullptr) {
  std::string value;
  const OSStatus status = MIDIObjectGetStringProperty(endpoint, name, &value);
  if (ok != nullptr) *ok = status == 0;
  return status == 0 ? value : std::string();
}

std::int32_t IntegerProperty(MIDIEndpointRef endpoint, MIDIPropertyName name, bool* ok = nullptr) {
  std::int32_t value = 0;
  const OSStatus status = MIDIObjectGetIntegerProperty(endpoint, name, &value);
  if (ok != nullptr) *ok = status == 0;
  return status == 0 ? value : 0;
}

void ReadEntryTexts(MidiPortEntry& e) {
  e.unique_id = IntegerProperty(e.endpoint, kMIDIPropertyUniqueID);
  e.model = StringProperty(e.endpoint, kMIDIPropertyModel);
  e.manufacturer = StringProperty(e.endpoint, kMIDIPropertyManufacturer);
  e.display_name = StringProperty(e.endpoint, kMIDIPropertyDisplayName);
}

// A text cut to `n` bytes without splitting a UTF-8 character.
std::string Cut(const std::string& text, std::size_t n) {
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::intptr_t MidiSetupChangedCall(std::uintptr_t a0, std::uintptr_t a1, std::uintptr_t a2) {
  Midi().setup_change_pending.store(false);
  MidiSetupChanged(static_cast<std::int32_t>(a0), static_cast<std::int32_t>(a1),
                   static_cast<std::int32_t>(a2));
  return 0;
}

// The port-output handler of types 1 and 2 once the client runs: this
// system sends nothing from them.
void PassFirstArgumentHandler(CEv* /*event*/, CInstCommon* /*object*/) {}

std::uint32_t ParseBundleVersion(const std::string& text) {
  std::uint32_t parts[3] = {0, 0, 0};
  int k = 0;
  for (char c : text) {
    if (c == '.') {
      if (++k == 3) break;
    } else if (c >= '0' && c <= '9') {
      parts[k] = parts[k] * 10 + static_cast<std::uint32_t>(c - '0');
    } else {
      break;
    }
  }
  return (std::min(parts[0], 255u) << 24) | (std::min(parts[1], 15u) << 20) |
         (std::min(parts[2], 15u) << 16);
}

}  // namespace

MidiDriverSettings& MidiDriverConfiguration() {
  static MidiDriverSettings settings;
  return settings;
}

void SetMidiEngineName(const std::string& name) {
  Midi().engine_name = name;
}

std::uint16_t MidiStateWord() {
  return Midi().state_word;
}
std::int8_t MidiStatusByte() {
  return Midi().status.load();
}
void ClearMidiStatusByte() {
  Midi().status.store(0);
}

std::int32_t MidiInitClientAndPorts() {
  EnvironmentState& env = Env();
  MidiClientState& m = env.Midi;
  m.busy.fetch_add(1);
  if (m.engine_name.empty()) return 0;
  MIDIClientRef client = 0;
  MIDIPortRef input = 0;
  OSStatus status = MIDIClientCreate(m.engine_name, &MidiNotifyProc, &env, &client);
  if (status == 0)
    status = MIDIInputPortCreate(client, kMidiInputPortName, &MidiInputReadProc, &env, &input);
  if (status != 0) {
    if (client != 0) MIDIClientDispose(client);
    m.status.store(kMidiStatusNoClient);
    m.busy.store(0);
    m.client = m.input_port = m.output_port = 0;
    m.destination_count.store(0);
    m.usable_destination_count.store(0);
    m.source_count.store(0);
    return 0;
  }
  MIDIPortRef output = 0;
  MIDIOutputPortCreate(client, kMidiOutputPortName, &output);
  m.client = client;
  m.input_port = input;
  m.output_port = output;
  ForEachMidiDriverFolder(&CheckOldMidiDriver);
  RescanMidiDestinations();
  DisconnectMidiSources();
  RescanMidiSources();
  Delay(2, nullptr);
  m.state_word = kMidiStateClient;
  if (auto install = env.Links.install_timer_tasks.load()) install();
  m.busy.store(0);
  return 1;
}

void MidiDisposeClient() {
  MidiClientState& m = Midi();
  if (m.client != 0) MIDIClientDispose(m.client);
  m.client = m.input_port = m.output_port = 0;
  if (auto remove = Env().Links.remove_timer_tasks.load()) remove();
  m.state_word = kMidiStateOff;
}

void MidiInputReadProc(const MIDIPacketList* list, void* read_reference, void* connection) {
  auto* env = static_cast<EnvironmentState*>(read_reference);
  if (env == nullptr || list == nullptr) return;
  // The connection reference is the source's port number; a 0xF5 in the
  // stream selects another port until the next packet list.
  env->Parser.port =
      static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(connection) & 0xFFFF);
  const MIDIPacket* packet = &list->packet[0];
  for (std::uint32_t i = 0; i < list->numPackets; ++i) {
    const std::uint16_t length = packet->length;
    for (std::uint16_t j = 0; j < length; ++j) MidiParseInputByte(*env, packet->data[j]);
    packet = MIDIPacketNext(packet);
  }
}

void MidiNotifyProc(const MIDINotification* message, void* reference) {
  auto* env = static_cast<EnvironmentState*>(reference);
  if (env == nullptr || message == nullptr) return;
  MidiClientState& m = env->Midi;
  if (m.busy.load() != 0 || message->messageID != kMIDIMsgSetupChanged) return;
  if (m.setup_change_pending.exchange(true)) return;
  const auto sources = static_cast<std::uintptr_t>(m.source_count.exchange(0));
  const auto usable = static_cast<std::uintptr_t>(m.usable_destination_count.exchange(0));
  const auto destinations = static_cast<std::uintptr_t>(m.destination_count.exchange(0));
  PostDeferredCall(&MidiSetupChangedCall, sources, usable, destinations);
}

void MidiSetupChanged(std::int32_t previous_sources, std::int32_t /*previous_usable*/,
                      std::int32_t /*previous_destinations*/) {
  MidiClientState& m = Midi();
  m.busy.fetch_add(1);
  RescanMidiDestinations();
  DisconnectMidiSources();
  RescanMidiSources();
  ForEachSong(
      [](void*) -> std::int32_t {
        RemapPhysicalInputCables();
        return 0;
      },
      nullptr);
  if (m.source_count.load() != previous_sources) PostUMessage4(140, 0, CurrentSong(), 0);
  ForEachSong(
      [](void*) -> std::int32_t {
        PostWindowCmd1(178, 0);
        return 0;
      },
      nullptr);
  m.busy.fetch_sub(1);
}

void CheckMidiDriver() {
  MidiClientState& m = Midi();
  if (m.state_word != kMidiStateOff) return;
  // The port entries change before the client starts the sequencer's task,
  // which reads the table; they are put back when no client came up.
  ObjectHandlerTable& handlers = ObjectHandlers();
  const ObjectEventHandler interface_handler = handlers[kEnvInterface];
  const ObjectEventHandler printer_handler = handlers[kEnvPrinterPort];
  handlers[kEnvInterface] = &PassFirstArgumentHandler;
  handlers[kEnvPrinterPort] = &PassFirstArgumentHandler;
  MidiInitClientAndPorts();
  if (m.state_word != kMidiStateClient) {
    handlers[kEnvInterface] = interface_handler;
    handlers[kEnvPrinterPort] = printer_handler;
  }
}

void StopMidiDriver() {
  MidiClientState& m = Midi();
  if (m.state_word == kMidiStateClient) MidiDisposeClient();
  m.state_word = kMidiStateOff;
}

// --- tables ---

void RescanMidiSources() {
  MidiClientState& m = Midi();
  m.caps_lock_source = -1;
  for (MidiPortEntry& e : m.sources) e = MidiPortEntry{};
  const auto count = static_cast<std::int32_t>(
      std::min<ItemCount>(MIDIGetNumberOfSources(), static_cast<ItemCount>(kMaxPorts)));
  const std::string caps_lock = Localized("Caps Lock Keyboard");
  for (std::int32_t i = 0; i < count; ++i) {
    MidiPortEntry& e = m.sources[static_cast<std::size_t>(i)];
    const MIDIEndpointRef endpoint = MIDIGetSource(static_cast<ItemCount>(i));
    if (endpoint == 0) continue;
    e.endpoint = endpoint;
    bool ok = false;
    const std::string name = StringProperty(endpoint, kMIDIPropertyName, &ok);
    if (ok) {
      e.name = name;
      if (name == caps_lock) m.caps_lock_source = i;
      ReadEntryTexts(e);
    } else {
      m.status.store(kMidiStatusSourceName);
    }
    MIDIPortConnectSource(m.input_port, endpoint,
                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1)));
  }
  m.source_count.store(count);
  m.listed_source_count = count;
}

void DisconnectMidiSources() {
  MidiClientState& m = Midi();
  const auto count = static_cast<std::int32_t>(
      std::min<ItemCount>(MIDIGetNumberOfSources(), static_cast<ItemCount>(kMaxPorts)));
  for (std::int32_t i = 0; i < count; ++i) {
    MidiPortEntry& e = m.sources[static_cast<std::size_t>(i)];
    e.endpoint = MIDIGetSource(static_cast<ItemCount>(i));
    if (e.endpoint != 0) MIDIPortDisconnectSource(m.input_port, e.endpoint);
  }
}

void RescanMidiDestinations() {
  MidiClientState& m = Midi();
  const MidiDriverSettings& settings = MidiDriverConfiguration();
  for (MidiPortEntry& e : m.destinations) e = MidiPortEntry{};
  const auto count = static_cast<std::int32_t>(
      std::min<ItemCount>(MIDIGetNumberOfDestinations(), static_cast<ItemCount>(kMaxPorts)));
  if (count < 1) m.status.store(kMidiStatusNoDestination);
  std::int32_t usable = count;
  std::int32_t left_out = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    MidiPortEntry& e = m.destinations[static_cast<std::size_t>(i - left_out)];
    const MIDIEndpointRef endpoint = MIDIGetDestination(static_cast<ItemCount>(i));
    if (endpoint == 0) continue;
    if (IntegerProperty(endpoint, kMIDIPropertyIsBroadcast) != 0) {
      --usable;
      ++left_out;
      continue;
    }
    e.endpoint = endpoint;
    bool ok = false;
    const std::string name = StringProperty(endpoint, kMIDIPropertyName, &ok);
    if (!ok) {
      m.status.store(kMidiStatusDestinationName);
      continue;
    }
    e.name = name.empty() ? Localized("(no name)") : name;
    ReadEntryTexts(e);
    e.flags = 0;
    const std::string owner = StringProperty(endpoint, kMIDIPropertyDriverOwner);
    if (!owner.empty()) {
      if (owner == settings.tallisk_driver_ids[0] || owner == settings.tallisk_driver_ids[1]) {
        e.flags |= kMidiDestTallisk;
        if (e.name.find("All") != std::string::npos) e.flags |= kMidiDestTalliskAll;
        if (e.name == "Port 1") e.flags |= kMidiDestTalliskPort1;
      }
      if (owner == settings.inter_application_driver_id) e.flags |= kMidiDestInterApplication;
    }
  }
  m.destination_count.store(count);
  m.usable_destination_count.store(usable);
  m.listed_destination_count = usable;
}

std::int32_t GetMidiSourceCount() {
  return Midi().source_count.load();
}
std::int32_t GetMidiSourceCountForHost() {
  return GetMidiSourceCount();
}
std::int32_t GetMidiDestinationCount() {
  return Midi().usable_destination_count.load();
}

namespace {

const MidiPortEntry* SourceEntry(std::int32_t n) {
  if (n < 1 || n > GetMidiSourceCount()) return nullptr;
  return &Midi().sources[static_cast<std::size_t>(n - 1)];
}
const MidiPortEntry* DestinationEntry(std::int32_t n) {
  if (n < 1 || n > GetMidiDestinationCount()) return nullptr;
  return &Midi().destinations[static_cast<std::size_t>(n - 1)];
}

}  // namespace

std::string GetMidiSourceName(std::int32_t n) {
  if (n <= 0) return "Illegal Input";
  const MidiPortEntry* e = SourceEntry(n);
  return e != nullptr ? e->name : Localized("(unused)");
}
std::string GetMidiSourceDisplayName(std::int32_t n) {
  if (n <= 0) return "Illegal Input";
  const MidiPortEntry* e = SourceEntry(n);
  return e != nullptr ? e->display_name : Localized("(unused)");
}
std::string GetMidiSourceModel(std::int32_t n) {
  const MidiPortEntry* e = SourceEntry(n);
  return e != nullptr ? e->model : std::string();
}
std::string GetMidiSourceManufacturer(std::int32_t n) {
  const MidiPortEntry* e = SourceEntry(n);
  return e != nullptr ? e->manufacturer : std::string();
}
std::int32_t GetMidiSourceUniqueId(std::int32_t n, std::int32_t* id) {
  const MidiPortEntry* e = SourceEntry(n);
  if (e == nullptr) return 0;
  if (id != nullptr) *id = e->unique_id;
  return 1;
}
std::string GetMidiDestinationName(std::int32_t n) {
  if (n < 0) return "Illegal Output";
  if (n == 0) return Localized("All");
  const MidiPortEntry* e = DestinationEntry(n);
  return e != nullptr ? e->name : Localized("(unused)");
}
std::string GetMidiDestinationDisplayName(std::int32_t n) {
  if (n < 0) return "Illegal Output";
  if (n == 0) return Localized("All");
  const MidiPortEntry* e = DestinationEntry(n);
  return e != nullptr ? e->display_name : Localized("(unused)");
}
std::string GetMidiDestinationModel(std::int32_t n) {
  const MidiPortEntry* e = DestinationEntry(n);
  return e != nullptr ? e->model : std::string();
}
std::int32_t GetMidiDestinationUniqueId(std::int32_t n, std::int32_t* id) {
  const MidiPortEntry* e = DestinationEntry(n);
  if (e == nullptr) return 0;
  if (id != nullptr) *id = e->unique_id;
  return 1;
}
std::uint32_t GetMidiDestinationFlags(std::int32_t n) {
  const MidiPortEntry* e = DestinationEntry(n);
  return e != nullptr ? e->flags : 0;
}

std::string GetOutputPortName(std::int32_t n) {
  StoredPortEntry stored;
  if (n > GetMidiDestinationCount() && ReadStoredPortEntry(kSongDestinationListRef, n - 1, &stored))
    return stored.name;
  return GetMidiDestinationName(n);
}

std::string GetOutputPortDisplayName(std::int32_t n) {
  StoredPortEntry stored;
  if (n > GetMidiDestinationCount() &&
      ReadStoredPortEntry(kSongDestinationListRef, n - 1, &stored)) {
    if (!stored.model.empty()) return stored.name + " (" + stored.model + ")";
    return stored.name;
  }
  return GetMidiDestinationDisplayName(n);
}

std::int32_t GetSongDestinationCount() {
  const std::int32_t stored = StoredPortCount(kSongDestinationListRef);
  return stored >= 0 ? stored : GetMidiDestinationCount();
}

// --- song port-name lists ---

namespace {

// The list block and its usable entry count (-1 without a list).
std::uint8_t* PortListBlock(std::int32_t table_offset, std::int32_t* count) {
  *count = -1;
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  std::uint32_t size = 0;
  std::uint8_t* block = song->GetConfigObject(table_offset, &size);
  if (block == nullptr || block == song->Sentinel() || size < 6) return nullptr;
  const std::uint32_t stored = base::LoadBE32(block + 2);
  // A damaged count is limited to the entries the block holds.
  const std::uint32_t fits = (size - 6) / kPortNameEntrySize;
  *count = static_cast<std::int32_t>(std::min<std::uint32_t>({stored, fits, 256u}));
  return block;
}

std::string FixedText(const std::uint8_t* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p),
                     ::strnlen(reinterpret_cast<const char*>(p), n));
}

}  // namespace

std::int32_t StoredPortCount(std::int32_t table_offset) {
  std::int32_t count = -1;
  PortListBlock(table_offset, &count);
  return count;
}

bool ReadStoredPortEntry(std::int32_t table_offset, std::int32_t index, StoredPortEntry* entry) {
  std::int32_t count = -1;
  const std::uint8_t* block = PortListBlock(table_offset, &count);
  if (block == nullptr || index < 0 || index >= count) return false;
  const std::uint8_t* e = block + 6 + static_cast<std::size_t>(index) * kPortNameEntrySize;
  entry->unique_id = base::LoadBES32(e);
  entry->name = FixedText(e + 4, 63);
  entry->model = FixedText(e + 68, 31);
  return true;
}

void StoreMidiPortNames(std::int32_t table_offset, bool sources, std::int32_t count) {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  count = std::clamp(count, 0, kMaxPorts);
  std::int32_t old_count = -1;
  const bool had_list = PortListBlock(table_offset, &old_count) != nullptr;
  const auto size = static_cast<std::uint32_t>(kPortNameEntrySize * count + 6);
  std::uint8_t* block = song->ReplaceConfigObject(table_offset, size);
  if (!had_list) MarkSongChanged(song);
  if (block == nullptr || block == song->Sentinel()) return;
  base::StoreBE32(block + 2, static_cast<std::uint32_t>(count));
  const auto& table = sources ? Midi().sources : Midi().destinations;
  for (std::int32_t i = 0; i < count; ++i) {
    const MidiPortEntry& src = table[static_cast<std::size_t>(i)];
    std::uint8_t* e = block + 6 + static_cast<std::size_t>(i) * kPortNameEntrySize;
    std::memset(e, 0, kPortNameEntrySize);
    base::StoreBES32(e, src.unique_id);
    const std::string name = Cut(src.name, 63);
    const std::string model = Cut(src.model, 31);
    std::memcpy(e + 4, name.data(), name.size());
    std::memcpy(e + 68, model.data(), model.size());
  }
}

std::int32_t AddPlaceholderPort(bool sources, const StoredPortEntry& entry) {
  MidiClientState& m = Midi();
  auto& table = sources ? m.sources : m.destinations;
  std::int32_t& listed = sources ? m.listed_source_count : m.listed_destination_count;
  const std::int32_t live = sources ? m.source_count.load() : m.usable_destination_count.load();
  for (std::int32_t i = live; i < listed; ++i)
    if (table[static_cast<std::size_t>(i)].unique_id == entry.unique_id) return i;
  if (listed >= kMaxPorts) return kMaxPorts - 1;
  MidiPortEntry& e = table[static_cast<std::size_t>(listed)];
  e = MidiPortEntry{};
  e.unique_id = entry.unique_id;
  e.name = entry.name;
  e.model = entry.model;
  return listed++;
}

std::int32_t RemapPhysicalInputCables() {
  CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  MidiClientState& m = Midi();
  std::int32_t moved = 0;
  if (StoredPortCount(kSongSourceListRef) >= 0) {
    const std::int32_t count = m.source_count.load();
    const std::int32_t search = std::min(count, 63);
    auto source_has_id = [&](std::int32_t i, std::int32_t id) {
      return i < count && m.sources[static_cast<std::size_t>(i)].unique_id == id;
    };
    auto source_has_name = [&](std::int32_t i, const std::string& name) {
      return i < count && m.sources[static_cast<std::size_t>(i)].name == name;
    };
    const std::int32_t slots = song->SlotCount(kEnvObjectTable);
    for (std::int32_t s = 1; s < slots; ++s) {
      CInstCommon* o = song->GetEnvObject(4 * s);
      if (o == nullptr || o == song->GetEnvObject(0) || o->Type() != kEnvPhysicalInput) continue;
      const std::int32_t ref = 4 * s;
      // The cables aside; all but the first are cleared.
      std::vector<std::uint8_t> saved(o->CableListStart(), o->BlockEnd());
      for (std::int32_t k = 1; k < o->CableCount(); ++k) ClearCableDestination(o->Cable(k));
      const auto cables = static_cast<std::int32_t>(saved.size() / 4);
      for (std::int32_t c = 1; c < cables; ++c) {
        const std::uint8_t* record = saved.data() + 4 * c;
        if (CableDestination(record) == 0) continue;
        const std::int32_t i = c - 1;
        std::int32_t target = c;
        StoredPortEntry stored;
        if (ReadStoredPortEntry(kSongSourceListRef, i, &stored) &&
            !source_has_id(i, stored.unique_id)) {
          std::int32_t j = -1;
          for (std::int32_t x = 0; x < search && j < 0; ++x)
            if (source_has_id(x, stored.unique_id)) j = x;
          for (std::int32_t x = 0; x < search && j < 0; ++x)
            if (source_has_name(x, stored.name)) j = x;
          if (j < 0) continue;  // the source is gone: so is its cable
          target = j + 1;
          if (target != c) {
            ++moved;
            MarkSongChanged(song);
          }
        }
        o = song->GetEnvObject(ref);
        if (target >= o->CableCount()) {
          if (AppendCables(o, target - o->CableCount() + 1, 0) == nullptr) continue;
          o = song->GetEnvObject(ref);
        }
        std::memcpy(o->Cable(target), record, 4);
      }
    }
  }
  StoreMidiPortNames(kSongSourceListRef, true, m.listed_source_count);
  StoreMidiPortNames(kSongDestinationListRef, false, m.listed_destination_count);
  if (moved > 0) {
    EnvironmentState& env = Env();
    EnvWindowView* saved = env.CurrentWindow;
    env.CurrentWindow = nullptr;
    PostWindowCmdRecord(268);
    PostWindowCmdRecord(267);
    env.CurrentWindow = saved;
  }
  return moved;
}

// --- driver folders ---

std::int32_t ForEachMidiDriverFolder(const MidiDriverFolderCallback& callback) {
  const fs::path domains[4] = {
      foundation::AppDataFolder() / "MIDI Drivers",
      "/usr/local/share/pendralux/MIDI Drivers",
      fs::path(),  // no network domain on this system
      "/usr/share/pendralux/MIDI Drivers",
  };
  for (const fs::path& folder : domains) {
    std::optional<fs::path> found;
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(folder, ec)) {
      const fs::path resolved = fs::canonical(folder, ec);
      if (!ec) found = resolved;
    }
    if (callback(found) != 0) return 1;
  }
  return 0;
}

std::int32_t CheckOldMidiDriver(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return 0;
  const MidiDriverSettings& settings = MidiDriverConfiguration();
  std::int32_t found = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(*folder, ec)) {
    std::error_code ec2;
    if (!entry.is_directory(ec2)) continue;
    fs::path info = entry.path() / "Contents" / "Info.plist";
    if (!fs::exists(info, ec2)) info = entry.path() / "Info.plist";
    auto plist = foundation::ReadPropertyListFile(info, nullptr, 1 << 20);
    if (!plist || !plist->is_dictionary()) continue;
    const foundation::Value* id = plist->find("CFBundleIdentifier");
    const foundation::Value* version = plist->find("CFBundleVersion");
    if (id == nullptr || !id->is_string() || version == nullptr || !version->is_string()) continue;
    if (id->as_string() != settings.tallisk_driver_ids[0] &&
        id->as_string() != settings.tallisk_driver_ids[1])
      continue;
    if (ParseBundleVersion(version->as_string()) >= kOldDriverVersion) continue;
    const std::string alert = std::string("[3][") + kOldDriverLine1 + "|" + kOldDriverLine2 + " " +
                              settings.driver_web_address + "][OK]";
    DoAlertWithString(1, alert);
    found = 1;
  }
  return found;
}

}  // namespace pdx
