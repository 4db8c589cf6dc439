// The set-up as clients see it: devices, entities, endpoints, their
// listing, properties and unique IDs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "midi/loopback.h"
#include "midi_test_support.h"

namespace pdx {
namespace {

// Two devices (the second offline), a device with one entity of its own, and
// two virtual sources (the second private).
struct Studio {
  midi::ScopedServer scoped;
  MIDIDeviceRef interface = 0, keys = 0, offline = 0;
  MIDIClientRef client = 0;
  MIDIEndpointRef virt = 0, hidden = 0;
  Studio() {
    midi::Server& s = scoped.server();
    interface = s.AddDevice(nullptr, "Vorfex MIDI 4x4", "Vorfex", "MIDI 4x4");
    for (const char* port : {"Port 1", "Port 2"}) {
      midi::EntitySpec e;
      e.name = port;
      s.AddEntity(interface, e);
    }
    offline = s.AddDevice(nullptr, "Old Box", "Vorfex", "Box");
    midi::EntitySpec e;
    e.name = "Out";
    s.AddEntity(offline, e);
    s.SetOffline(offline, true);
    keys = s.AddDevice(nullptr, "USB Keys", "Keysmith", "K61");
    midi::EntitySpec own;
    own.name = "USB Keys";
    own.embedded = true;
    own.destination = false;
    s.AddEntity(keys, own);
    EXPECT_EQ(MIDIClientCreate("Tastorim MIDI keyboard", nullptr, nullptr, &client), noErr);
    EXPECT_EQ(MIDISourceCreate(client, "Tastorim Keyboard", &virt), noErr);
    EXPECT_EQ(MIDISourceCreate(client, "Hidden", &hidden), noErr);
    EXPECT_EQ(MIDIObjectSetIntegerProperty(hidden, kMIDIPropertyPrivate, 1), noErr);
  }
};

std::string Str(MIDIObjectRef o, MIDIPropertyName name) {
  std::string s;
  const OSStatus st = MIDIObjectGetStringProperty(o, name, &s);
  return st == noErr ? s : "<" + std::to_string(st) + ">";
}

TEST(MidiSetupThreads, SourcesAreListedDeviceByDeviceThenVirtualSkippingOfflineAndPrivate) {
  Studio st;
  EXPECT_EQ(MIDIGetNumberOfDevices(), 3u);  // the offline one too
  EXPECT_EQ(MIDIGetDevice(1), st.offline);
  EXPECT_EQ(MIDIGetDevice(3), 0u);
  ASSERT_EQ(MIDIGetNumberOfSources(), 4u);
  const MIDIEntityRef p1 = MIDIDeviceGetEntity(st.interface, 0);
  const MIDIEntityRef p2 = MIDIDeviceGetEntity(st.interface, 1);
  EXPECT_EQ(MIDIGetSource(0), MIDIEntityGetSource(p1, 0));
  EXPECT_EQ(MIDIGetSource(1), MIDIEntityGetSource(p2, 0));
  EXPECT_EQ(MIDIGetSource(2), MIDIEntityGetSource(MIDIDeviceGetEntity(st.keys, 0), 0));
  EXPECT_EQ(MIDIGetSource(3), st.virt);
  EXPECT_EQ(MIDIGetSource(4), 0u);
  EXPECT_EQ(MIDIGetNumberOfDestinations(), 2u);  // the keyboard has none
  EXPECT_EQ(MIDIDeviceGetNumberOfEntities(st.interface), 2u);
  EXPECT_EQ(MIDIEntityGetNumberOfSources(p1), 1u);
  EXPECT_EQ(MIDIEntityGetNumberOfDestinations(MIDIDeviceGetEntity(st.keys, 0)), 0u);
  EXPECT_EQ(MIDIDeviceGetEntity(st.interface, 2), 0u);
  EXPECT_EQ(MIDIDeviceGetNumberOfEntities(p1), 0u);  // not a device

  // Back online: its source is listed again, in device order.
  ASSERT_EQ(st.scoped.server().SetOffline(st.offline, false), midi::kNoError);
  EXPECT_EQ(MIDIGetNumberOfSources(), 5u);
  EXPECT_EQ(MIDIGetSource(2), MIDIEntityGetSource(MIDIDeviceGetEntity(st.offline, 0), 0));
}

TEST(MidiSetupThreads, EndpointsInheritFromEntityAndDevice) {
  Studio st;
  const MIDIEntityRef p2 = MIDIDeviceGetEntity(st.interface, 1);
  const MIDIEndpointRef src = MIDIEntityGetSource(p2, 0);
  EXPECT_EQ(Str(src, kMIDIPropertyName), "Port 2");
  EXPECT_EQ(Str(src, kMIDIPropertyManufacturer), "Vorfex");
  EXPECT_EQ(Str(src, kMIDIPropertyModel), "MIDI 4x4");
  EXPECT_EQ(Str(src, kMIDIPropertyDisplayName), "Vorfex MIDI 4x4 Port 2");
  std::int32_t v = -1;
  EXPECT_EQ(MIDIObjectGetIntegerProperty(src, kMIDIPropertyIsEmbeddedEntity, &v), noErr);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(MIDIObjectGetIntegerProperty(src, kMIDIPropertyOffline, &v), noErr);
  EXPECT_EQ(v, 0);
  // A name of its own wins; the entity keeps its own.
  ASSERT_EQ(MIDIObjectSetStringProperty(src, kMIDIPropertyName, "Keys In"), noErr);
  EXPECT_EQ(Str(src, kMIDIPropertyName), "Keys In");
  EXPECT_EQ(Str(p2, kMIDIPropertyName), "Port 2");
  // A display name is not inherited: each level derives its own.
  ASSERT_EQ(MIDIObjectSetStringProperty(p2, kMIDIPropertyDisplayName, "Custom"), noErr);
  EXPECT_EQ(Str(src, kMIDIPropertyDisplayName), "Vorfex MIDI 4x4 Keys In");
  // A device's own port named like the device is shown once.
  const MIDIEndpointRef keys = MIDIEntityGetSource(MIDIDeviceGetEntity(st.keys, 0), 0);
  EXPECT_EQ(Str(keys, kMIDIPropertyDisplayName), "USB Keys");
  EXPECT_EQ(MIDIObjectGetIntegerProperty(keys, kMIDIPropertyIsEmbeddedEntity, &v), noErr);
  EXPECT_EQ(v, 1);
  // Virtual endpoints have only what they were given.
  EXPECT_EQ(Str(st.virt, kMIDIPropertyName), "Tastorim Keyboard");
  EXPECT_EQ(Str(st.virt, kMIDIPropertyDisplayName), "Tastorim Keyboard");
  EXPECT_EQ(MIDIObjectGetIntegerProperty(st.virt, kMIDIPropertyIsEmbeddedEntity, &v),
            kMIDIUnknownProperty);
  EXPECT_EQ(Str(st.virt, kMIDIPropertyModel), "<" + std::to_string(kMIDIUnknownProperty) + ">");
}

TEST(MidiSetupThreads, PropertyErrors) {
  Studio st;
  std::int32_t v = 0;
  std::string s;
  EXPECT_EQ(MIDIObjectGetIntegerProperty(st.virt, kMIDIPropertyName, &v), kMIDIWrongPropertyType);
  EXPECT_EQ(MIDIObjectGetStringProperty(st.virt, kMIDIPropertyUniqueID, &s),
            kMIDIWrongPropertyType);
  EXPECT_EQ(MIDIObjectGetIntegerProperty(st.virt, "no such", &v), kMIDIUnknownProperty);
  EXPECT_EQ(MIDIObjectGetIntegerProperty(0x7777, kMIDIPropertyOffline, &v), kMIDIObjectNotFound);
  EXPECT_EQ(MIDIObjectSetIntegerProperty(0x7777, kMIDIPropertyOffline, 1), kMIDIObjectNotFound);
  EXPECT_EQ(MIDIObjectGetIntegerProperty(st.virt, kMIDIPropertyOffline, nullptr), -50);
  EXPECT_EQ(st.scoped.server().RemoveProperty(st.virt, "no such"), kMIDIUnknownProperty);
  ASSERT_EQ(MIDIObjectSetIntegerProperty(st.virt, "custom", 5), noErr);
  EXPECT_EQ(st.scoped.server().RemoveProperty(st.virt, "custom"), midi::kNoError);
  EXPECT_EQ(MIDIObjectGetIntegerProperty(st.virt, "custom", &v), kMIDIUnknownProperty);
}

TEST(MidiSetupThreads, UniqueIdsAreUniqueStableAndFindTheirObject) {
  std::vector<std::int32_t> first_run;
  for (int run = 0; run < 2; ++run) {
    Studio st;
    std::vector<MIDIObjectRef> objects = {st.interface, st.keys, st.virt, st.hidden};
    for (ItemCount i = 0; i < MIDIGetNumberOfSources(); ++i) objects.push_back(MIDIGetSource(i));
    for (ItemCount i = 0; i < MIDIGetNumberOfDestinations(); ++i) {
      objects.push_back(MIDIGetDestination(i));
    }
    objects.push_back(MIDIDeviceGetEntity(st.interface, 0));
    std::vector<std::int32_t> ids;
    for (MIDIObjectRef o : objects) {
      std::int32_t id = 0;
      ASSERT_EQ(MIDIObjectGetIntegerProperty(o, kMIDIPropertyUniqueID, &id), noErr);
      EXPECT_NE(id, 0);
      ids.push_back(id);
    }
    std::vector<std::int32_t> distinct(ids);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (run == 0) {
      EXPECT_EQ(distinct.size(), std::set<MIDIObjectRef>(objects.begin(), objects.end()).size());
      first_run = ids;
    } else {
      EXPECT_EQ(ids, first_run);  // the same set-up gives the same IDs
    }

    MIDIObjectRef found = 0;
    MIDIObjectType type = kMIDIObjectType_Other;
    ASSERT_EQ(MIDIObjectFindByUniqueID(ids[2], &found, &type), noErr);
    EXPECT_EQ(found, st.virt);
    EXPECT_EQ(type, kMIDIObjectType_Source);
    EXPECT_EQ(MIDIObjectFindByUniqueID(ids[0], &found, &type), noErr);
    EXPECT_EQ(type, kMIDIObjectType_Device);

    // Setting an ID: taken ones and 0 are refused, a free one moves the object.
    EXPECT_EQ(MIDIObjectSetIntegerProperty(st.virt, kMIDIPropertyUniqueID, ids[0]),
              kMIDIIDNotUnique);
    EXPECT_EQ(MIDIObjectSetIntegerProperty(st.virt, kMIDIPropertyUniqueID, 0), kMIDIIDNotUnique);
    ASSERT_EQ(MIDIObjectSetIntegerProperty(st.virt, kMIDIPropertyUniqueID, 0x1234567), noErr);
    EXPECT_EQ(MIDIObjectFindByUniqueID(0x1234567, &found, nullptr), noErr);
    EXPECT_EQ(found, st.virt);
    EXPECT_EQ(MIDIObjectFindByUniqueID(ids[2], &found, nullptr), kMIDIObjectNotFound);
    EXPECT_EQ(found, 0u);
  }
}

TEST(MidiSetupThreads, SameNamesGetDifferentIdsAndAReplugGetsTheOldOnes) {
  midi::ScopedServer scoped;
  auto& loop = midi::LoopbackDriver::Attach(scoped.server());
  const MIDIDeviceRef a = loop.AddDevice("Twin");
  const MIDIDeviceRef b = loop.AddDevice("Twin");
  std::int32_t ida = 0, idb = 0;
  ASSERT_EQ(MIDIObjectGetIntegerProperty(a, kMIDIPropertyUniqueID, &ida), noErr);
  ASSERT_EQ(MIDIObjectGetIntegerProperty(b, kMIDIPropertyUniqueID, &idb), noErr);
  EXPECT_NE(ida, idb);
  const MIDIEndpointRef src = MIDIEntityGetSource(MIDIDeviceGetEntity(a, 0), 0);
  std::int32_t src_id = 0;
  ASSERT_EQ(MIDIObjectGetIntegerProperty(src, kMIDIPropertyUniqueID, &src_id), noErr);
  EXPECT_EQ(Str(a, kMIDIPropertyDriverOwner), midi::LoopbackDriver::kOwnerName);

  // Unplugged and plugged in again: the same IDs.
  ASSERT_EQ(scoped.server().RemoveDevice(a), midi::kNoError);
  EXPECT_EQ(MIDIGetNumberOfDevices(), 1u);
  const MIDIDeviceRef again = loop.AddDevice("Twin");
  std::int32_t id_again = 0, src_again = 0;
  ASSERT_EQ(MIDIObjectGetIntegerProperty(again, kMIDIPropertyUniqueID, &id_again), noErr);
  ASSERT_EQ(MIDIObjectGetIntegerProperty(MIDIEntityGetSource(MIDIDeviceGetEntity(again, 0), 0),
                                         kMIDIPropertyUniqueID, &src_again),
            noErr);
  EXPECT_EQ(id_again, ida);
  EXPECT_EQ(src_again, src_id);
}

TEST(MidiSetupThreads, PropertiesDictionaryHoldsInheritedAndDerivedValues) {
  Studio st;
  const MIDIEndpointRef src = MIDIEntityGetSource(MIDIDeviceGetEntity(st.interface, 0), 0);
  midi::PropertyMap props;
  ASSERT_EQ(st.scoped.server().GetProperties(src, &props), midi::kNoError);
  EXPECT_EQ(std::get<std::string>(props.at(kMIDIPropertyName)), "Port 1");
  EXPECT_EQ(std::get<std::string>(props.at(kMIDIPropertyManufacturer)), "Vorfex");
  EXPECT_EQ(std::get<std::int32_t>(props.at(kMIDIPropertyIsEmbeddedEntity)), 0);
  EXPECT_EQ(std::get<std::int32_t>(props.at(kMIDIPropertyOffline)), 0);
  EXPECT_EQ(std::get<std::string>(props.at(kMIDIPropertyDisplayName)), "Vorfex MIDI 4x4 Port 1");
  std::int32_t id = 0;
  MIDIObjectGetIntegerProperty(src, kMIDIPropertyUniqueID, &id);
  EXPECT_EQ(std::get<std::int32_t>(props.at(kMIDIPropertyUniqueID)), id);
  EXPECT_EQ(st.scoped.server().GetProperties(0x7777, &props), kMIDIObjectNotFound);
}

}  // namespace
}  // namespace pdx
