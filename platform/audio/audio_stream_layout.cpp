/*
 * Turns a stream description into the layout its buffers are read by, or an error code.
 * describeAudioStream checks the rate and channel count, fills in the sink's rate and channels,
 * then chooses by format ID: linear PCM goes on to describeLinearPCM, which matches flags and
 * sizes against the supported sample formats, while AAC, MP3 and AC-3 get a fixed float layout.
 * Fields are written as the checks pass, so the layout counts only when noErr comes back.
 */
#include "platform/audio/audio_stream_layout.h"

#include <cmath>

namespace {

constexpr std::uint32_t kMaxChannels = 64;
constexpr double kMaxSampleRate = 768000;

OSStatus describeLinearPCM(const AudioStreamBasicDescription& format, AudioStreamLayout* layout) {
    const AudioFormatFlags flags = format.mFormatFlags;
    if (flags & kAudioFormatFlagIsBigEndian) return kAudioFormatUnsupportedDataFormatError;
    // The fraction count sits in bits 7 to 12: flags 0xC2C masked give 0xC00, which shifted by 7
    // is 24.
    const std::uint32_t fraction = (flags & kLinearPCMFormatFlagsSampleFractionMask) >> kLinearPCMFormatFlagsSampleFractionShift;
    const bool isFloat = flags & kAudioFormatFlagIsFloat;
    const bool isSigned = flags & kAudioFormatFlagIsSignedInteger;
    AudioSampleFormat sampleFormat;
    if (isFloat && format.mBitsPerChannel == 32 && fraction == 0) {
        sampleFormat = AudioSampleFormat::Float32;
    } else if (isFloat) {
        return kAudioFormatUnsupportedDataFormatError;
    } else if (fraction == 24 && isSigned && format.mBitsPerChannel == 32) {
        sampleFormat = AudioSampleFormat::Fixed8_24;
    } else if (fraction != 0) {
        return kAudioFormatUnsupportedDataFormatError;
    } else if (isSigned && format.mBitsPerChannel == 16) {
        sampleFormat = AudioSampleFormat::S16;
    } else if (isSigned && format.mBitsPerChannel == 32) {
        sampleFormat = AudioSampleFormat::S32;
    } else if (!isSigned && format.mBitsPerChannel == 8) {
        sampleFormat = AudioSampleFormat::U8;
    } else {
        return kAudioFormatUnsupportedDataFormatError;
    }
    const std::size_t sampleBytes = audioBytesPerSample(sampleFormat);
    const std::size_t channels = format.mChannelsPerFrame;
    // Tested first, so a mono stream counts as interleaved even with the non-interleaved flag. For
    // 16-bit stereo, 4 bytes per frame is interleaved, and 2 with the flag is planar.
    if (format.mBytesPerFrame == sampleBytes * channels) {
        layout->planar = false;
    } else if ((flags & kAudioFormatFlagIsNonInterleaved) && format.mBytesPerFrame == sampleBytes) {
        layout->planar = true;
    } else {
        return kAudioFormatUnsupportedDataFormatError;
    }
    layout->compressed = false;
    // Covers all channels even when planar, where mBytesPerFrame covers one: planar Float32 stereo
    // has 4 there and 8 here.
    layout->bytesPerFrame = sampleBytes * channels;
    layout->sinkFormat.sampleFormat = sampleFormat;
    return noErr;
}

}  // namespace

OSStatus describeAudioStream(const AudioStreamBasicDescription& format, AudioStreamLayout* layout) {
    // The negated range also rejects a NaN rate, which fails both comparisons.
    if (!(format.mSampleRate >= 1 && format.mSampleRate <= kMaxSampleRate) || format.mChannelsPerFrame == 0 ||
        format.mChannelsPerFrame > kMaxChannels) {
        return kAudioFormatUnsupportedDataFormatError;
    }
    layout->sinkFormat.sampleRate = static_cast<int>(std::lround(format.mSampleRate));
    layout->sinkFormat.channels = static_cast<int>(format.mChannelsPerFrame);
    switch (format.mFormatID) {
        case kAudioFormatLinearPCM: return describeLinearPCM(format, layout);
        case kAudioFormatMPEG4AAC:
        case kAudioFormatMPEGLayer3:
        case kAudioFormatAC3:
            layout->compressed = true;
            layout->planar = false;
            layout->bytesPerFrame = 0;
            layout->sinkFormat.sampleFormat = AudioSampleFormat::Float32;
            return noErr;
        default: return kAudioFormatUnsupportedDataFormatError;
    }
}
