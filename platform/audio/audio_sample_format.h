#pragma once

#include <cstddef>
#include <cstdint>

// Sample formats a sound sink takes. Frames are interleaved; every format is little-endian, native on
// this platform. Fixed8_24 is a signed 32-bit integer with 24 fraction bits (1.0 is 1 << 24).
enum class AudioSampleFormat { U8, S16, S32, Float32, Fixed8_24 };

std::size_t audioBytesPerSample(AudioSampleFormat format);

// The format a sink stores or hands to its device: the same, except 8.24 fixed point, which becomes
// float (value / 2^24, exact for samples from -1 to 1).
AudioSampleFormat audioStoredSampleFormat(AudioSampleFormat format);

// Converts count samples from one format to another, multiplying by gain. A gain of 1 between equal
// formats copies the bytes unchanged; integer results are rounded and clamped to their range.
void convertAudioSamples(const void* source, AudioSampleFormat sourceFormat, void* destination,
                         AudioSampleFormat destinationFormat, std::size_t count, float gain);
