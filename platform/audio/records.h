// The records, codes and selectors of the audio device layer. Records that
// callers walk byte by byte (stream descriptions, buffer lists, time stamps,
// value ranges) keep their field order and sizes exactly; selectors and
// status codes are four-character codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx::audio {

// A four-character code packed big-endian into 32 bits: 'nsrt' is
// 0x6E737274.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

using Status = std::int32_t;
using ObjectID = std::uint32_t;
using DeviceID = ObjectID;
using StreamID = ObjectID;
using PropertyID = std::uint32_t;

constexpr DeviceID kNoDevice = 0;

// ---------------------------------------------------------------------------
// Status codes.
constexpr Status kNoError = 0;
constexpr Status kNotRunningError = static_cast<Status>(FourCC("stop"));
constexpr Status kUnspecifiedError = static_cast<Status>(FourCC("what"));
constexpr Status kUnknownPropertyError = static_cast<Status>(FourCC("who?"));
constexpr Status kBadPropertySizeError = static_cast<Status>(FourCC("!siz"));
constexpr Status kIllegalOperationError = static_cast<Status>(FourCC("nope"));
constexpr Status kBadDeviceError = static_cast<Status>(FourCC("!dev"));
constexpr Status kBadStreamError = static_cast<Status>(FourCC("!str"));
constexpr Status kUnsupportedOperationError = static_cast<Status>(FourCC("unop"));
constexpr Status kUnsupportedFormatError = static_cast<Status>(FourCC("!dat"));
constexpr Status kPermissionsError = static_cast<Status>(FourCC("!hog"));
// Out of memory, the platform's general code.
constexpr Status kMemoryFullError = -108;

// ---------------------------------------------------------------------------
// Wildcards of listener registrations.
constexpr std::uint32_t kWildcardChannel = 0xFFFFFFFFu;
constexpr std::uint8_t kWildcardSection = 0xFF;  // the isInput argument
constexpr PropertyID kWildcardProperty = FourCC("****");
// Channel 0 is the master control of a direction.
constexpr std::uint32_t kMasterChannel = 0;

// ---------------------------------------------------------------------------
// Hardware (process-wide) properties.
namespace hw {
constexpr PropertyID kDevices = FourCC("dev#");                    // DeviceID[]
constexpr PropertyID kDefaultInputDevice = FourCC("dIn ");         // DeviceID, settable
constexpr PropertyID kDefaultOutputDevice = FourCC("dOut");        // DeviceID, settable
constexpr PropertyID kDefaultSystemOutputDevice = FourCC("sOut");  // DeviceID, settable
}  // namespace hw

