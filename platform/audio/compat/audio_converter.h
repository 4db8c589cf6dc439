// The audio converter and audio format calls the audio-file services make
// by name. A converter turns packets of one stream description into
// packets of another: linear PCM of any width (8 to 64 bits, integer or
// float), either byte order, packed or aligned high or low in a wider
// word, interleaved or not, µ-law and A-law; channels are mapped by the
// input and output channel layouts or an explicit channel map; sample
// rates are converted through libswresample. Other formats: "fmt?".
//
// Threads: one converter is used by one thread at a time.
#pragma once

#include <cstdint>

#include "audio/records.h"

namespace pdx {

using OSStatus = std::int32_t;
using audio::AudioBuffer;
using audio::AudioBufferList;
using audio::AudioStreamBasicDescription;

struct AudioStreamPacketDescription {
  std::int64_t mStartOffset = 0;
  std::uint32_t mVariableFramesInPacket = 0;
  std::uint32_t mDataByteSize = 0;
};
static_assert(sizeof(AudioStreamPacketDescription) == 16);

struct AudioChannelDescription {
  std::uint32_t mChannelLabel = 0;
  std::uint32_t mChannelFlags = 0;
  float mCoordinates[3] = {0, 0, 0};
};
static_assert(sizeof(AudioChannelDescription) == 20);

// A layout: tag, bitmap, count, then that many descriptions (the array
// continues past its declared length). 12 + 20 x n bytes.
struct AudioChannelLayout {
  std::uint32_t mChannelLayoutTag = 0;
  std::uint32_t mChannelBitmap = 0;
  std::uint32_t mNumberChannelDescriptions = 0;
  AudioChannelDescription mChannelDescriptions[1];
};
constexpr std::uint32_t ChannelLayoutSize(std::uint32_t descriptions) {
  return 12 + 20 * descriptions;
}

inline constexpr std::uint32_t kChannelLayoutTagUseDescriptions = 0;
inline constexpr std::uint32_t kChannelLayoutTagUseBitmap = 0x10000;
inline constexpr std::uint32_t kChannelLabelUnknown = 0xFFFFFFFFu;

struct OpaqueAudioConverter;
using AudioConverterRef = OpaqueAudioConverter*;

// Supplies input: sets *ioNumberDataPackets (0 = end of data) and points
// ioData's buffers at the packets. A non-zero status ends the fill call
// with that status (after the frames already made).
using AudioConverterComplexInputDataProc =
    OSStatus (*)(AudioConverterRef converter, std::uint32_t* ioNumberDataPackets,
                 AudioBufferList* ioData, AudioStreamPacketDescription** outDataPacketDescription,
                 void* inUserData);

OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter);
OSStatus AudioConverterDispose(AudioConverterRef converter);
OSStatus AudioConverterReset(AudioConverterRef converter);
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef converter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData,
                                         std::uint32_t* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription);
OSStatus AudioConverterGetPropertyInfo(AudioConverterRef converter, std::uint32_t inPropertyID,
                                       std::uint32_t* outSize, unsigned char* outWritable);
OSStatus AudioConverterGetProperty(AudioConverterRef converter, std::uint32_t inPropertyID,
                                   std::uint32_t* ioPropertyDataSize, void* outPropertyData);
OSStatus AudioConverterSetProperty(AudioConverterRef converter, std::uint32_t inPropertyID,
                                   std::uint32_t inPropertyDataSize, const void* inPropertyData);

// Format questions: "fexf" (u32: 1 when the format is externally framed),
// "fmti" (completes a stream description in place), "fnam" (the format's
// name, a new std::string*), "bmtg" and others: "pty?".
OSStatus AudioFormatGetPropertyInfo(std::uint32_t inPropertyID, std::uint32_t inSpecifierSize,
                                    const void* inSpecifier, std::uint32_t* outPropertyDataSize);
OSStatus AudioFormatGetProperty(std::uint32_t inPropertyID, std::uint32_t inSpecifierSize,
                                const void* inSpecifier, std::uint32_t* ioPropertyDataSize,
                                void* outPropertyData);

// The channel count a layout describes: descriptions, bitmap bits or the
// tag's low 16 bits.
std::uint32_t AudioChannelLayoutChannelCount(const AudioChannelLayout* layout);

// µ-law and A-law (G.711).
std::int16_t ULawToLinear(std::uint8_t v);
std::uint8_t LinearToULaw(std::int16_t v);
std::int16_t ALawToLinear(std::uint8_t v);
std::uint8_t LinearToALaw(std::int16_t v);

}  // namespace pdx
