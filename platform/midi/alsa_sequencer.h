// The ALSA sequencer backend. Every sequencer client (other than the system
// client and our own) becomes a device named after it; every port a device
// can read from or write to becomes an entity with a source and/or a
// destination. Unique IDs are hashed from the client and port names, so a
// device keeps its IDs across runs and replugging. Clients and ports that
// come and go are followed through the system announce port.
#pragma once

#include <cstdint>
#include <string_view>

#include "midi/server.h"

namespace pdx::midi {

inline constexpr char kAlsaSequencerPath[] = "/dev/snd/seq";
inline constexpr std::string_view kAlsaOwnerName = "org.pendralux.midi.alsa";

// True where the kernel offers a sequencer.
bool AlsaSequencerAvailable();

// Opens the sequencer, lists its devices on `server` and starts following
// it. kServerStartError when the sequencer cannot be opened.
Status AttachAlsaSequencer(Server& server);

// What an ALSA port capability mask makes of a port.
struct AlsaPortRole {
  bool source = false;       // readable by subscription
  bool destination = false;  // writable by subscription
};
AlsaPortRole AlsaPortRoleFromCapability(unsigned capability);

// The stable unique ID of a device (empty port name), entity, source or
// destination.
std::int32_t AlsaUniqueId(ObjectType kind, std::string_view client_name,
                          std::string_view port_name);

}  // namespace pdx::midi