// Device properties. "Directional" ones are answered per direction (the
// isInput argument); "per channel" ones per channel, 0 being the master.
namespace prop {
constexpr PropertyID kDeviceName = FourCC("name");                   // C string
constexpr PropertyID kName = FourCC("lnam");                         // StringRef (release it)
constexpr PropertyID kManufacturer = FourCC("lmak");                 // StringRef
constexpr PropertyID kDeviceUID = FourCC("uid ");                    // StringRef
constexpr PropertyID kModelUID = FourCC("muid");                     // StringRef
constexpr PropertyID kTransportType = FourCC("tran");                // u32 four-character code
constexpr PropertyID kIsAlive = FourCC("livn");                      // u32
constexpr PropertyID kIsRunning = FourCC("goin");                    // u32
constexpr PropertyID kIsHidden = FourCC("hidn");                     // u32
constexpr PropertyID kCanBeDefault = FourCC("dflt");                 // u32, directional
constexpr PropertyID kNominalSampleRate = FourCC("nsrt");            // f64, settable
constexpr PropertyID kAvailableNominalSampleRates = FourCC("nsr#");  // ValueRange[]
constexpr PropertyID kBufferFrameSize = FourCC("fsiz");              // u32, settable
constexpr PropertyID kBufferFrameSizeRange = FourCC("fsz#");         // ValueRange
constexpr PropertyID kLatency = FourCC("ltnc");                      // u32, directional
constexpr PropertyID kSafetyOffset = FourCC("saft");                 // u32, directional
constexpr PropertyID kStreamFormat =
    FourCC("sfmt");  // StreamBasicDescription, directional, settable
constexpr PropertyID kStreamFormats = FourCC("sfm#");  // StreamBasicDescription[], directional
constexpr PropertyID kStreamConfiguration = FourCC("slay");  // BufferList, directional
constexpr PropertyID kStreams = FourCC("stm#");              // StreamID[], directional
constexpr PropertyID kChannelName = FourCC("chnm");          // C string, per channel
constexpr PropertyID kVolumeScalar = FourCC("volm");         // f32 0..1, per channel, settable
constexpr PropertyID kVolumeRangeDecibels = FourCC("vdb#");  // ValueRange, per channel
constexpr PropertyID kDataSource = FourCC("ssrc");           // u32, directional, settable
constexpr PropertyID kDataSources = FourCC("ssc#");          // u32[], directional
constexpr PropertyID kIOCycleUsage = FourCC("ncyc");         // f32 0..1, settable
// Measured share of the cycle period spent in the I/O procs (f32, a peak
// that decays over about a hundred cycles); a property of this layer's own.
constexpr PropertyID kProcessorLoad = FourCC("pxld");
// Notifications (listeners only; a read answers the overload count and 0).
constexpr PropertyID kProcessorOverload = FourCC("over");
constexpr PropertyID kDeviceHasChanged = FourCC("diff");
}  // namespace prop

// Stream properties.
namespace stream_prop {
constexpr PropertyID kName = prop::kName;                // StringRef
constexpr PropertyID kDirection = FourCC("sdir");        // u32, 1 = input
constexpr PropertyID kStartingChannel = FourCC("schn");  // u32, 1-based
constexpr PropertyID kFormat = prop::kStreamFormat;      // settable
constexpr PropertyID kFormats = prop::kStreamFormats;
}  // namespace stream_prop

// Transport types.
namespace transport {
constexpr std::uint32_t kBuiltIn = FourCC("bltn");
constexpr std::uint32_t kAggregate = FourCC("grup");
constexpr std::uint32_t kVirtual = FourCC("virt");
constexpr std::uint32_t kPCI = FourCC("pci ");
constexpr std::uint32_t kUSB = FourCC("usb ");
constexpr std::uint32_t kFireWire = FourCC("1394");
}  // namespace transport

// Data sources.
namespace source {
constexpr std::uint32_t kInternalMicrophone = FourCC("imic");
constexpr std::uint32_t kExternalMicrophone = FourCC("emic");
constexpr std::uint32_t kLineIn = FourCC("line");
constexpr std::uint32_t kInternalSpeaker = FourCC("ispk");
constexpr std::uint32_t kHeadphones = FourCC("hdpn");
}  // namespace source

// ---------------------------------------------------------------------------
// Stream format.
constexpr std::uint32_t kFormatLinearPCM = FourCC("lpcm");
constexpr std::uint32_t kFormatFlagIsFloat = 1u << 0;
constexpr std::uint32_t kFormatFlagIsBigEndian = 1u << 1;
constexpr std::uint32_t kFormatFlagIsSignedInteger = 1u << 2;
constexpr std::uint32_t kFormatFlagIsPacked = 1u << 3;
constexpr std::uint32_t kFormatFlagIsAlignedHigh = 1u << 4;
constexpr std::uint32_t kFormatFlagIsNonInterleaved = 1u << 5;
constexpr std::uint32_t kFormatFlagIsNonMixable = 1u << 6;

// One stream's data format (40 bytes).
struct AudioStreamBasicDescription {
  double mSampleRate;
  std::uint32_t mFormatID;
  std::uint32_t mFormatFlags;
  std::uint32_t mBytesPerPacket;
  std::uint32_t mFramesPerPacket;
  std::uint32_t mBytesPerFrame;
  std::uint32_t mChannelsPerFrame;
  std::uint32_t mBitsPerChannel;
  std::uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);
