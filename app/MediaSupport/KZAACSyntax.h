#pragma once

#include <cstddef>

class KZBitReader;

// How far the reading of one AAC syntax element came.
enum class KZAACElementStatus {
    Read,     // read completely: the next element starts where the reader stands
    Invalid,  // malformed
};

// The AAC raw data block syntax the sniffer reads, each element from just after its element id.
namespace KZAACSyntax {

// Single channel and LFE elements: the instance tag and one channel stream.
KZAACElementStatus readSingleChannelElement(KZBitReader& reader, int objectType, int samplingIndex);
// Channel pair elements: the tag, the common window and M/S mask, and both channel streams.
KZAACElementStatus readChannelPairElement(KZBitReader& reader, int objectType, int samplingIndex);
// Coupling channel elements: the targets, one channel stream and the gain element lists.
KZAACElementStatus readCouplingChannelElement(KZBitReader& reader, int objectType, int samplingIndex);
// Data stream elements are skipped whole.
KZAACElementStatus skipDataStreamElement(KZBitReader& reader, std::size_t alignmentBase);
// A program configuration element: 0 or more channels it describes, -1 when malformed. Byte alignment inside
// it is counted from the bit position `alignmentBase`.
int readProgramConfigElement(KZBitReader& reader, std::size_t alignmentBase);

}  // namespace KZAACSyntax
