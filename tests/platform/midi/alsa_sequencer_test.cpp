#include "midi/alsa_sequencer.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "midi/unique_id.h"

namespace pdx::midi {
namespace {

TEST(AlsaSequencer, PortCapabilitiesGiveSourcesAndDestinations) {
  struct Case {
    unsigned caps;
    bool source;
    bool destination;
  };
  const unsigned R = SND_SEQ_PORT_CAP_READ, SR = SND_SEQ_PORT_CAP_SUBS_READ;
  const unsigned W = SND_SEQ_PORT_CAP_WRITE, SW = SND_SEQ_PORT_CAP_SUBS_WRITE;
  const Case cases[] = {
      {R | SR, true, false},
      {W | SW, false, true},
      {R | SR | W | SW | SND_SEQ_PORT_CAP_DUPLEX, true, true},
      {R | W, false, false},  // no subscription allowed: not usable
      {R | SR | W | SW | SND_SEQ_PORT_CAP_NO_EXPORT, false, false},
  };
  for (const Case& c : cases) {
    const AlsaPortRole role = AlsaPortRoleFromCapability(c.caps);
    EXPECT_EQ(role.source, c.source) << c.caps;
    EXPECT_EQ(role.destination, c.destination) << c.caps;
  }
}

TEST(AlsaSequencer, UniqueIdsAreStableAndDifferByKindAndName) {
  const std::int32_t src = AlsaUniqueId(ObjectType::kSource, "USB Keys", "USB Keys MIDI 1");
  EXPECT_EQ(src, AlsaUniqueId(ObjectType::kSource, "USB Keys", "USB Keys MIDI 1"));
  EXPECT_NE(src, AlsaUniqueId(ObjectType::kDestination, "USB Keys", "USB Keys MIDI 1"));
  EXPECT_NE(src, AlsaUniqueId(ObjectType::kSource, "USB Keys", "USB Keys MIDI 2"));
  // The name boundary counts: "ab"+"c" is not "a"+"bc".
  EXPECT_NE(AlsaUniqueId(ObjectType::kSource, "ab", "c"),
            AlsaUniqueId(ObjectType::kSource, "a", "bc"));
  EXPECT_NE(StableUniqueId({}), 0);
}

TEST(AlsaSequencerThreads, ListsTheSequencerClientsAsDevices) {
  if (!AlsaSequencerAvailable()) GTEST_SKIP() << "no " << kAlsaSequencerPath;
  Server server;
  ASSERT_EQ(AttachAlsaSequencer(server), kNoError);
  // Every listed device has a name and belongs to the ALSA driver; every
  // endpoint can be found again by its unique ID.
  for (std::size_t i = 0; i < server.NumberOfDevices(); ++i) {
    const ObjectRef device = server.GetDevice(i);
    std::string owner;
    EXPECT_EQ(server.GetString(device, kPropertyDriverOwner, &owner), kNoError);
    EXPECT_EQ(owner, kAlsaOwnerName);
    for (std::size_t e = 0; e < server.NumberOfEntities(device); ++e) {
      const ObjectRef entity = server.GetEntity(device, e);
      for (std::size_t s = 0; s < server.EntityNumberOfSources(entity); ++s) {
        const ObjectRef source = server.EntitySource(entity, s);
        std::int32_t id = 0;
        ASSERT_EQ(server.GetInteger(source, kPropertyUniqueId, &id), kNoError);
        ObjectRef found = 0;
        EXPECT_EQ(server.FindByUniqueId(id, &found, nullptr), kNoError);
        EXPECT_EQ(found, source);
      }
    }
  }
}

}  // namespace
}  // namespace pdx::midi
