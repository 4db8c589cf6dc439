// Reading a loaded song's audio configurations into the form the running
// engine needs: configurations in the other byte order are converted field
// by field, old or foreign versions reset, older record forms upgraded,
// missing channel records made for every channel the driver offers, plug-in
// slots checked against the driver type's plug-in catalogue, and a
// configuration made for another driver type offered for copying to the
// active one. The integrity check runs after every structural change.
//
// All of it runs on the main thread, on the current song.
#pragma once

#include <cstdint>
#include <span>

#include "environment/audio_config_records.h"

namespace pdx {

class CSong;

// --- alert texts ---
inline constexpr const char* kConfigDamagedAlert = "[1][Audio configuration is damaged.][OK]";
inline constexpr const char* kConfigUnknownItemsAlert =
    "[1][Audio configuration contains unknown items.][Continue]";
inline constexpr const char* kConfigNewerVersionAlert =
    "[1][Audio configuration was created with a newer ^P version.][OK]";
inline constexpr const char* kStereoConvertedAlert =
    "[1][%@:|%ld stereo audio track and/or %ld stereo bus objects have been converted into a new "
    "format.][OK]";
inline constexpr const char* kForeignConfigurationAlert =
    "[2][This project contains an audio configuration that was created using "
    "\\U201C%@\\U201D.|The active audio device is currently \\U201C%@\\U201D.|Copy the audio "
    "configuration and reassign all Channel Strips to \\U201C%@\\U201D ?][Cancel|Convert]";
inline constexpr const char* kPluginMissingAlertShowAgain =
    "[1][%@: Plug-in \\U201C%s\\U201D%@%s not available!][OK|\\U221AShow this message again]";
inline constexpr const char* kPluginMissingAlert =
    "[1][%@: Plug-in \\U201C%s\\U201D%@%s not available!][OK]";

// --- byte order ---

// Converts a configuration block (or a channel-strip record) that is in the
// other byte order; nothing for a null block, a block in this machine's
// order or the song's empty placeholder (choice 0: the sentinel block; 1:
// the placeholder kept at song byte 2024).
void SwapAudioConfiguration(std::uint8_t* block, std::int32_t placeholder_choice);
// Converts an old-format block (16-bit record sizes) in the other order.
void SwapOldAudioConfiguration(std::uint8_t* block);
// Converts every configuration entry of the current song's configuration
// table (offsets 32 to 68 and 120 to 204), as the project loader does after
// converting a song stored in the other order.
void SwapSongAudioConfigurations();
// Writes a configuration that is in this machine's order into the other
// byte order, converting the same fields (for tools and tests: the stream a
// little-endian machine stores). `bytes` holds the whole block.
void WriteAudioConfigurationInOtherOrder(std::span<std::uint8_t> bytes);

// --- checks and reading ---

// The integrity check: the damaged and the unknown-items alerts.
void CheckAudioConfiguration(SAUCONFNODE* top);
// The top node of a driver type's configuration (made when missing), null
// without a current song or for a type outside 0 to 12. With `complete` 0
// only the version is handled.
SAUCONFNODE* ReadAudioConfiguration(std::int32_t driver_type, std::int32_t complete);
// Reads every driver type's configuration and offers to copy a foreign one.
std::int32_t ReadAllAudioConfigurations();

// --- plug-in slots ---
void CheckPluginSlots(AudioDriverTypeInfo* driver_record, SAUCONFNODE* top,
                      std::int32_t* show_again);
void UpgradePluginSlotBusses(SAUCONFPLUGIN* slot);

// --- copying between driver types ---
// What can be copied from type B's configuration (in `song`) to type A's:
// 0 nothing, -1 everything, else a mask.
std::int32_t CompareConfigurations(std::int32_t type_a, std::int32_t type_b, const CSong* song);

// --- stereo channels and renumbering ---
void SplitStereoChannel(SAUCONFNODE* top, std::int32_t stereo_kind, std::int32_t stereo_index,
                        std::int32_t right_half, std::int32_t sub_kind);
void ShiftChannelReferences(SAUCONFNODE* container, std::int32_t inserted_kind,
                            std::int32_t inserted_index);
void RenumberPluginSlots(SAUCONFNODE* top, SAUCONFNODE* channel, std::int32_t object_reference);

// The format texts of missing plug-ins ("mono - stereo", ...; null for a
// word not in the table).
const char* PluginFormatWordText(std::uint16_t word) noexcept;

}  // namespace pdx
