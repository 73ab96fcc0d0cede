/*
 * Builds test input for the audio readers as plain byte vectors. The header writers append fields
 * in stored order and, when no header length is given, patch the real one in at the end, once the
 * size is known. The interleavers reorder decoded-order frames or units into super blocks, which
 * AuvelaPacketRun then cuts into packets. Raw overrides change only a length or table word, never
 * the data behind it, so a test can make the two disagree.
 */
#include "tests/support/auvela_writer.h"

#include <algorithm>

#include "tests/support/kaldor_writer.h"

namespace {

constexpr uint32_t kMagic = 0x2E6577FD;

// Exactly four bytes without a length: "ab" is padded with two zeros and "abcdef" is cut to
// "abcd".
void WriteFourChars(KaldorBytes& b, const std::string& text)
{
    for (size_t i = 0; i < 4; ++i)
        b.U8(i < text.size() ? uint8_t(text[i]) : 0);
}

// Overwrites two bytes already written, high byte first: 300 becomes 0x01, 0x2C. Bits above the
// low 16 are dropped.
void PatchU16(AuvelaBytes& bytes, size_t at, uint32_t v)
{
    bytes[at] = uint8_t(v >> 8);
    bytes[at + 1] = uint8_t(v);
}

}  // namespace

AuvelaBytes AuvelaHeaderV3(const AuvelaV3Fields& f)
{
    KaldorBytes b;
    b.U32(kMagic).U16(3).U16(f.headerLength).U16(f.flavor).U32(f.granularity).U32(f.bytesPerMinute).U32(f.totalBytes);
    for (const std::string& text : f.texts)
        b.Text8(text);
    if (f.flag2)
        b.U8(*f.flag2);
    // The codec text is written in full even when rawCodecIdLength claims another size.
    if (f.codecId)
        b.U8(f.rawCodecIdLength ? *f.rawCodecIdLength : uint8_t(f.codecId->size())).Raw(*f.codecId);
    AuvelaBytes bytes = b.Bytes();
    // The length word sits at offset 6, behind the magic and the version, so the body starts at 8:
    // a header of 100 bytes gets 92. As 0 asks for this, a stored length of 0 cannot be written.
    if (f.headerLength == 0)
        PatchU16(bytes, 6, uint32_t(bytes.size() - 8));
    return bytes;
}

AuvelaBytes AuvelaHeaderV4(const AuvelaV4Fields& f)
{
    KaldorBytes b;
    b.U32(kMagic).U16(4).U16(0).Tag(".ew4").U32(0);
    b.U16(f.version2).U16(f.revision).U16(f.headerLength).U16(f.flavor).U32(f.granularity).U32(f.totalBytes);
    b.U32(f.bytesPerMinute).U32(f.unused36).U16(f.interleaveFactor).U16(f.blockSize).U32(f.userData);
    b.U16(f.sampleRate).U16(f.sampleRateFraction).U16(f.bitsPerSample).U16(f.channels);
    b.Text8(f.interleaverId).Text8(f.codecId).U8(f.interleaved).U8(f.flag2).U8(f.streamType);
    for (const std::string& text : f.texts)
        b.Text8(text);
    AuvelaBytes bytes = b.Bytes();
    // The length word follows 16 leading bytes, version2 and revision, hence offset 20. Counting
    // starts at 16, so the length includes those two words and itself.
    if (f.headerLength == 0)
        PatchU16(bytes, 20, uint32_t(bytes.size() - 16));
    return bytes;
}

