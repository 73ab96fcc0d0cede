/*
 * Scores the leading bytes of a file against the signatures of known media formats. The helpers in
 * the unnamed namespace compare bytes within bounds or validate frame and packet headers, and the
 * public tests turn their answers into scores. Nothing is kept between calls, so the tests can run
 * in any order. A full signature mostly gives 100, while weaker evidence gives less: 50 to 52 for
 * a lone frame, sync or start code, 25 or 26 for a box or tag that says little about the content.
 * These weights are compared with each other by the recognizer, so changing one can change which
 * type wins.
 */
#include "framework/runtime/file_type_tests.h"

#include "framework/runtime/big_endian.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace qz_file_type {
namespace {

bool StartsWith(const uint8_t* pData, uint32_t ulLength, const char* pszMagic, uint32_t ulMagic)
{
    // The length is tested first, so memcmp never reads past short data.
    return ulLength >= ulMagic && std::memcmp(pData, pszMagic, ulMagic) == 0;
}

bool HasAt(const uint8_t* pData, uint32_t ulLength, uint32_t ulOffset, const char* pszMagic, uint32_t ulMagic)
{
    // Subtracting after the first test avoids the wrap that ulOffset + ulMagic could have in 32
    // bits.
    return ulOffset <= ulLength && ulLength - ulOffset >= ulMagic &&
           std::memcmp(pData + ulOffset, pszMagic, ulMagic) == 0;
}

bool Contains(const uint8_t* pData, uint64_t ulLength, const char* pszText, uint32_t ulText)
{
    // The 64-bit index keeps i + ulText from wrapping, and data shorter than the text ends the
    // loop at once.
    for (uint64_t i = 0; i + ulText <= ulLength; ++i)
        if (std::memcmp(pData + i, pszText, ulText) == 0)
            return true;
    return false;
}

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    // Each char passes through uint8_t because a signed char above 0x7F would otherwise spread its
    // sign over the higher bytes.
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint8_t(d);
}

// An MPEG audio frame header in the four bytes at p.
bool IsMP3FrameHeader(const uint8_t* p)
{
    // The caller must provide four readable bytes. After the 11 sync bits, this rules out the
    // reserved version, layer, sample rate and emphasis, and bit rate indexes 0 and 15. FF FB 90
    // 64 passes: version 3, layer bits 1, bit rate index 9, sample rate 0, emphasis 0.
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 3) & 3) != 1 && ((p[1] >> 1) & 3) != 0 &&
           (p[2] >> 4) != 0 && (p[2] >> 4) != 15 && ((p[2] >> 2) & 3) != 3 && (p[3] & 3) != 2;
}

// The length of a plausible ADTS frame starting at ulOffset, or 0.
uint32_t ADTSFrameLength(const uint8_t* pData, uint32_t ulLength, uint32_t ulOffset)
{
    if (ulOffset >= ulLength || ulLength - ulOffset < 2)
        return 0;
    const uint8_t* p = pData + ulOffset;
    if (p[0] != 0xFF || (p[1] & 0xF0) != 0xF0)
        return 0;
    // The lowest bit of byte 1 is set when no checksum follows, which makes the header 7 bytes
    // instead of 9.
    uint32_t ulHeader = (p[1] & 1) ? 7 : 9;
    if (ulLength - ulOffset < ulHeader)
        return 0;
    if (((p[1] >> 1) & 3) != 0 || ((p[2] >> 2) & 0xF) == 15 || ((p[2] >> 1) & 1) != 0 || ((p[3] >> 2) & 0xF) != 0)
        return 0;
    // The 13-bit length is spread over three bytes and includes the header. Bytes 80 02 1F give 0
    // + 16 + 0 = 16. A length below the header's own size cannot be real and is refused.
    uint32_t ulFrame = ((uint32_t(p[3]) & 3) << 11) | (uint32_t(p[4]) << 3) | (p[5] >> 5);
    return ulFrame >= ulHeader ? ulFrame : 0;
}