static_assert(offsetof(AudioStreamBasicDescription, mFormatID) == 8);
static_assert(offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28);
static_assert(offsetof(AudioStreamBasicDescription, mReserved) == 36);

// The float format the layer hands to I/O procs: 32-bit native-endian
// floats, interleaved (one buffer per stream) or not (one per channel).
AudioStreamBasicDescription FloatFormat(double rate, std::uint32_t channels, bool non_interleaved);
// True for a format this layer can deliver (32-bit float linear PCM,
// native endian, packed, with consistent byte counts).
bool IsDeliverableFormat(const AudioStreamBasicDescription& f);
// Field-by-field equality (the reserved word included).
bool SameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b);

// One buffer of a buffer list: its channels (interleaved), byte size and data.
struct AudioBuffer {
  std::uint32_t mNumberChannels;
  std::uint32_t mDataByteSize;
  void* mData;
};
static_assert(sizeof(AudioBuffer) == 8 + sizeof(void*));

// A count and that many buffers; the array continues past its declared
// length.
struct AudioBufferList {
  std::uint32_t mNumberBuffers;
  AudioBuffer mBuffers[1];
};
static_assert(offsetof(AudioBufferList, mBuffers) == alignof(AudioBuffer));
// Bytes of a buffer list with n buffers (at least the declared record).
constexpr std::size_t BufferListSize(std::uint32_t n) {
  const std::size_t s = offsetof(AudioBufferList, mBuffers) + n * sizeof(AudioBuffer);
  return s < sizeof(AudioBufferList) ? sizeof(AudioBufferList) : s;
}

struct SMPTETime {
  std::int16_t mSubframes;
  std::int16_t mSubframeDivisor;
  std::uint32_t mCounter;
  std::uint32_t mType;
  std::uint32_t mFlags;
  std::int16_t mHours;
  std::int16_t mMinutes;
  std::int16_t mSeconds;
  std::int16_t mFrames;
};
static_assert(sizeof(SMPTETime) == 24);

constexpr std::uint32_t kTimeStampSampleTimeValid = 1u << 0;
constexpr std::uint32_t kTimeStampHostTimeValid = 1u << 1;
constexpr std::uint32_t kTimeStampRateScalarValid = 1u << 2;
constexpr std::uint32_t kTimeStampWordClockTimeValid = 1u << 3;
constexpr std::uint32_t kTimeStampSMPTETimeValid = 1u << 4;
constexpr std::uint32_t kTimeStampSampleHostTimeValid =
    kTimeStampSampleTimeValid | kTimeStampHostTimeValid;

// A time on the device's sample clock and the host clock (64 bytes).
struct AudioTimeStamp {
  double mSampleTime;
  std::uint64_t mHostTime;  // base::HostTime units
  double mRateScalar;
  std::uint64_t mWordClockTime;
  SMPTETime mSMPTETime;
  std::uint32_t mFlags;
  std::uint32_t mReserved;
};
static_assert(sizeof(AudioTimeStamp) == 64);
static_assert(offsetof(AudioTimeStamp, mSMPTETime) == 32);
static_assert(offsetof(AudioTimeStamp, mFlags) == 56);

// A closed range (rates, frame sizes, decibels).
struct AudioValueRange {
  double mMinimum;
  double mMaximum;
};
static_assert(sizeof(AudioValueRange) == 16);

// ---------------------------------------------------------------------------
// Callbacks.

// Called on the device's I/O thread once a cycle for every started proc.
// The input list is never null (it has no buffers on a device without
// input); the output list arrives cleared.
using IOProc = Status (*)(DeviceID device, const AudioTimeStamp* now,
                          const AudioBufferList* input_data, const AudioTimeStamp* input_time,
                          AudioBufferList* output_data, const AudioTimeStamp* output_time,
                          void* client_data);
// Called on the notification thread.
using DevicePropertyListenerProc = Status (*)(DeviceID device, std::uint32_t channel,
                                              std::uint8_t is_input, PropertyID property,
                                              void* client_data);
using HardwarePropertyListenerProc = Status (*)(PropertyID property, void* client_data);

}  // namespace pdx::audio
