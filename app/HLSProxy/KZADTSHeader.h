#pragma once

// The 7-byte ADTS header that goes before each raw AAC frame in a transport stream, built from the
// stream's AudioSpecificConfig.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct KZADTSHeader {
    int profile = 1;  // object type less 1 (0 to 3)
    int samplingIndex = 4;
    int channelConfiguration = 2;

    // The header values of an AudioSpecificConfig; nullopt with the reason when the config is short,
    // uses an object type ADTS cannot carry, an explicit sampling frequency or a channel layout of its own.
    static std::optional<KZADTSHeader> fromAudioSpecificConfig(const std::uint8_t* config, std::size_t size,
                                                                std::string* error);

    static constexpr std::size_t kSize = 7;
    // Largest raw frame one header can carry (13-bit frame length).
    static constexpr std::size_t kMaxPayload = 8191 - kSize;

    // The header of a frame of `payloadSize` bytes (at most kMaxPayload).
    std::array<std::uint8_t, kSize> headerForPayload(std::size_t payloadSize) const;
};