AuvelaBytes AuvelaHeaderV5(const AuvelaV5Fields& f)
{
    KaldorBytes b;
    b.U32(kMagic).U16(5).U16(0).Tag(".ew5").U32(0);
    b.U16(f.version2).U16(f.revision).U16(f.headerLength).U16(f.flavor).U32(f.granularity).U32(f.totalBytes);
    b.U32(f.bytesPerMinute).U32(f.bytesPerMinute2).U16(f.interleaveFactor).U16(f.blockSize).U16(f.frameSize);
    b.U32(f.userData).U16(f.sampleRate).U16(0).U16(f.actualSampleRate).U16(0x8000);
    b.U16(f.bitsPerSample).U16(f.channels);
    WriteFourChars(b, f.interleaverId);
    WriteFourChars(b, f.codecId);
    // An empty pattern still sets the flag to 1, unlike no pattern. No entry count is stored, so a
    // reader must derive it from other fields.
    b.U8(f.interleaved).U8(f.flag2).U8(f.streamType).U8(f.pattern ? 1 : 0);
    if (f.pattern)
        for (uint16_t entry : *f.pattern)
            b.U16(entry);
    b.U32(f.rawOpaqueLength ? *f.rawOpaqueLength : uint32_t(f.opaque.size())).Raw(f.opaque);
    AuvelaBytes bytes = b.Bytes();
    if (f.headerLength == 0)
        PatchU16(bytes, 20, uint32_t(bytes.size() - 16));
    return bytes;
}

AuvelaBytes AuvelaRuleFlags(const std::vector<uint16_t>& flags, std::optional<uint16_t> rawCount)
{
    KaldorBytes b;
    b.U16(rawCount ? *rawCount : uint16_t(flags.size()));
    for (uint16_t flag : flags)
        b.U16(flag);
    return b.Bytes();
}

AuvelaBytes AuvelaMultiStreamHeader(const std::vector<uint16_t>& ruleToSubStream, const std::vector<AuvelaBytes>& subHeaders)
{
    // Sub-stream numbers are not checked against subHeaders, so a rule can name a sub-stream that
    // does not exist.
    KaldorBytes b;
    b.Tag("MLTI").U16(uint32_t(ruleToSubStream.size()));
    for (uint16_t sub : ruleToSubStream)
        b.U16(sub);
    b.U16(uint32_t(subHeaders.size()));
    for (const AuvelaBytes& header : subHeaders)
        b.Block32(header);
    return b.Bytes();
}

AuvelaBytes AuvelaInterleaveInt4(const AuvelaBytes& frames)
{
    constexpr size_t kFrame = 38;
    AuvelaBytes out(frames.size());
    // Only whole super blocks of 2736 bytes are reordered; a shorter tail stays zero in the
    // output.
    for (size_t base = 0; base + 72 * kFrame <= frames.size(); base += 72 * kFrame)
        for (size_t i = 0; i < 72; ++i) {
            // Stored frame 7 comes from codec frame 1 x 12 + 1 = 13. Stored frames 0 to 5 take 0,
            // 12, 24, 36, 48 and 60, so losing neighbouring stored frames costs codec frames far
            // apart.
            const size_t from = (i % 6) * 12 + i / 6;
            std::copy_n(frames.begin() + long(base + from * kFrame), kFrame, out.begin() + long(base + i * kFrame));
        }
    return out;
}

const std::vector<uint16_t>& AuvelaUnitTable()
{
    static const std::vector<uint16_t> table = {
        63, 22, 44, 90, 4,  81, 6,  31, 86, 58, 36, 11, 68, 39, 73, 53, 69, 57, 18, 88, 34, 71, 1,  23,
        46, 94, 54, 27, 75, 50, 30, 7,  70, 92, 20, 74, 10, 37, 85, 13, 56, 41, 87, 65, 2,  59, 24, 47,
        79, 93, 29, 89, 52, 15, 26, 95, 40, 17, 9,  45, 60, 76, 62, 0,  64, 43, 66, 83, 12, 16, 32, 21,
        72, 14, 35, 28, 61, 80, 78, 48, 77, 5,  82, 67, 84, 38, 8,  42, 19, 51, 3,  91, 33, 49, 25, 55};
    return table;
}

AuvelaBytes AuvelaInterleaveUnits(const AuvelaBytes& units, uint32_t unitBits)
{
    // Bit n of the super block is bit (n mod 8) of byte n div 8, counted from the low bit.
    auto bit = [](const AuvelaBytes& bytes, size_t n) { return (bytes[n / 8] >> (n % 8)) & 1; };
    // Handles one super block: units must hold at least 96 x unitBits bits. The output starts at
    // zero, so only set bits need writing.
    AuvelaBytes out(units.size());
    const auto& table = AuvelaUnitTable();
    for (size_t unit = 0; unit < 96; ++unit)
        for (size_t k = 0; k < unitBits; ++k) {
            // Units need not start on a byte: with 148 bits, unit 1 begins at bit 4 of byte 18. As
            // the table undoes itself (0 and 63 name each other), a second pass restores the
            // order.
            const size_t to = unit * unitBits + k;
            if (bit(units, table[unit] * unitBits + k))
                out[to / 8] = uint8_t(out[to / 8] | (1 << (to % 8)));
        }
    return out;
}