bool HasADTSSync(const uint8_t* pData, uint32_t ulLength)
{
    // The first plausible frame decides: if no second header stands where its length points, the
    // answer is false and later offsets are not tried.
    for (uint32_t i = 0; i + 1 < ulLength; ++i) {
        uint32_t ulFrame = ADTSFrameLength(pData, ulLength, i);
        if (ulFrame == 0)
            continue;
        uint64_t ulNext = uint64_t(i) + ulFrame;
        // Testing ulNext > ulLength first keeps the subtraction from wrapping.
        if (ulNext > ulLength || ulLength - ulNext < 2)
            return false;
        return ADTSFrameLength(pData, ulLength, uint32_t(ulNext)) != 0;
    }
    return false;
}

bool IsTSPacketHeader(const uint8_t* pData, uint32_t ulOffset)
{
    // Does no bounds check: the caller must ensure that ulOffset + 3 lies inside the data.
    // Adaptation field control 0 is reserved, so such a packet is refused.
    return pData[ulOffset] == 0x47 && (pData[ulOffset + 1] & 0x80) == 0 && ((pData[ulOffset + 3] >> 4) & 3) != 0;
}

bool IsTransportStream(const uint8_t* pData, uint32_t ulLength, uint32_t ulPacket)
{
    uint32_t ulCount = 0;
    // Any byte may be the start, as packets can carry extra bytes before the sync byte or the data
    // can begin inside a packet.
    for (uint32_t s = 0; s + 3 < ulLength; ++s) {
        if (!IsTSPacketHeader(pData, s))
            continue;
        for (uint64_t o = uint64_t(s) + ulPacket; o + 3 < ulLength; o += ulPacket) {
            if (!IsTSPacketHeader(pData, uint32_t(o))) {
                ulCount = 0;
                break;
            }
            if (++ulCount == 3)
                return true;
        }
    }
    return false;
}

} // namespace

uint32_t IsKDFile(const uint8_t* pData, uint32_t ulLength)
{
    // Also covers pData[3] below, since the ".ew" comparison vouches for only three bytes.
    if (ulLength < 4)
        return 0;
    if (StartsWith(pData, ulLength, ".KDF", 4) || StartsWith(pData, ulLength, ".KDS", 4) ||
        (StartsWith(pData, ulLength, ".ew", 3) && pData[3] == 0xFD))
        return 100;
    return 0;
}

uint32_t IsMP3File(const uint8_t* pData, uint32_t ulLength)
{
    // Looks only at multiples of 4 and comes before the tag test, so tagged data with a frame
    // header at such an offset scores 51 and not 26.
    for (uint32_t ulOffset = 0; ulOffset + 4 < ulLength; ulOffset += 4)
        if (IsMP3FrameHeader(pData + ulOffset))
            return 51;
    if (StartsWith(pData, ulLength, "ID3", 3))
        return 26;
    // Steps over leading zeros to reach a header at any offset, such as 3. As i stops at ulLength,
    // the subtraction below cannot wrap, even for all-zero data.
    uint32_t i = 0;
    while (i < ulLength && pData[i] == 0)
        ++i;
    if (ulLength - i >= 4 && pData[i] == 0xFF && (pData[i + 1] >> 4) >= 0xE && IsMP3FrameHeader(pData + i))
        return 51;
    return 0;
}

uint32_t IsAACFile(const uint8_t* pData, uint32_t ulLength)
{
    if (HasADTSSync(pData, ulLength))
        return 50;
    if (StartsWith(pData, ulLength, "ADIF", 4))
        return 100;
    // The 11-bit sync word of the LATM stream form, of which the second byte holds just the top
    // three bits.
    if (ulLength >= 2 && pData[0] == 0x56 && (pData[1] & 0xE0) == 0xE0)
        return 100;
    return 0;
}

