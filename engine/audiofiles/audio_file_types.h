// Shared vocabulary of the audio-file services: the status codes, the
// four-character codes, the stream description and the exceptions that
// carry a status up to the flat entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "audio/records.h"

namespace pdx {

using OSStatus = std::int32_t;
using AudioStreamBasicDescription = audio::AudioStreamBasicDescription;

// A four-character code as a big-endian character value.
constexpr std::uint32_t Fcc(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}
constexpr OSStatus FccStatus(const char (&s)[5]) { return static_cast<OSStatus>(Fcc(s)); }

namespace afstatus {
inline constexpr OSStatus kNoErr = 0;
inline constexpr OSStatus kFileNotOpen = -38;
inline constexpr OSStatus kEndOfFile = -39;
inline constexpr OSStatus kParam = -50;
inline constexpr OSStatus kMemFull = -108;
inline constexpr OSStatus kNonPCMClientFormat = -66563;
inline constexpr OSStatus kInvalidChannelMap = -66564;
inline constexpr OSStatus kOperationOrder = -66565;
inline constexpr OSStatus kUnknownPacketSize = -66567;
inline constexpr OSStatus kUnspecified = FccStatus("wht?");
inline constexpr OSStatus kUnsupportedFileType = FccStatus("typ?");
inline constexpr OSStatus kUnsupportedDataFormat = FccStatus("fmt?");
inline constexpr OSStatus kUnsupportedProperty = FccStatus("pty?");
inline constexpr OSStatus kBadPropertySize = FccStatus("!siz");
inline constexpr OSStatus kPermissions = FccStatus("prm?");
inline constexpr OSStatus kNotOptimized = FccStatus("optm");
inline constexpr OSStatus kInvalidChunk = FccStatus("chk?");
inline constexpr OSStatus kInvalidPacket = FccStatus("pck?");
inline constexpr OSStatus kOperationNotSupported = FccStatus("op??");
inline constexpr OSStatus kOffsetTooLarge = FccStatus("off?");
inline constexpr OSStatus kInvalidFile = FccStatus("dta?");
}  // namespace afstatus

// Format codes and flags of stream descriptions.
inline constexpr std::uint32_t kFormatLinearPCM = Fcc("lpcm");
inline constexpr std::uint32_t kFormatULaw = Fcc("ulaw");
inline constexpr std::uint32_t kFormatALaw = Fcc("alaw");
namespace fmtflag {
inline constexpr std::uint32_t kFloat = 1u << 0;
inline constexpr std::uint32_t kBigEndian = 1u << 1;
inline constexpr std::uint32_t kSignedInteger = 1u << 2;
inline constexpr std::uint32_t kPacked = 1u << 3;
inline constexpr std::uint32_t kAlignedHigh = 1u << 4;
inline constexpr std::uint32_t kNonInterleaved = 1u << 5;
inline constexpr std::uint32_t kNonMixable = 1u << 6;
}  // namespace fmtflag

// A step that fails deep inside a file object throws its status; the flat
// entries catch it.
struct AudioFileStatusError {
  OSStatus status;
};
[[noreturn]] inline void ThrowStatus(OSStatus status) { throw AudioFileStatusError{status}; }
inline void ThrowIfError(OSStatus status) {
  if (status != 0) ThrowStatus(status);
}

// The converting reader's exception: a message of at most 255 characters
// and a status.
class CAXException : public std::exception {
 public:
  CAXException(const char* message, OSStatus status) : status_(status) {
    std::snprintf(message_, sizeof message_, "%s", message ? message : "");
  }
  const char* what() const noexcept override { return message_; }
  OSStatus status() const { return status_; }

 private:
  char message_[256];
  OSStatus status_;
};

// Completion of an asynchronous read or write: called with its refcon.
using AudioFileCompletionProc = void (*)(void* refcon);
struct AudioFileCompletion {
  AudioFileCompletionProc proc = nullptr;
  void* refcon = nullptr;
};
inline void CallCompletion(const AudioFileCompletion* completion) {
  if (completion && completion->proc) completion->proc(completion->refcon);
}

}  // namespace pdx
