/*
 * Turns one access unit at a time into a key-frame flag, picture type and structure, and writes
 * profile and level into the caller's parameters. The sniffer member carries parameter sets and
 * SEI state from call to call, so units have to arrive in stream order. The first slice, together
 * with the SEI state, decides the result; later slices matter just for profile and level.
 */
#include "app/MediaSupport/KZH264SnifferParser.h"

#include <vector>

namespace {

// The argument indexes the table directly, so it must be 0 to 4; 2, for instance, gives I.
AVPictureType pictureTypeOf(int sliceType) {
    static constexpr AVPictureType kTypes[5] = {AV_PICTURE_TYPE_P, AV_PICTURE_TYPE_B, AV_PICTURE_TYPE_I,
                                                AV_PICTURE_TYPE_SP, AV_PICTURE_TYPE_SI};
    return kTypes[sliceType];
}

}  // namespace

KZH264SnifferParser::KZH264SnifferParser(int ticksPerFrame, AVRational timeBase) {
    sniffer_.storeOriginalParameters(ticksPerFrame, timeBase);
}

KZH264SnifferParser::Result KZH264SnifferParser::parse(AVCodecParameters* parameters, const std::uint8_t* data,
                                                       std::size_t size) {
    if (!started_) {
        // Set before the size check, so extradata that appears after the first call is not read.
        started_ = true;
        if (parameters->extradata_size > 0)
            sniffer_.decodeExtradata(parameters->extradata, static_cast<std::size_t>(parameters->extradata_size));
    }
    Result result;
    const std::vector<KZH264SliceHeader> slices = sniffer_.scanAccessUnit(data, size);
    if (slices.empty()) return result;
    const KZH264SliceHeader& first = slices.front();
    // A recovery count of 0 is a valid recovery point, hence >= and not >.
    result.keyFrame = first.nalType == 5 || sniffer_.seiState().recoveryFrameCount >= 0;
    result.pictureType = pictureTypeOf(first.sliceType);
    result.pictureStructure = !first.fieldPicture ? AV_PICTURE_STRUCTURE_FRAME
                              : first.bottomField ? AV_PICTURE_STRUCTURE_BOTTOM_FIELD
                                                  : AV_PICTURE_STRUCTURE_TOP_FIELD;
    // Every slice sets the profile and level of its set.
    for (const KZH264SliceHeader& slice : slices) {
        if (const KZH264SequenceParameterSet* sps = sniffer_.sequenceParameterSet(slice.sequenceParameterSetID)) {
            parameters->profile = KZH264ProfileOf(*sps);
            parameters->level = sps->levelIDC;
        }
    }
    return result;
}