uint32_t IsQuickTimeFile(const uint8_t* pData, uint32_t ulLength)
{
    uint32_t ulResult = 0;
    // 64 bits wide, so adding a 32-bit box size cannot wrap back into the data.
    uint64_t ulOffset = 0;
    while (ulOffset + 8 <= ulLength) {
        uint32_t ulSize = QZReadBE32(pData + ulOffset);
        switch (QZReadBE32(pData + ulOffset + 4)) {
        case FourCC('f', 't', 'y', 'p'):
        case FourCC('m', 'o', 'o', 'v'):
        case FourCC('m', 'd', 'a', 't'):
        case FourCC('p', 'n', 'o', 't'):
        case FourCC('u', 'd', 't', 'a'):
        case FourCC('j', 'P', ' ', ' '):
            return 100;
        case FourCC('f', 'r', 'e', 'e'):
        case FourCC('j', 'u', 'n', 'k'):
        case FourCC('p', 'i', 'c', 't'):
        case FourCC('w', 'i', 'd', 'e'):
        case FourCC('e', 'd', 'i', 'w'):
            return 50;
        // These boxes prove little, so the walk notes 25 and goes on to a better one. A "skip" box
        // of size 16 leads to offset 16, where "moov" would raise the answer to 100.
        case FourCC('s', 'k', 'i', 'p'):
        case FourCC('p', 'r', 'f', 'l'):
        case FourCC('u', 'u', 'i', 'd'):
        case 0x82827F7Du:
            ulResult = 25;
            // A box of size 0 would not move the walk on.
            if (ulSize == 0)
                return ulResult;
            ulOffset += ulSize;
            break;
        default:
            // An unknown type ends the walk with 0 if it came first, or 25 after a skipped box.
            return ulResult;
        }
    }
    return ulResult;
}

uint32_t IsAVIFile(const uint8_t* pData, uint32_t ulLength)
{
    if (ulLength < 12)
        return 0;
    static const char* const kPairs[][2] = {
        {"RIFF", "AVI "}, {"RIFF", "AVIX"}, {"RIFF", "AVI\x19"}, {"ON2 ", "ON2f"}, {"RIFF", "AMV "}};
    // Bytes 4 to 7 hold the chunk size and are left out of the comparison.
    for (const auto& pair : kPairs)
        if (std::memcmp(pData, pair[0], 4) == 0 && std::memcmp(pData + 8, pair[1], 4) == 0)
            return 100;
    return 0;
}

uint32_t IsWMFile(const uint8_t* pData, uint32_t ulLength)
{
    static const uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    return ulLength >= 16 && std::memcmp(pData, kHeaderGuid, 16) == 0 ? 100 : 0;
}

uint32_t IsOGGFile(const uint8_t* pData, uint32_t ulLength)
{
    return StartsWith(pData, ulLength, "OggS", 4) ? 100 : 0;
}

uint32_t IsAPEFile(const uint8_t* pData, uint32_t ulLength)
{
    // Searches all the data, so bytes ahead of the marker, such as a tag, do not hide it.
    return Contains(pData, ulLength, "MAC ", 4) ? 100 : 0;
}

uint32_t IsFLACFile(const uint8_t* pData, uint32_t ulLength)
{
    return StartsWith(pData, ulLength, "fLaC", 4) ? 100 : 0;
}

uint32_t IsAMRFile(const uint8_t* pData, uint32_t ulLength)
{
    // Five characters without the line feed, so the wideband form "#!AMR-WB" matches too.
    return StartsWith(pData, ulLength, "#!AMR", 5) ? 100 : 0;
}

uint32_t IsMPEGFile(const uint8_t* pData, uint32_t ulLength)
{
    // Both codes contain NUL bytes, so they need the explicit length 4 wherever they are compared.
    static const char kSequence[] = "\x00\x00\x01\xB3";
    static const char kPack[] = "\x00\x00\x01\xBA";
    if (StartsWith(pData, ulLength, kSequence, 4) || StartsWith(pData, ulLength, kPack, 4) ||
        (StartsWith(pData, ulLength, "RIFF", 4) && HasAt(pData, ulLength, 8, "CDXA", 4)))
        return 100;
    // A start code further in may be chance, so it earns 52, just above the 51 of an MPEG audio
    // frame.
    for (uint32_t ulOffset = 4; ulOffset + 4 <= ulLength; ++ulOffset)
        if (std::memcmp(pData + ulOffset, kSequence, 4) == 0 || std::memcmp(pData + ulOffset, kPack, 4) == 0)
            return 52;
    return 0;
}

