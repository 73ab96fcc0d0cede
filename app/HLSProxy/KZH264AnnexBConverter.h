#pragma once

// Turns H.264 access units with length-prefixed NAL units (as MP4, Matroska and FLV carry them) into the
// Annex B byte stream a transport stream needs: a start code before each NAL unit, and the sequence and
// picture parameter sets of the avcC before each IDR access unit that does not carry its own. Every
// length read from the avcC or a packet is checked against what is there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What decides the output of later packets; a copy of it reproduces them.
struct KZH264AnnexBState {
    std::uint8_t lengthSize = 0;
    bool firstIDRSeen = false;
    bool extradataParsed = false;

    bool operator==(const KZH264AnnexBState&) const = default;
};

class KZH264AnnexBConverter {
public:
    // Reads the avcC; false with the reason when it is malformed.
    bool open(const std::uint8_t* avcC, std::size_t size, std::string* error);

    // Converts one access unit; false with the reason when a NAL length runs past the packet.
    bool convert(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string* error);

    const KZH264AnnexBState& state() const { return state_; }
    void setState(const KZH264AnnexBState& state) { state_ = state; }
    // The parameter sets of the avcC with start codes.
    const std::vector<std::uint8_t>& parameterSets() const { return parameterSets_; }

private:
    KZH264AnnexBState state_;
    std::vector<std::uint8_t> parameterSets_;
};
