// The three input forms: ADTS frames (sync search, multi-block frames, CRC, channel configuration 0,
// truncation), ADIF headers in front of raw data blocks, and bare raw blocks with caller-set parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_stages.h"
#include "tests/support/aac/aac_decode_helpers.h"
#include "tests/support/aac/aac_stream_fixtures.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

// The real stereo stream behind most of these tests, cut into one vector per ADTS frame, header
// included.
std::vector<std::vector<uint8_t>> stereoFrames()
{
    return splitADTSFrames(readAACTestFile(aacStreamFixturePath(AACStreamFixture::Stereo44)));
}

std::vector<uint8_t> concatenated(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The fixture must hold at least count frames; with fewer, resize would fill up with empty ones.
std::vector<std::vector<uint8_t>> firstFrames(size_t count)
{
    std::vector<std::vector<uint8_t>> frames = stereoFrames();
    frames.resize(count);
    return frames;
}

// A mono raw data block: a silent single channel element, then the given bits, then END.
std::vector<uint8_t> silentMonoBlock(const std::vector<AACTestBits>& elementsAfter)
{
    AACTestBitWriter writer;
    writer.put(0, 3);   // single channel element
    writer.put(0, 4);   // tag
    writer.put(100, 8); // global gain
    // Eleven zero bits: 4 for the reserved bit, window sequence and shape, 6 for a band count of
    // 0, and 1 for prediction. With nothing added, the block is 29 bits of channel plus 3 of END,
    // exactly 4 bytes.
    writer.put(0, 11);  // long window, no bands, no prediction
    writer.put(0, 3);   // no pulse, noise shaping or gain control
    for (const AACTestBits& field : elementsAfter)
        writer.put(field.value, field.bits);
    writer.put(7, 3);
    writer.alignToByte();
    return writer.bytes();
}

// The decoder's return code and the number of bytes it took from the input.
struct DecodeCall {
    int result;
    int consumed;
};

// Decodes one frame starting at byte from. The decoder belongs to the caller, so its state carries
// over from call to call, and pcm must have room for a whole frame.
DecodeCall decodeOnce(AACDecoderInstance* decoder, const std::vector<uint8_t>& bytes, size_t from, std::vector<int16_t>& pcm)
{
    const uint8_t* input = bytes.data() + from;
    int left = static_cast<int>(bytes.size() - from);
    const int before = left;
    const int result = AACDecode(decoder, &input, &left, pcm.data());
    // The pointer and the byte count have to move by the same amount, on failure as well as on
    // success.
    EXPECT_EQ(input - (bytes.data() + from), before - left);
    return {result, before - left};
}

TEST(AACStreamFormats, ADTSSyncSearchAndHeaders)
{
    // Plain decoding of these eight frames is the reference for the variants below.
    const std::vector<std::vector<uint8_t>> frames = firstFrames(8);
    const AACDecodedStream plain = decodeAACBytes(concatenated(frames));
    ASSERT_EQ(plain.error, 0);

    // Garbage before the first sync word is consumed by the first call.
    std::vector<uint8_t> garbage;
    // The values run from 0 to 108, so no byte is 0xff and the garbage cannot hold a false sync
    // word.
    for (int i = 0; i < 37; i++)
        garbage.push_back(static_cast<uint8_t>(i * 3));
    std::vector<uint8_t> withGarbage = garbage;
    const std::vector<uint8_t> stream = concatenated(frames);
    withGarbage.insert(withGarbage.end(), stream.begin(), stream.end());
    AACDecoderInstance* decoder = AACInitDecoder();
    std::vector<int16_t> pcm(2048);
    const DecodeCall first = decodeOnce(decoder, withGarbage, 0, pcm);
    EXPECT_EQ(first.result, 0);
    // One call takes the 37 garbage bytes together with the first frame.
    EXPECT_EQ(first.consumed, static_cast<int>(garbage.size() + frames[0].size()));
    EXPECT_EQ(pcm, plain.frames[0]);
    AACFreeDecoder(decoder);

    // Headers with a CRC word decode as those without.
    std::vector<std::vector<uint8_t>> withCRC;
    for (const auto& frame : frames)
        withCRC.push_back(withADTSCRC(frame));
    const AACDecodedStream crc = decodeAACBytes(concatenated(withCRC));
    EXPECT_EQ(crc.error, 0);
    EXPECT_EQ(crc.frames, plain.frames);

    // Channel configuration 0 with one channel pair: two channels, kept by later headers of another configuration.
    std::vector<std::vector<uint8_t>> counted = frames;
    // An argument of -1 keeps that header field as it is. Only the first frame gets configuration
    // 0; the later headers claim mono, which a new decoder refuses for a channel pair, so they
    // pass only if the counted two channels are kept.
    counted[0] = withADTSFields(frames[0], -1, 0);
    for (size_t i = 1; i < counted.size(); i++)
        counted[i] = withADTSFields(frames[i], -1, 1);
    const AACDecodedStream implicit = decodeAACBytes(concatenated(counted));
    EXPECT_EQ(implicit.error, 0);
    EXPECT_EQ(implicit.info.nChans, 2);
    EXPECT_EQ(implicit.frames, plain.frames);
}

// Every refusal must leave the input where it was, even when the header itself is what fails.
TEST(AACStreamFormats, ADTSRefusals)
{
    const std::vector<uint8_t> frame = stereoFrames()[3];
    struct RefusalCase {
        const char* name;
        std::vector<uint8_t> bytes;
        int expected;
    };
    // The three-byte case begins like a real header, so only its length is at fault, and a run of
    // 0x12 holds no sync byte. Profile field 0 is Main and 2 is SSR; channel configuration 7
    // stands for eight channels.
    const RefusalCase cases[] = {
        {"fewer than 4 bytes", {0xff, 0xf1, 0x50}, AACErrInputUnderflow},
        {"no sync word", std::vector<uint8_t>(64, 0x12), AACErrInputUnderflow},
        {"Main profile", withADTSFields(frame, 0, -1), AACErrBadADTSHeader},
        {"SSR profile", withADTSFields(frame, 2, -1), AACErrBadADTSHeader},
        {"eight channels", withADTSFields(frame, -1, 7), AACErrTooManyChannels},
        {"a channel pair in a mono stream", withADTSFields(frame, -1, 1), AACErrTooManyChannels},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case, so that no channel count from an earlier stream affects the
        // result.
        AACDecoderInstance* decoder = AACInitDecoder();
        std::vector<int16_t> pcm(2048);
        const DecodeCall call = decodeOnce(decoder, c.bytes, 0, pcm);
        EXPECT_EQ(call.result, c.expected);
        EXPECT_EQ(call.consumed, 0);
        AACFreeDecoder(decoder);
    }
}

// The joined stream has one header in front of four raw blocks. The decoder must remember between
// calls how many blocks are still to come and not look for a sync word before each.
TEST(AACStreamFormats, FourBlocksUnderOneHeaderTakeFourCalls)
{
    const std::vector<std::vector<uint8_t>> frames = firstFrames(4);
    const AACDecodedStream plain = decodeAACBytes(concatenated(frames));
    const std::vector<uint8_t> joined = joinADTSFrames(frames);
    AACDecoderInstance* decoder = AACInitDecoder();
    std::vector<int16_t> pcm(2048);
    size_t at = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        const DecodeCall call = decodeOnce(decoder, joined, at, pcm);
        ASSERT_EQ(call.result, 0);
        // Only the first call takes the 7 header bytes; the other three take exactly one raw block
        // each.
        const int header = i == 0 ? 7 : 0;
        EXPECT_EQ(call.consumed, header + static_cast<int>(adtsRawBlock(frames[i]).size()));
        EXPECT_EQ(pcm, plain.frames[i]);
        at += static_cast<size_t>(call.consumed);
    }
    // After four calls no byte may be left over.
    EXPECT_EQ(at, joined.size());
    AACFreeDecoder(decoder);
}

