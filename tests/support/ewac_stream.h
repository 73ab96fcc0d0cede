// "ewac" Auvela streams for tests: a tone encoded by the ffmpeg command line into ADTS, split
// into its raw AAC frames, with the stored header such a stream carries (VBR, its opaque data a
// type-2 configuration: the AudioSpecificConfig) and VBR packets of a few frames each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/auvela_writer.h"

struct EwacStream {
    std::string adtsPath;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    AuvelaBytes audioSpecificConfig;
    std::vector<AuvelaBytes> frames;
};

// Encodes seconds of a 440 Hz tone (AAC LC) into folder/name; nothing when ffmpeg fails or
// the file holds no frames.
std::optional<EwacStream> MakeEwacStream(const std::string& folder, const std::string& name, uint32_t sampleRate,
                                         uint16_t channels, double seconds);
// The raw frames of an ADTS stream and its AudioSpecificConfig.
std::optional<EwacStream> ReadAdtsFrames(const std::string& path);
// The stored version-5 header of the stream.
AuvelaBytes EwacHeader(const EwacStream& stream);
// Four seconds of a stereo tone at 44.1 kHz (173 frames) in the test's temporary folder, made
// once per test executable; empty (with a test failure) when ffmpeg cannot make it.
const EwacStream& EwacTestTone();
// FFmpeg's decode of a file: interleaved float at the file's rate and channels.
std::vector<float> FFmpegDecodeToFloat(const std::string& path);
// VBR packets of framesPerPacket frames each; a packet's time is its first frame's start in ms
// (1,024 samples a frame), its rule flag 0x0002.
std::vector<AuvelaPacket> EwacPackets(const EwacStream& stream, size_t framesPerPacket);
