// Notifications of set-up changes.
#include <gtest/gtest.h>

#include "midi/loopback.h"
#include "midi_test_support.h"

namespace pdx {
namespace {

using midi::testing::WaitFor;

struct Heard {
  MIDINotificationMessageID id;
  MIDIObjectRef parent = 0, child = 0;
  MIDIObjectType parent_type = kMIDIObjectType_Other, child_type = kMIDIObjectType_Other;
  std::string property;
  std::thread::id thread;
  OSStatus child_status = 0;  // reading the child's properties during the call
  midi::PropertyMap child_properties;
};

// A client's notification reference: records what it hears and reads the
// child's properties while it is called, as a set-up watcher does.
struct Listener {
  midi::Server* server;
  std::mutex mutex;
  std::vector<Heard> heard;
  std::atomic<bool> hold{false};
  std::atomic<int> calls{0};

  static void Notify(const MIDINotification* n, void* ref) {
    auto* self = static_cast<Listener*>(ref);
    Heard h{n->messageID};
    h.thread = std::this_thread::get_id();
    if (n->messageID == kMIDIMsgObjectAdded || n->messageID == kMIDIMsgObjectRemoved) {
      const auto* m = static_cast<const MIDIObjectAddRemoveNotification*>(n);
      EXPECT_EQ(m->messageSize, sizeof(MIDIObjectAddRemoveNotification));
      h.parent = m->parent;
      h.parent_type = m->parentType;
      h.child = m->child;
      h.child_type = m->childType;
      h.child_status = self->server->GetProperties(m->child, &h.child_properties);
    } else if (n->messageID == kMIDIMsgPropertyChanged) {
      const auto* m = static_cast<const MIDIObjectPropertyChangeNotification*>(n);
      h.child = m->object;
      h.child_type = m->objectType;
      h.property = m->propertyName;
    }
    {
      std::lock_guard lock(self->mutex);
      self->heard.push_back(std::move(h));
    }
    self->calls.fetch_add(1);
    self->hold.wait(true);
  }
  std::vector<Heard> Copy() {
    std::lock_guard lock(mutex);
    return heard;
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return heard.size();
  }
  void Clear() {
    std::lock_guard lock(mutex);
    heard.clear();
  }
};

TEST(MidiNotificationThreads, VirtualSourceAddedAndRemovedIsAnnouncedToEveryWatcher) {
  midi::ScopedServer scoped;
  Listener engine{&scoped.server()}, watcher{&scoped.server()};
  MIDIClientRef c1 = 0, c2 = 0, keyboard = 0;
  ASSERT_EQ(MIDIClientCreate("Pendralux", &Listener::Notify, &engine, &c1), noErr);
  ASSERT_EQ(MIDIClientCreate("Pendralux", &Listener::Notify, &watcher, &c2), noErr);
  ASSERT_EQ(MIDIClientCreate("Tastorim MIDI keyboard", nullptr, nullptr, &keyboard), noErr);
  MIDIEndpointRef src = 0;
  ASSERT_EQ(MIDISourceCreate(keyboard, "Tastorim Keyboard", &src), noErr);
  ASSERT_TRUE(WaitFor([&] { return engine.Count() == 2 && watcher.Count() == 2; }));
  for (Listener* l : {&engine, &watcher}) {
    const auto h = l->Copy();
    EXPECT_EQ(h[0].id, kMIDIMsgObjectAdded);
    EXPECT_EQ(h[0].parent, 0u);
    EXPECT_EQ(h[0].parent_type, kMIDIObjectType_Other);
    EXPECT_EQ(h[0].child, src);
    EXPECT_EQ(h[0].child_type, kMIDIObjectType_Source);
    EXPECT_EQ(h[1].id, kMIDIMsgSetupChanged);
    EXPECT_NE(h[0].thread, std::this_thread::get_id());
  }

  engine.Clear();
  ASSERT_EQ(MIDIEndpointDispose(src), noErr);
  ASSERT_TRUE(WaitFor([&] { return engine.Count() == 2 && watcher.Count() == 4; }));
  const auto h = engine.Copy();
  EXPECT_EQ(h[0].id, kMIDIMsgObjectRemoved);
  EXPECT_EQ(h[0].child, src);
  // Still readable while its removal is announced...
  EXPECT_EQ(h[0].child_status, noErr);
  EXPECT_EQ(std::get<std::string>(h[0].child_properties.at(kMIDIPropertyName)),
            "Tastorim Keyboard");
  EXPECT_EQ(h[1].id, kMIDIMsgSetupChanged);
  // ...and gone once every watcher has heard of it.
  std::string name;
  ASSERT_TRUE(
      WaitFor([&] { return MIDIObjectGetStringProperty(src, kMIDIPropertyName, &name) != noErr; }));
  EXPECT_EQ(MIDIObjectGetStringProperty(src, kMIDIPropertyName, &name), kMIDIObjectNotFound);
  EXPECT_EQ(MIDIGetNumberOfSources(), 0u);
}

TEST(MidiNotificationThreads, UnpluggedDeviceIsAnnouncedEndpointsFirstWithTheirEntityValues) {
  midi::ScopedServer scoped;
  Listener l{&scoped.server()};
  MIDIClientRef c = 0;
  auto& loop = midi::LoopbackDriver::Attach(scoped.server());
  const MIDIDeviceRef dev = loop.AddDevice("Interface", 2);
  ASSERT_EQ(MIDIClientCreate("Pendralux", &Listener::Notify, &l, &c), noErr);
  const MIDIEntityRef e1 = MIDIDeviceGetEntity(dev, 0), e2 = MIDIDeviceGetEntity(dev, 1);
  const MIDIEndpointRef s1 = MIDIEntityGetSource(e1, 0), d1 = MIDIEntityGetDestination(e1, 0);
  const MIDIEndpointRef s2 = MIDIEntityGetSource(e2, 0), d2 = MIDIEntityGetDestination(e2, 0);

  ASSERT_EQ(scoped.server().RemoveDevice(dev), midi::kNoError);
  ASSERT_TRUE(WaitFor([&] { return l.Count() == 8; }));
  const auto h = l.Copy();
  struct Want {
    MIDIObjectRef parent, child;
    MIDIObjectType child_type;
  };
  const Want want[] = {{e1, s1, kMIDIObjectType_Source},      {e1, d1, kMIDIObjectType_Destination},
                       {dev, e1, kMIDIObjectType_Entity},     {e2, s2, kMIDIObjectType_Source},
                       {e2, d2, kMIDIObjectType_Destination}, {dev, e2, kMIDIObjectType_Entity},
                       {0, dev, kMIDIObjectType_Device}};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h[i].id, kMIDIMsgObjectRemoved);
    EXPECT_EQ(h[i].parent, want[i].parent);
    EXPECT_EQ(h[i].child, want[i].child);
    EXPECT_EQ(h[i].child_type, want[i].child_type);
    EXPECT_EQ(h[i].child_status, noErr);
  }
  EXPECT_EQ(h[0].parent_type, kMIDIObjectType_Entity);
  // A lost input's description says whether it was the device's own port.
  EXPECT_EQ(std::get<std::int32_t>(h[0].child_properties.at(kMIDIPropertyIsEmbeddedEntity)), 0);
  EXPECT_EQ(std::get<std::string>(h[0].child_properties.at(kMIDIPropertyName)), "Port 1");
  EXPECT_EQ(h[7].id, kMIDIMsgSetupChanged);
  EXPECT_EQ(MIDIGetNumberOfDevices(), 0u);
}