TEST(AACStreamFormats, EveryTruncationOfAFrameUnderflowsWithoutMoving)
{
    const std::vector<std::vector<uint8_t>> frames = firstFrames(6);
    AACDecoderInstance* decoder = AACInitDecoder();
    std::vector<int16_t> pcm(2048);
    // Five whole frames first, so the truncated input meets a decoder in the middle of a stream
    // and not a new one.
    for (size_t i = 0; i < 5; i++)
        ASSERT_EQ(decodeOnce(decoder, frames[i], 0, pcm).result, 0);
    const std::vector<uint8_t>& last = frames[5];
    // Each length from one byte to one short of the frame is tried on the same decoder, so cuts
    // fall in the header as well as throughout the block.
    for (size_t length = 1; length < last.size(); length++) {
        const std::vector<uint8_t> truncated(last.begin(), last.begin() + static_cast<long>(length));
        const DecodeCall call = decodeOnce(decoder, truncated, 0, pcm);
        EXPECT_EQ(call.result, AACErrInputUnderflow) << length << " of " << last.size() << " bytes";
        EXPECT_EQ(call.consumed, 0);
    }
    // The complete frame must still decode after all the failed attempts, so an underflow may not
    // leave the decoder stuck.
    const DecodeCall whole = decodeOnce(decoder, last, 0, pcm);
    EXPECT_EQ(whole.result, 0);
    EXPECT_EQ(whole.consumed, static_cast<int>(last.size()));
    AACFreeDecoder(decoder);
}