AuvelaBytes AuvelaInterleaveGeneric(const AuvelaBytes& frames, uint32_t frameSize, const std::vector<uint16_t>& pattern)
{
    // Each pattern entry must be a frame position inside the buffer; positions no entry names stay
    // zero.
    AuvelaBytes out(frames.size());
    for (size_t i = 0; i < pattern.size(); ++i)
        std::copy_n(frames.begin() + long(i * frameSize), frameSize, out.begin() + long(size_t(pattern[i]) * frameSize));
    return out;
}

std::vector<uint16_t> AuvelaGenericPattern(uint32_t blocks, uint32_t framesPerBlock)
{
    // For 4 blocks of 2 frames the pattern is 0, 4, 2, 6, 1, 5, 3, 7, which puts consecutive codec
    // frames in different blocks.
    std::vector<uint16_t> pattern;
    for (uint32_t s = 0; s < framesPerBlock; ++s) {
        for (uint32_t block = 0; block < blocks; block += 2)
            pattern.push_back(uint16_t(block * framesPerBlock + s));
        for (uint32_t block = 1; block < blocks; block += 2)
            pattern.push_back(uint16_t(block * framesPerBlock + s));
    }
    return pattern;
}

std::vector<AuvelaPacket> AuvelaPacketRun(const AuvelaBytes& superBlocks, uint32_t blockSize, uint32_t factor,
                                          uint16_t firstSequence, uint32_t firstTime, double blockMs,
                                          const std::set<size_t>& lost)
{
    std::vector<AuvelaPacket> run;
    // A tail shorter than blockSize is dropped. Both blockSize and factor must be above 0.
    for (size_t i = 0; (i + 1) * blockSize <= superBlocks.size(); ++i) {
        AuvelaPacket packet;
        packet.sequence = uint16_t(firstSequence + i);
        // Computed from the index, so fractions do not add up as errors: from 100 with 22.5 ms the
        // times are 100, 122, 145.
        packet.time = uint32_t(firstTime + double(i) * blockMs);
        packet.ruleFlags = i % factor == 0 ? 0x0002 : 0;
        packet.lost = lost.count(i) != 0;
        if (!packet.lost)
            packet.data.assign(superBlocks.begin() + long(i * blockSize), superBlocks.begin() + long((i + 1) * blockSize));
        run.push_back(std::move(packet));
    }
    return run;
}

AuvelaBytes AuvelaVBRPayload(const std::vector<AuvelaBytes>& frames, std::optional<uint16_t> rawTableBits,
                             std::optional<std::vector<uint16_t>> rawSizes)
{
    KaldorBytes b;
    // Counted from frames even when rawSizes is given, so a table of another length needs
    // rawTableBits too.
    b.U16(rawTableBits ? *rawTableBits : uint16_t(16 * frames.size()));
    if (rawSizes) {
        for (uint16_t size : *rawSizes)
            b.U16(size);
    } else {
        for (const AuvelaBytes& frame : frames)
            b.U16(uint16_t(frame.size()));
    }
    for (const AuvelaBytes& frame : frames)
        b.Raw(frame);
    return b.Bytes();
}

std::vector<AuvelaBytes> AuvelaVBRFragments(const AuvelaBytes& frame, size_t pieceBytes)
{
    std::vector<AuvelaBytes> pieces;
    // A frame of 100 bytes with pieceBytes 40 gives pieces of 40, 40 and 20, each stating 100. An
    // empty frame gives none, and pieceBytes must be above 0 for the loop to advance.
    for (size_t at = 0; at < frame.size(); at += pieceBytes) {
        KaldorBytes b;
        b.U16(16).U16(uint16_t(frame.size()));
        b.Raw(AuvelaBytes(frame.begin() + long(at), frame.begin() + long(std::min(frame.size(), at + pieceBytes))));
        pieces.push_back(b.Bytes());
    }
    return pieces;
}