TEST(MidiNotificationThreads, PropertyChangesNameTheProperty) {
  midi::ScopedServer scoped;
  Listener l{&scoped.server()};
  MIDIClientRef c = 0;
  ASSERT_EQ(MIDIClientCreate("Pendralux", &Listener::Notify, &l, &c), noErr);
  const MIDIDeviceRef dev = scoped.server().AddDevice(nullptr, "Box", "", "");
  ASSERT_TRUE(WaitFor([&] { return l.Count() == 2; }));
  l.Clear();
  ASSERT_EQ(MIDIObjectSetStringProperty(dev, kMIDIPropertyName, "Renamed"), noErr);
  ASSERT_EQ(scoped.server().SetOffline(dev, true), midi::kNoError);
  ASSERT_TRUE(WaitFor([&] { return l.Count() == 3; }));
  const auto h = l.Copy();
  EXPECT_EQ(h[0].id, kMIDIMsgPropertyChanged);
  EXPECT_EQ(h[0].child, dev);
  EXPECT_EQ(h[0].child_type, kMIDIObjectType_Device);
  EXPECT_EQ(h[0].property, kMIDIPropertyName);
  EXPECT_EQ(h[1].property, kMIDIPropertyOffline);
  EXPECT_EQ(h[2].id, kMIDIMsgSetupChanged);
}

TEST(MidiNotificationThreads, DisposedClientIsNotCalledAgain) {
  midi::ScopedServer scoped;
  Listener l{&scoped.server()};
  l.hold = true;
  MIDIClientRef c = 0, other = 0;
  ASSERT_EQ(MIDIClientCreate("Pendralux", &Listener::Notify, &l, &c), noErr);
  ASSERT_EQ(MIDIClientCreate("other", nullptr, nullptr, &other), noErr);
  MIDIEndpointRef a = 0, b = 0;
  ASSERT_EQ(MIDISourceCreate(other, "a", &a), noErr);
  ASSERT_EQ(MIDISourceCreate(other, "b", &b), noErr);
  ASSERT_TRUE(WaitFor([&] { return l.calls.load() == 1; }));  // held in its first call

  // Disposal waits for the running call and drops the notes still queued
  // for the client, freeing the removed objects they named.
  std::atomic<bool> disposed{false};
  std::atomic<int> calls_at_return{-1};
  std::thread t([&] {
    EXPECT_EQ(MIDIClientDispose(c), noErr);
    calls_at_return = l.calls.load();
    disposed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(disposed.load());
  l.hold = false;
  l.hold.notify_all();
  t.join();
  const int calls = calls_at_return.load();
  EXPECT_GE(calls, 1);
  ASSERT_EQ(MIDIEndpointDispose(a), noErr);
  ASSERT_EQ(MIDIClientDispose(other), noErr);  // removes b
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(l.calls.load(), calls);
  std::string name;
  EXPECT_EQ(MIDIObjectGetStringProperty(b, kMIDIPropertyName, &name), kMIDIObjectNotFound);
}

}  // namespace
}  // namespace pdx
