// Every codeword of the spectral and scale-factor codebooks, written alone into a frame, decodes to the
// PCM the reference decoder gives for the same frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/codecs/audio/aac/aac_huffman_tables.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

constexpr int kCodewordGlobalGain = 160;  // a gain of 2^15 makes single coefficients audible
constexpr int kScaleFactorCodebookTarget = 145;

// The canonical codes of a codebook, in the order of its symbols.
std::vector<AACTestBits> canonicalCodewords(const AACHuffInfo& info)
{
    std::vector<AACTestBits> codes;
    uint32_t start = 0;
    for (int length = 1; length <= 20; length++) {
        for (uint32_t k = 0; k < info.count[length - 1]; k++)
            codes.push_back({start + k, length});
        start = (start + info.count[length - 1]) << 1;
    }
    return codes;
}

// The spectral data of one codeword in a band of four coefficients: its sign bits (all positive), the
// escapes of codebook 11 (value 21 each), and zero pairs to fill the band.
std::vector<AACTestBits> spectralDataOf(int codebook, const AACTestBits& code, int symbol, const AACTestBits& zeroPair)
{
    std::vector<AACTestBits> data = {code};
    if (codebook <= 4) {
        data.push_back({0, (symbol >> 12) & 7});
        return data;
    }
    if (codebook < 11) {
        data.push_back({0, (symbol >> 10) & 3});
    } else {
        data.push_back({0, (symbol >> 12) & 3});
        for (int value : {(symbol >> 6) & 63, symbol & 63}) {
            if (value == 16)
                data.push_back({0x05, 5});  // no leading ones, then 4 bits: 16 + 5
        }
    }
    data.push_back(zeroPair);
    return data;
}

AACTestBits zeroPairCode(int codebook)
{
    const AACHuffInfo& info = ewac_huffTabInfo[codebook - 1];
    const std::vector<AACTestBits> codes = canonicalCodewords(info);
    const int mask = codebook < 11 ? 0x3ff : 0xfff;
    for (size_t k = 0; k < codes.size(); k++) {
        if ((ewac_huffTabSymbols[info.offset + k] & mask) == 0)
            return codes[k];
    }
    return codes.front();
}

double maxDifferenceToReference(const std::vector<uint8_t>& frame)
{
    const AACDecodedStream ours = decodeAACBytes(frame);
    AACReferenceDecoder reference("aac");
    const std::vector<float> expected = reference.decode(frame);
    if (ours.error || ours.frames.size() != 1 || expected.size() != ours.frames[0].size())
        return 1e9;
    double worst = 0.0;
    for (size_t i = 0; i < expected.size(); i++)
        worst = std::fmax(worst, std::fabs(ours.frames[0][i] - expected[i]));
    return worst;
}

TEST(AACCodewordReference, EverySpectralCodewordDecodesLikeTheReference)
{
    for (int codebook = 1; codebook <= 11; codebook++) {
        const AACHuffInfo& info = ewac_huffTabInfo[codebook - 1];
        const std::vector<AACTestBits> codes = canonicalCodewords(info);
        const AACTestBits zeroPair = codebook > 4 ? zeroPairCode(codebook) : AACTestBits{0, 0};
        int mismatches = 0;
        for (size_t k = 0; k < codes.size(); k++) {
            const int symbol = ewac_huffTabSymbols[info.offset + k];
            const std::vector<uint8_t> frame = writeSingleBandADTSFrame(
                codebook, kCodewordGlobalGain, {0, 1}, spectralDataOf(codebook, codes[k], symbol, zeroPair));
            const double difference = maxDifferenceToReference(frame);
            if (difference > 2.0) {
                ADD_FAILURE() << "codebook " << codebook << " code " << std::hex << codes[k].value << std::dec
                              << " of " << codes[k].bits << " bits: " << difference << " LSB off";
                mismatches++;
            }
        }
        EXPECT_EQ(mismatches, 0) << "codebook " << codebook;
    }
}

TEST(AACCodewordReference, EveryScaleFactorCodewordDecodesLikeTheReference)
{
    const AACHuffInfo& info = ewac_huffTabInfo[kAACHuffScaleFactorIndex];
    const std::vector<AACTestBits> codes = canonicalCodewords(info);
    // Codebook 1's code 0 is the quadruple (0, 0, 0, 0); the band takes the next code's non-zero values.
    const AACTestBits spectral = canonicalCodewords(ewac_huffTabInfo[0])[1];
    for (size_t k = 0; k < codes.size(); k++) {
        const int difference = ewac_huffTabSymbols[info.offset + k];
        const std::vector<uint8_t> frame =
            writeSingleBandADTSFrame(1, kScaleFactorCodebookTarget - difference, codes[k], {spectral});
        EXPECT_LE(maxDifferenceToReference(frame), 2.0) << "difference " << difference;
    }
}

}  // namespace