uint32_t IsMKVFile(const uint8_t* pData, uint32_t ulLength)
{
    if (ulLength < 5 || QZReadBE32(pData) != 0x1A45DFA3u)
        return 0;
    uint8_t ucFirst = pData[4];
    if (ucFirst == 0)
        return 50;
    // The zeros before the first set bit tell the width of the size field, and the bits after it
    // begin the value. 0x8C has width 1 and value 12; 40 20 has width 2 and value 32. A first byte
    // of 0 has no set bit and was answered above.
    uint32_t ulWidth = uint32_t(std::countl_zero(ucFirst)) + 1;
    if (ulWidth + 4 >= ulLength)
        return 50;
    uint64_t ulSize = ucFirst & (0xFFu >> ulWidth);
    for (uint32_t i = 1; i < ulWidth; ++i)
        ulSize = (ulSize << 8) | pData[4 + i];
    uint64_t ulStart = 4 + ulWidth;
    // Bounds the search below: a header that does not fit in the data is not searched and keeps
    // the 50 for its id.
    if (ulSize == 0 || ulSize > ulLength - ulStart)
        return 50;
    if (Contains(pData + ulStart, ulSize, "matroska", 8) || Contains(pData + ulStart, ulSize, "webm", 4))
        return 100;
    return 50;
}

uint32_t IsFLVFile(const uint8_t* pData, uint32_t ulLength)
{
    return StartsWith(pData, ulLength, "FLV", 3) ? 100 : 0;
}

uint32_t IsWAVEFile(const uint8_t* pData, uint32_t ulLength)
{
    if (ulLength < 32 || !HasAt(pData, ulLength, 8, "WAVE", 4))
        return 0;
    if (StartsWith(pData, ulLength, "RIFF", 4))
        return 99;
    if (StartsWith(pData, ulLength, "RF64", 4) && HasAt(pData, ulLength, 12, "ds64", 4))
        return 100;
    return 0;
}

uint32_t IsMPEG2TSFile(const uint8_t* pData, uint32_t ulLength)
{
    // The four sizes earn the same score, so their order does not affect the answer.
    for (uint32_t ulPacket : {188u, 192u, 204u, 208u})
        if (IsTransportStream(pData, ulLength, ulPacket))
            return 100;
    return 0;
}

uint32_t IsMIDIFile(const uint8_t* pData, uint32_t ulLength)
{
    return StartsWith(pData, ulLength, "MThd", 4) ? 100 : 0;
}

uint32_t IsAUFile(const uint8_t* pData, uint32_t ulLength)
{
    return StartsWith(pData, ulLength, ".snd", 4) ? 100 : 0;
}

uint32_t IsAIFFFile(const uint8_t* pData, uint32_t ulLength)
{
    // The length test also makes pData[11] readable, which tells AIFF from AIFC.
    if (ulLength < 12 || !StartsWith(pData, ulLength, "FORM", 4) || !HasAt(pData, ulLength, 8, "AIF", 3))
        return 0;
    return pData[11] == 'C' || pData[11] == 'F' ? 100 : 0;
}

uint32_t IsSDPFile(const uint8_t* pData, uint32_t ulLength)
{
    uint32_t ulLine = 0;
    while (ulLine < ulLength && pData[ulLine] != 0) {
        // Runs only at the start of a line, so the same text further along a line does not count.
        if (ulLength - ulLine > 7 && std::memcmp(pData + ulLine, "c=IN IP", 7) == 0)
            return 50;
        // The walk ends at a NUL byte anywhere, also inside a line.
        while (ulLine < ulLength && pData[ulLine] != '\n' && pData[ulLine] != 0)
            ++ulLine;
        if (ulLine == ulLength || pData[ulLine] == 0)
            break;
        ++ulLine;
        // Accepts a carriage return after the line feed. In the usual order it simply ends the
        // line before.
        if (ulLine < ulLength && pData[ulLine] == '\r')
            ++ulLine;
    }
    return 0;
}

} // namespace qz_file_type
