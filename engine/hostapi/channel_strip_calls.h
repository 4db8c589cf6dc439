// Channel-strip settings through the host interface: a channel turned into
// channel-strip data (its configuration record followed by an end record)
// and back, described by type, name, category and instrument, reset, and
// copied and pasted through one process-wide clipboard.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapi/host_frame.h"

namespace pdx {

// The marker a copy carries in the 16 bits at byte 10 (read 0x3412 on a
// machine of the other byte order).
inline constexpr std::uint16_t kChannelStripMarker = 0x1234;
inline constexpr std::int32_t kChannelStripEndRecord = 14;

// With a buffer, writes the data into it; copies the name and category
// (at most max_length characters each, empty without a name record);
// answers the data size (0 when the instance is no channel).
std::int32_t GetChannelStripData(VRDOCUMENT* handle, std::int32_t instance, std::uint8_t* buffer,
                                 std::string* name, std::string* category,
                                 std::int32_t max_length);
// Loads the data onto the channel with the name and category: the loader's
// result.
std::int32_t SetChannelStripData(VRDOCUMENT* handle, std::int32_t instance,
                                 std::uint8_t* data, std::int32_t size, const char* name,
                                 const char* category);
// The type's character ('@', 'A', 'B', 'C', 'L', 'E', 'F'), or -1 without a
// valid marker or for type 7.
std::int32_t GetChannelStripType(VRDOCUMENT* handle, const std::uint8_t* data, std::int32_t size);
// A value by selector (0-7: 1; 8 name; 9 category; 10 channels; 11 icon;
// 12 input monitoring; 13 input; 14 the first instrument's plug-in code;
// 15 the sampler's instrument name). Data in the other byte order is
// converted in place first. Texts are answered through *text.
std::intptr_t GetChannelStripInfo(VRDOCUMENT* handle, std::int32_t selector, std::uint8_t* data,
                                  std::int32_t size);
// 0, or 2 without a channel or text or when the name-and-category record
// cannot be made.
std::int32_t SetChannelStripName(VRDOCUMENT* handle, std::int32_t instance, const char* name);
std::int32_t SetChannelStripCategory(VRDOCUMENT* handle, std::int32_t instance,
                                     const char* category);
// One process-wide path (the instance is not used).
std::string GetChannelStripFullPath(VRDOCUMENT* handle, std::int32_t instance);
std::int32_t SetChannelStripFullPath(VRDOCUMENT* handle, std::int32_t instance,
                                     const char* path);
std::int32_t ResetChannelStrip(VRDOCUMENT* handle, std::int32_t instance);
std::int32_t CanPasteChannelStrip(VRDOCUMENT* handle, std::int32_t instance);
std::int32_t CopyChannelStrip(VRDOCUMENT* handle, std::int32_t instance);
std::int32_t PasteChannelStrip(VRDOCUMENT* handle, std::int32_t instance);

// The channel-strip loader (installed by the channel-strip settings of the
// audio configuration, issue 13): loads data onto a channel's record in a
// mode (0 settings, 15 reset, 47 paste) and answers its result. Null
// answers 1: nothing loaded.
using ChannelStripLoaderFn = std::int32_t (*)(std::int32_t instance, std::uint8_t* data,
                                              std::int32_t size, std::int32_t mode);
void SetChannelStripLoader(ChannelStripLoaderFn loader);

}  // namespace pdx
