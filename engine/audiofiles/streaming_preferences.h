// The streaming layer's user defaults and the whole-disk list.
//
// Keys of the application's own preferences (a stored value may be a
// number or a string; anything else counts as absent and the default is
// written back):
//   "XSTREAM"             6      feature bits ("xspf"): 4 allows MP3 files,
//                                8 switches on the streaming timing trace
//   "XSTREAM_TRACE"       0      trace bits; bit 0 times every descriptor read
//   "XSTREAM_READAHEAD"   0      read-ahead value ("xspr")
//   "XSTREAM_FEEDERRANGE" 32768  bytes of the buffered source in front of
//                                each descriptor ("xsfe")
#pragma once

#include <array>
#include <cstdint>

namespace pdx {

inline constexpr std::uint32_t kStreamPrefKeep = 0xFFFFFFFFu;

// Reads "XSTREAM"; the low 32 bits go to *out when given.
std::uint32_t StreamPrefFlags(std::uint32_t* out = nullptr);
// Reads "XSTREAM_TRACE" into the process-wide trace word.
void StreamPrefTrace();
// A word other than kStreamPrefKeep is stored first; the stored value is
// written back to the word and returned.
std::uint32_t StreamPrefReadAhead(std::uint32_t* io = nullptr);
std::uint32_t StreamPrefFeederRange(std::uint32_t* io = nullptr);
// The flush hook of the streaming trace: nothing to flush; 0.
int FlushStreamTrace();
// The low 16 bits of the process-wide trace word.
std::uint16_t StreamingTraceFlags();
void SetStreamingTraceWord(std::uint32_t word);

// The whole disks of the machine, from sysfs: up to 16, each with its name
// and its block-device name, cut to 30 characters.
struct DiskList {
  std::uint32_t host_port = 0;
  std::uint32_t master_port = 0;
  std::uint32_t count = 0;
  std::array<std::array<char, 31>, 16> names{};
  std::array<std::array<char, 31>, 16> bsd_names{};
};
// Fills the list from a sysfs block folder (the system's by default).
void InitDiskList(DiskList* list, const char* sys_block = "/sys/block");
// The index of the disk whose device name the descriptor's mount source
// contains (first match, case-insensitive); 0 when none.
std::uint32_t DiskIndexOfDescriptor(const DiskList& list, int descriptor);
// The same for a given mount source (the source field of mountinfo).
std::uint32_t DiskIndexOfMountSource(const DiskList& list, const char* source);

}  // namespace pdx