TEST(AACStreamFormats, ElementsAroundTheChannels)
{
    // Three empty fill elements put END 3 bits before a byte boundary: the whole byte is consumed.
    const std::vector<uint8_t> shortEnd = withADTSHeader(silentMonoBlock({{6 << 4, 7}, {6 << 4, 7}, {6 << 4, 7}}), 4, 1);
    // The block has 29 bits of silent channel, 3 x 7 of fill elements and 3 of END, 53 in all, so
    // it is padded to 7 bytes. The two zero bytes added behind the frame must not be consumed.
    std::vector<uint8_t> padded = shortEnd;
    padded.insert(padded.end(), {0x00, 0x00});
    AACDecoderInstance* decoder = AACInitDecoder();
    std::vector<int16_t> pcm(2048, 99);
    const DecodeCall call = decodeOnce(decoder, padded, 0, pcm);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.consumed, static_cast<int>(shortEnd.size()));
    EXPECT_EQ(shortEnd.size(), 7u + 7u);
    AACFreeDecoder(decoder);

    // A data stream element of 255 + 255 bytes and a fill element of 15 + 255 - 1 bytes are read whole;
    // the fill element's SBR extension type is recorded and the frame reports the doubled rate.
    AACTestBitWriter writer;
    writer.put(4, 3);  // data stream element
    writer.put(0, 4);
    // The flag for byte alignment is 0, but the data is aligned anyway: 3 + 4 + 1 + 8 + 8 = 24
    // bits come before it.
    writer.put(0, 1);
    // A count of 255 says that a second byte is to be added, which gives 510.
    writer.put(255, 8);
    writer.put(255, 8);
    for (int i = 0; i < 510; i++)
        writer.put(static_cast<uint32_t>(i & 0xff), 8);
    // The element ends on a byte boundary, at 3 + 510 = 513 bytes, so the channel block can simply
    // be appended to it.
    const std::vector<uint8_t> before = writer.bytes();
    AACTestBitWriter fill;
    fill.put(6, 3);
    // 15 in the four-bit count calls for an extra byte, and the total is 15 + 255 - 1 = 269
    // payload bytes.
    fill.put(15, 4);
    fill.put(255, 8);
    fill.put(0xd0, 8);  // extension type 13: SBR data
    // Starts at 1 because the byte with the extension type is already the first of the 269.
    for (int i = 1; i < 269; i++)
        fill.put(0x5a, 8);
    std::vector<AACTestBits> fillBits;
    // The fill element is passed on as byte-sized fields so that it can follow the channel element
    // at whatever bit position that ends.
    for (uint8_t byte : fill.bytes())
        fillBits.push_back({byte, 8});
    // The element is 15 + 269 x 8 = 2167 bits long, 7 more than a whole number of bytes. The last
    // field is therefore cut to 7 bits and shifted right by one, or the padding bit would be read
    // as the start of the next element.
    fillBits.back().bits = 8 - (8 - fill.bitCount() % 8) % 8;
    fillBits.back().value >>= 8 - fillBits.back().bits;
    std::vector<uint8_t> block = before;
    const std::vector<uint8_t> channel = silentMonoBlock(fillBits);
    block.insert(block.end(), channel.begin(), channel.end());
    const std::vector<uint8_t> frame = withADTSHeader(block, 4, 1);
    decoder = AACInitDecoder();
    const DecodeCall big = decodeOnce(decoder, frame, 0, pcm);
    EXPECT_EQ(big.result, 0);
    EXPECT_EQ(big.consumed, static_cast<int>(frame.size()));
    EXPECT_EQ(decoder->psInfoBase->dataCount, 510);
    // The last byte of each payload is checked too, so a copy that stops early would be noticed:
    // 509 & 0xff is 253.
    EXPECT_EQ(decoder->psInfoBase->dataBuf[509], 509 & 0xff);
    EXPECT_EQ(decoder->fillCount, 269);
    EXPECT_EQ(decoder->fillBuf[268], 0x5a);
    EXPECT_EQ(decoder->fillExtType, 13);
    AACFrameInfo info;
    AACGetLastFrameInfo(decoder, &info);
    // Twice the core rate of 44100, and twice the 1024 samples of a mono core frame.
    EXPECT_EQ(info.sampRateOut, 88200);
    EXPECT_EQ(info.outputSamps, 2048);
    AACFreeDecoder(decoder);
}

