#pragma once

// The sound types that the audio queue and the output unit share: results, four-character codes,
// linear PCM formats and their flags, stream descriptions and time stamps.

#include <cstdint>

using OSStatus = std::int32_t;
using AudioFormatID = std::uint32_t;
using AudioFormatFlags = std::uint32_t;

constexpr OSStatus noErr = 0;

constexpr std::uint32_t audioFourCharCode(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// Formats.
constexpr AudioFormatID kAudioFormatLinearPCM = audioFourCharCode("lpcm");
constexpr AudioFormatID kAudioFormatMPEG4AAC = audioFourCharCode("aac ");
constexpr AudioFormatID kAudioFormatMPEGLayer3 = audioFourCharCode(".mp3");
constexpr AudioFormatID kAudioFormatAC3 = audioFourCharCode("ac-3");

// Linear PCM flags.
constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 1u << 0;
constexpr AudioFormatFlags kAudioFormatFlagIsBigEndian = 1u << 1;
constexpr AudioFormatFlags kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 1u << 3;
constexpr AudioFormatFlags kAudioFormatFlagIsAlignedHigh = 1u << 4;
constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 1u << 5;
constexpr AudioFormatFlags kLinearPCMFormatFlagsSampleFractionShift = 7;
constexpr AudioFormatFlags kLinearPCMFormatFlagsSampleFractionMask = 0x3Fu << kLinearPCMFormatFlagsSampleFractionShift;
// Signed, packed, 24 fraction bits: 8.24 fixed point (0xC2C with the non-interleaved flag).
constexpr AudioFormatFlags kAudioFormatFlagsCanonicalFixed824 =
    kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved |
    (24u << kLinearPCMFormatFlagsSampleFractionShift);

// 40 bytes, as the output unit's stream-format property takes it.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    AudioFormatID mFormatID = 0;
    AudioFormatFlags mFormatFlags = 0;
    std::uint32_t mBytesPerPacket = 0;
    std::uint32_t mFramesPerPacket = 0;
    std::uint32_t mBytesPerFrame = 0;
    std::uint32_t mChannelsPerFrame = 0;
    std::uint32_t mBitsPerChannel = 0;
    std::uint32_t mReserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

constexpr std::uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr std::uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioTimeStamp {
    double mSampleTime = 0;       // frames played since the queue or unit last started
    std::uint64_t mHostTime = 0;  // steady clock, nanoseconds
    double mRateScalar = 1.0;
    std::uint64_t mWordClockTime = 0;
    std::uint32_t mFlags = 0;
    std::uint32_t mReserved = 0;
};
