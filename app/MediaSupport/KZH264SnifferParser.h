#pragma once

#include <cstddef>
#include <cstdint>

#include "app/MediaSupport/KZH264Sniffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

// The H.264 sniffer's parser entry over complete access units: it keeps the stream's parameter sets and
// SEI state as the sniffer does, tells each unit's key-frame flag, picture type and structure, and sets the
// stream's profile and level from the sequence parameter set of every slice.
class KZH264SnifferParser {
public:
    struct Result {
        bool keyFrame = false;  // an IDR slice, or a recovery point
        AVPictureType pictureType = AV_PICTURE_TYPE_NONE;
        AVPictureStructure pictureStructure = AV_PICTURE_STRUCTURE_UNKNOWN;
    };

    // The stream's starting timing, kept as the sniffer keeps it.
    KZH264SnifferParser(int ticksPerFrame, AVRational timeBase);

    // The first call also reads the parameters' extradata. A unit without a slice whose parameter sets are
    // known answers no picture type.
    Result parse(AVCodecParameters* parameters, const std::uint8_t* data, std::size_t size);

    const KZH264Sniffer& sniffer() const { return sniffer_; }

private:
    KZH264Sniffer sniffer_;
    bool started_ = false;
};