// The raw blocks are taken out of ADTS frames and put behind an ADIF header, so the samples must
// match those of the ADTS stream.
TEST(AACStreamFormats, ADIFHeadersInFrontOfRawBlocks)
{
    const std::vector<std::vector<uint8_t>> frames = firstFrames(6);
    const AACDecodedStream adts = decodeAACBytes(concatenated(frames));
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto& frame : frames)
        blocks.push_back(adtsRawBlock(frame));
    // A program with one single channel in front. Two of them describe two channels, the same
    // count as the default program.
    AACTestProgram single;
    single.frontIsPair = {false};
    struct ADIFCase {
        const char* name;
        AACTestADIFOptions options;
    };
    const ADIFCase cases[] = {
        {"copyright id, constant rate", {"ADIF", true, false, {AACTestProgram{}}}},
        {"variable rate", {"ADIF", false, true, {AACTestProgram{}}}},
        {"two program configs", {"ADIF", false, false, {single, single}}},
    };
    for (const ADIFCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole stream goes through the ordinary decode loop, so finding out that the input is
        // ADIF is tested along with the header.
        const AACDecodedStream adif = decodeAACBytes(writeADIFStream(c.options, blocks));
        EXPECT_EQ(adif.error, 0);
        EXPECT_EQ(adif.info.nChans, 2);
        EXPECT_EQ(adif.frames, adts.frames);
    }
}

