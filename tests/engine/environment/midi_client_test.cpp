#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "base/engine_hooks.h"
#include "base/engine_idle.h"
#include "core/sequencer_init.h"
#include "env_fixture.h"
#include "environment/midi_client.h"
#include "environment/midi_input.h"
#include "midi/compat/midi_services.h"
#include "midi/server.h"

namespace pdx::testing {
namespace {

// The in-process MIDI server with a test client that owns the "devices":
// virtual sources play the part of keyboards. The server runs its own
// delivery and notification threads, hence the Threads suites.
class MidiClientFixture : public EnvFixture {
 protected:
  void SetUp() override {
    EnvFixture::SetUp();
    ASSERT_EQ(MIDIClientCreate("Test Devices", nullptr, nullptr, &devices_), 0);
  }
  void TearDown() override {
    MidiDisposeClient();
    MIDIClientDispose(devices_);
    EnvFixture::TearDown();
  }
  MIDIEndpointRef Source(const char* name, std::int32_t id) {
    MIDIEndpointRef e = 0;
    EXPECT_EQ(MIDISourceCreate(devices_, name, &e), 0);
    EXPECT_EQ(MIDIObjectSetIntegerProperty(e, kMIDIPropertyUniqueID, id), 0);
    return e;
  }
  static void Ignore(const MIDIPacketList*, void*, void*) {}
  MIDIEndpointRef Destination(const char* name) {
    MIDIEndpointRef e = 0;
    EXPECT_EQ(MIDIDestinationCreate(devices_, name, &Ignore, nullptr, &e), 0);
    return e;
  }
  // Waits until the ring has published `n` slots (the delivery thread).
  bool WaitForRing(std::uint64_t n) {
    for (int i = 0; i < 6000; ++i) {
      if (Env().Ring->Published() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  midi::ScopedServer server_;
  MIDIClientRef devices_ = 0;
};

using MidiClientThreads = MidiClientFixture;

TEST_F(MidiClientThreads, TablesNameTheirPorts) {
  Source("Keys", 101);
  Source("Pads", 102);
  Destination("Synth");
  ASSERT_EQ(MidiInitClientAndPorts(), 1);
  EXPECT_EQ(MidiStateWord(), kMidiStateClient);
  EXPECT_EQ(GetMidiSourceCount(), 2);
  EXPECT_EQ(GetMidiSourceCountForHost(), 2);
  EXPECT_EQ(GetMidiSourceName(1), "Keys");
  EXPECT_EQ(GetMidiSourceName(2), "Pads");
  std::int32_t id = 0;
  EXPECT_EQ(GetMidiSourceUniqueId(2, &id), 1);
  EXPECT_EQ(id, 102);
  EXPECT_EQ(GetMidiSourceName(0), "Illegal Input");
  EXPECT_EQ(GetMidiSourceName(3), "(unused)");
  EXPECT_EQ(GetMidiSourceModel(3), "");
  EXPECT_EQ(GetMidiSourceUniqueId(3, &id), 0);
  EXPECT_EQ(GetMidiDestinationName(-1), "Illegal Output");
  EXPECT_EQ(GetMidiDestinationName(0), "All");
  EXPECT_EQ(GetMidiDestinationName(1), "Synth");
  EXPECT_EQ(GetMidiDestinationName(2), "(unused)");
}

TEST_F(MidiClientThreads, BroadcastDestinationsAreLeftOut) {
  Destination("One");
  const MIDIEndpointRef all = Destination("Everyone");
  const MIDIEndpointRef tallisk = Destination("Port 1");
  MIDIObjectSetIntegerProperty(all, kMIDIPropertyIsBroadcast, 1);
  MIDIObjectSetStringProperty(tallisk, kMIDIPropertyDriverOwner,
                              MidiDriverConfiguration().tallisk_driver_ids[0]);
  ASSERT_EQ(MidiInitClientAndPorts(), 1);
  EXPECT_EQ(GetMidiDestinationCount(), 2);
  EXPECT_EQ(GetMidiDestinationName(2), "Port 1");
  EXPECT_EQ(GetMidiDestinationFlags(2), kMidiDestTallisk | kMidiDestTalliskPort1);
  EXPECT_EQ(GetMidiDestinationFlags(1), 0u);
}

TEST_F(MidiClientThreads, AClientThatCannotBeMadeLeavesNoPorts) {
  Source("Keys", 101);
  server_.server().SetRefuseClientsForTesting(true);
  EXPECT_EQ(MidiInitClientAndPorts(), 0);
  server_.server().SetRefuseClientsForTesting(false);
  EXPECT_EQ(MidiStatusByte(), kMidiStatusNoClient);
  EXPECT_EQ(MidiStateWord(), kMidiStateOff);
  EXPECT_EQ(GetMidiSourceCount(), 0);
  EXPECT_EQ(GetMidiDestinationCount(), 0);
}

// The MIDI driver's mode is the client's state word, so the sequencer's
// shutdown finds the client running and closes it.
TEST_F(MidiClientThreads, TheSequencerShutdownClosesTheEngineClient) {
  Source("Keys", 101);
  EXPECT_EQ(MidiDriverMode(), 0);
  CheckMidiDrivers();
  ASSERT_EQ(MidiStateWord(), kMidiStateClient);
  EXPECT_EQ(MidiDriverMode(), kMidiStateClient);
  StopPlaybackForShutdown();
  EXPECT_EQ(MidiStateWord(), kMidiStateOff);
  EXPECT_EQ(MidiDriverMode(), 0);
}

TEST_F(MidiClientThreads, ReceivedBytesReachTheRingWithTheSourcesPort) {
  Source("Keys", 101);
  const MIDIEndpointRef pads = Source("Pads", 102);
  ResetMidiInputRing();
  ASSERT_EQ(MidiInitClientAndPorts(), 1);
  midi::PacketListBuffer<64> list;
  const std::uint8_t note[] = {0x91, 60, 100};
  ASSERT_TRUE(list.Add(0, note));
  ASSERT_EQ(MIDIReceived(pads, list.List()), 0);
  ASSERT_TRUE(WaitForRing(1));
  const CEv e = Env().Ring->SlotCopy(0);
  EXPECT_EQ(e.GetStatus(), 0x91);
  EXPECT_EQ(e.GetMB1(), 60);
  EXPECT_EQ(e.GetData2(), 100);
  EXPECT_EQ(Env().Ring->PortEntry(0), 2);  // the second source
  EXPECT_TRUE(Env().Ring->SlotCopy(1).IsEnd());
}

TEST_F(MidiClientThreads, SetUpChangesAreHandledOnceOnTheMainThread) {
  // No engine client here, so only these calls post: the notification
  // procedure itself is driven.
  Source("Keys", 101);
  RescanMidiSources();
  ASSERT_EQ(GetMidiSourceCount(), 1);
  const int before = WaitingDeferredCalls();
  MIDINotification changed{kMIDIMsgSetupChanged, sizeof(MIDINotification)};
  MIDINotification other{kMIDIMsgPropertyChanged, sizeof(MIDINotification)};
  MidiNotifyProc(&other, &Env());
  EXPECT_EQ(WaitingDeferredCalls(), before);
  MidiNotifyProc(&changed, &Env());
  MidiNotifyProc(&changed, &Env());
  EXPECT_EQ(WaitingDeferredCalls(), before + 1);
  EXPECT_EQ(GetMidiSourceCount(), 0);  // the counts wait for the rescan
  // The main thread's deferred call rebuilds the tables; the next change
  // is taken again.
  while (WaitingDeferredCalls() > 0) RunOneDeferredCall();
  EXPECT_EQ(GetMidiSourceCount(), 1);
  EXPECT_FALSE(Env().Midi.setup_change_pending.load());
  Env().Midi.busy.store(1);
  MidiNotifyProc(&changed, &Env());  // ignored while the engine changes the set-up
  EXPECT_EQ(WaitingDeferredCalls(), 0);
  Env().Midi.busy.store(0);
}

class MidiPortListThreads : public MidiClientFixture {
 protected:
  // A Physical Input whose outlets 1 to 3 lead to three objects.
  void BuildInput() {
    a_ = Make(kEnvMonitor);
    b_ = Make(kEnvMonitor);
    c_ = Make(kEnvMonitor);
    Make(kEnvSequencerInput);
    input_ = Make(kEnvPhysicalInput);
    Connect(input_, 1, a_);
    Connect(input_, 2, b_);
    Connect(input_, 3, c_);
  }
  std::int32_t Outlet(std::int32_t k) {
    CInstCommon* o = Obj(input_);
    return k < o->CableCount() ? CableDestination(o->Cable(k)) : -1;
  }
  std::int32_t a_ = 0, b_ = 0, c_ = 0, input_ = 0;
};

TEST_F(MidiPortListThreads, CablesFollowTheirSourcesAcrossASetUpChange) {
  Source("Keys", 101);
  const MIDIEndpointRef pads = Source("Pads", 102);
  const MIDIEndpointRef drums = Source("Drums", 103);
  ASSERT_EQ(MidiInitClientAndPorts(), 1);
  BuildInput();
  // The song learns the sources it was built with.
  EXPECT_EQ(RemapPhysicalInputCables(), 0);
  EXPECT_EQ(StoredPortCount(kSongSourceListRef), 3);
  StoredPortEntry stored;
  ASSERT_TRUE(ReadStoredPortEntry(kSongSourceListRef, 2, &stored));
  EXPECT_EQ(stored.name, "Drums");
  EXPECT_EQ(stored.unique_id, 103);

  // A renamed source with the same identifier keeps its cable.
  MIDIObjectSetStringProperty(drums, kMIDIPropertyName, "Drum Kit");
  RescanMidiSources();
  EXPECT_EQ(RemapPhysicalInputCables(), 0);
  EXPECT_EQ(Outlet(3), c_);

  // The middle source goes: its cable goes, the next one moves down.
  MIDIEndpointDispose(pads);
  RescanMidiSources();
  EXPECT_EQ(GetMidiSourceCount(), 2);
  EXPECT_EQ(RemapPhysicalInputCables(), 1);
  EXPECT_EQ(Outlet(0), kEnvRefSequencerInput);
  EXPECT_EQ(Outlet(1), a_);
  EXPECT_EQ(Outlet(2), c_);
  EXPECT_EQ(Outlet(3), 0);
  EXPECT_EQ(StoredPortCount(kSongSourceListRef), 2);
}

TEST_F(MidiPortListThreads, MissingDestinationsAreNamedFromTheSongsList) {
  Destination("Synth");
  const MIDIEndpointRef sampler = Destination("Sampler");
  MIDIObjectSetStringProperty(sampler, kMIDIPropertyModel, "S-1");
  ASSERT_EQ(MidiInitClientAndPorts(), 1);
  StoreMidiPortNames(kSongDestinationListRef, false, 2);
  MIDIEndpointDispose(sampler);
  RescanMidiDestinations();
  EXPECT_EQ(GetMidiDestinationCount(), 1);
  EXPECT_EQ(GetSongDestinationCount(), 2);
  EXPECT_EQ(GetOutputPortName(2), "Sampler");
  EXPECT_EQ(GetOutputPortDisplayName(2), "Sampler (S-1)");
  EXPECT_EQ(GetOutputPortName(3), "(unused)");
  // A stored port that comes back as a placeholder is found again.
  StoredPortEntry entry;
  ASSERT_TRUE(ReadStoredPortEntry(kSongDestinationListRef, 1, &entry));
  const std::int32_t index = AddPlaceholderPort(false, entry);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(AddPlaceholderPort(false, entry), 1);
}

TEST(MidiDriverCheck, OutdatedTalliskDriversAreReported) {
  ResetEngineState();
  InstallDefaultAlertTextCallback();
  ScriptedAlertResponder responder;
  ScopedAlertResponder scope(responder);
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "pdx_midi_drivers_test";
  fs::remove_all(folder);
  auto bundle = [&](const char* name, const std::string& id, const char* version) {
    fs::create_directories(folder / name / "Contents");
    std::ofstream(folder / name / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleIdentifier</key><string>" << id << "</string>"
        << "<key>CFBundleVersion</key><string>" << version << "</string></dict></plist>\n";
  };
  const std::string id = MidiDriverConfiguration().tallisk_driver_ids[1];
  bundle("Current.plugin", id, "1.5");
  bundle("Other.plugin", "org.example.other", "1.0");
  EXPECT_EQ(CheckOldMidiDriver(folder), 0);
  EXPECT_EQ(CheckOldMidiDriver(std::nullopt), 0);
  EXPECT_TRUE(responder.panels().empty());
  bundle("Old.plugin", id, "1.4.2");
  EXPECT_EQ(CheckOldMidiDriver(folder), 1);
  ASSERT_EQ(responder.panels().size(), 1u);
  EXPECT_EQ(responder.panels()[0].message_text, kOldDriverLine1);
  fs::remove_all(folder);
  ResetEngineState();
}

}  // namespace
}  // namespace pdx::testing
