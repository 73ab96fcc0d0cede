// Writers of the audio family's stored stream headers (versions 3, 4 and 5), the rule-flags
// buffer, multi-stream headers, interleaved super blocks and packet runs, written from the
// stored layouts independently of the framework's readers, so that one misreading cannot pass
// both. Every field is written as given, also values a reader refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

using AuvelaBytes = std::vector<uint8_t>;

struct AuvelaV3Fields {
    // 0: the written length of the body behind this word.
    uint16_t headerLength = 0;
    uint16_t flavor = 2;
    uint32_t granularity = 2880;
    uint32_t bytesPerMinute = 48000;
    uint32_t totalBytes = 96000;
    std::string texts[4] = {"title", "author", "copyright", "app"};
    std::optional<uint8_t> flag2;
    // Written as a length byte and the text; rawCodecIdLength overrides the length byte.
    std::optional<std::string> codecId;
    std::optional<uint8_t> rawCodecIdLength;
};
AuvelaBytes AuvelaHeaderV3(const AuvelaV3Fields& fields);

// Header lengths of 0 are written as the bytes from offset 16 to the end (versions 4 and 5) or
// the bytes behind the length word (version 3).
struct AuvelaV4Fields {
    uint16_t version2 = 4;
    uint16_t revision = 0;
    uint16_t headerLength = 0;
    uint16_t flavor = 2;
    uint32_t granularity = 2736;
    uint32_t totalBytes = 200000;
    uint32_t bytesPerMinute = 120000;
    uint32_t unused36 = 0;
    uint16_t interleaveFactor = 12;
    uint16_t blockSize = 228;
    uint32_t userData = 0x01020304;
    // 16.16 fixed point is written from these two.
    uint16_t sampleRate = 8000;
    uint16_t sampleRateFraction = 0;
    uint16_t bitsPerSample = 16;
    uint16_t channels = 1;
    std::string interleaverId = "Int4";
    std::string codecId = "tarv";
    uint8_t interleaved = 1;
    uint8_t flag2 = 0;
    uint8_t streamType = 0;
    std::string texts[4] = {"title", "author", "copyright", "app"};
};
AuvelaBytes AuvelaHeaderV4(const AuvelaV4Fields& fields);

struct AuvelaV5Fields {
    uint16_t version2 = 5;
    uint16_t revision = 0;
    uint16_t headerLength = 0;
    uint16_t flavor = 3;
    uint32_t granularity = 2736;
    uint32_t totalBytes = 300000;
    uint32_t bytesPerMinute = 120000;
    uint32_t bytesPerMinute2 = 118000;
    uint16_t interleaveFactor = 12;
    uint16_t blockSize = 228;
    uint16_t frameSize = 38;
    uint32_t userData = 0x0A0B0C0D;
    uint16_t sampleRate = 22050;
    uint16_t actualSampleRate = 22050;
    uint16_t bitsPerSample = 16;
    uint16_t channels = 2;
    std::string interleaverId = "genr";
    std::string codecId = "tarv";
    uint8_t interleaved = 1;
    uint8_t flag2 = 0;
    uint8_t streamType = 0;
    // With a value, the present flag is 1 and the entries follow (written as given).
    std::optional<std::vector<uint16_t>> pattern;
    AuvelaBytes opaque = {0xC0, 0xDE, 0x01};
    // Set: the opaque length word says this instead of the real size.
    std::optional<uint32_t> rawOpaqueLength;
};
AuvelaBytes AuvelaHeaderV5(const AuvelaV5Fields& fields);

// "KDFF 1.0 Flags": a count (rawCount overrides it) and one 16-bit flag per rule.
AuvelaBytes AuvelaRuleFlags(const std::vector<uint16_t>& flags, std::optional<uint16_t> rawCount = {});

// "MLTI", the rule count, one sub-stream per rule, the sub-stream count, then each sub-header
// with its 32-bit length.
AuvelaBytes AuvelaMultiStreamHeader(const std::vector<uint16_t>& ruleToSubStream, const std::vector<AuvelaBytes>& subHeaders);

// Super blocks: the codec frames (or units) in decoding order, interleaved as the writer of that
// kind stores them.
// "Int4": 72 frames of 38 bytes; stored frame i is codec frame (i mod 6) x 12 + (i div 6).
AuvelaBytes AuvelaInterleaveInt4(const AuvelaBytes& frames);
// "Int5" and "sipr": 96 units of unitBits bits, units i and T[i] traded (the table is its own inverse).
AuvelaBytes AuvelaInterleaveUnits(const AuvelaBytes& units, uint32_t unitBits);
// "genr": codec frame i is stored at frame position pattern[i].
AuvelaBytes AuvelaInterleaveGeneric(const AuvelaBytes& frames, uint32_t frameSize, const std::vector<uint16_t>& pattern);
// The pattern a "genr" stream without one uses: per frame index inside a block, even blocks first.
std::vector<uint16_t> AuvelaGenericPattern(uint32_t blocks, uint32_t framesPerBlock);
// The unit table of "Int5" and "sipr".
const std::vector<uint16_t>& AuvelaUnitTable();

struct AuvelaPacket {
    uint16_t sequence = 0;
    uint32_t time = 0;
    uint16_t ruleFlags = 0;
    bool lost = false;
    AuvelaBytes data;
};
// Cuts super blocks into packets of blockSize bytes: sequence numbers from firstSequence
// (wrapping), times from firstTime advancing by blockMs, rule flag 0x0002 on each super block's
// first packet. Packets whose index is in lost are marked lost and carry no data.
std::vector<AuvelaPacket> AuvelaPacketRun(const AuvelaBytes& superBlocks, uint32_t blockSize, uint32_t factor,
                                          uint16_t firstSequence, uint32_t firstTime, double blockMs,
                                          const std::set<size_t>& lost = {});

// A VBR packet payload: the table length in bits (16 per frame unless rawTableBits says
// otherwise), one 16-bit size per frame (rawSizes replaces them), then the frames.
AuvelaBytes AuvelaVBRPayload(const std::vector<AuvelaBytes>& frames, std::optional<uint16_t> rawTableBits = {},
                             std::optional<std::vector<uint16_t>> rawSizes = {});
// The pieces of one frame too large for a packet: each holds the table length 16, the whole
// frame's size, then up to pieceBytes bytes of the frame.
std::vector<AuvelaBytes> AuvelaVBRFragments(const AuvelaBytes& frame, size_t pieceBytes);