// Calls the header parser directly. Besides the error, the position must still point at the start
// of the header.
TEST(AACStreamFormats, ADIFRefusals)
{
    AACTestProgram main;
    main.profile = 0;
    AACTestProgram coupled;
    coupled.couplingElements = 1;
    AACTestProgram otherRate;
    // Index 3 is 48000 Hz, which differs from the rate of the default program beside it.
    otherRate.samplingIndex = 3;
    struct ADIFRefusal {
        const char* name;
        AACTestADIFOptions options;
    };
    const ADIFRefusal cases[] = {
        {"wrong magic", {"ADIX", false, false, {AACTestProgram{}}}},
        {"Main profile", {"ADIF", false, false, {main}}},
        {"coupling elements", {"ADIF", false, false, {coupled}}},
        {"rates differ", {"ADIF", false, false, {AACTestProgram{}, otherRate}}},
    };
    for (const ADIFRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        // No blocks follow, so the input is the header alone.
        const std::vector<uint8_t> header = writeADIFStream(c.options, {});
        AACDecoderInstance* decoder = AACInitDecoder();
        // The length is given in bits, hence the byte count times 8.
        AACInputPosition pos = {header.data(), 0, static_cast<int>(header.size()) * 8};
        EXPECT_EQ(ewac_UnpackADIFHeader(decoder, &pos), AACErrBadADIFHeader);
        EXPECT_EQ(pos.buf, header.data());
        AACFreeDecoder(decoder);
    }
}

// First the checks on parameters given by the caller, then the switch from ADTS frames to bare
// blocks in the middle of a stream.
TEST(AACStreamFormats, RawBlockParameters)
{
    struct ParameterCase {
        int copyLast;
        int sampleRate;
        int profile;
        int expected;
    };
    // With the copy flag at 0 the values come from info. 44000 is not among the twelve sampling
    // rates, and SSR is refused although its rate is valid.
    const ParameterCase cases[] = {
        {0, 44100, AACProfileLC, 0},
        {0, 44000, AACProfileLC, AACErrBadSampleRate},
        {0, 44100, AACProfileSSR, AACErrRawBlockParams},
    };
    for (const ParameterCase& c : cases) {
        AACDecoderInstance* decoder = AACInitDecoder();
        AACFrameInfo info{};
        info.nChans = 2;
        info.sampRateCore = c.sampleRate;
        info.profile = c.profile;
        EXPECT_EQ(AACSetRawBlockParams(decoder, c.copyLast, &info), c.expected) << c.sampleRate << " " << c.profile;
        AACFreeDecoder(decoder);
    }
    EXPECT_EQ(AACSetRawBlockParams(nullptr, 1, nullptr), AACErrNullPointer);

    // The copy flag keeps what the ADTS headers set: the stream goes on as bare blocks.
    const std::vector<std::vector<uint8_t>> frames = firstFrames(6);
    const AACDecodedStream adts = decodeAACBytes(concatenated(frames));
    AACDecoderInstance* decoder = AACInitDecoder();
    std::vector<int16_t> pcm(2048);
    // Three ADTS frames set the parameters and leave the decoder with the history that the fourth
    // frame builds on.
    for (size_t i = 0; i < 3; i++)
        ASSERT_EQ(decodeOnce(decoder, frames[i], 0, pcm).result, 0);
    // With the copy flag set, no info is needed, so a null pointer is accepted here.
    ASSERT_EQ(AACSetRawBlockParams(decoder, 1, nullptr), 0);
    // From the fourth frame on the header is stripped. Equal samples show that the switch did not
    // reset the decoder's signal history.
    for (size_t i = 3; i < frames.size(); i++) {
        const DecodeCall call = decodeOnce(decoder, adtsRawBlock(frames[i]), 0, pcm);
        EXPECT_EQ(call.result, 0);
        EXPECT_EQ(pcm, adts.frames[i]);
    }
    AACFrameInfo info;
    // The channel count and rate still come from the ADTS headers, as the bare blocks carry
    // neither.
    AACGetLastFrameInfo(decoder, &info);
    EXPECT_EQ(info.nChans, 2);
    EXPECT_EQ(info.sampRateCore, 44100);
    AACFreeDecoder(decoder);
}

}  // namespace
